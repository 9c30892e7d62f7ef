#!/usr/bin/env python3
"""Puts the module's PEIM FFS file into the PEI volume of an OVMF flash image.

OVMF keeps its PEI volume (PEIFV) inside the LZMA-compressed GUID-defined section of the one file
of FVMAIN_COMPACT; the firmware decompresses it to a fixed address and runs the PEIMs there in
place. So the image is unpacked, the file added in the PEI volume's free space (rebased by
qelboard pack-peim to the address it will run at), optionally named in the PEI apriori file, and
the section compressed again with a header that carries the real decoded size (the firmware sizes
its buffer from it). Every other file stays at its offset. Only the Python standard library is
used; the formats are the PI firmware-volume formats.

    insert_peim.py --firmware OVMF32_CODE_4M.secboot.fd --image QelEarlyVideoPeim.efi \
                   --qelboard build/tools/qelboard/qelboard --output out.fd [--apriori]
"""
import argparse
import lzma
import struct
import subprocess
import sys
import tempfile
import uuid

FVH_SIGNATURE = b"_FVH"
FFS_HEADER = 24
SECTION_GUID_DEFINED = 0x02
SECTION_PE32 = 0x10
SECTION_RAW = 0x19
SECTION_FV_IMAGE = 0x17
FILE_PEI_CORE = 0x04
FILE_PEIM = 0x06
FILE_PAD = 0xF0
FFS_ATTRIB_CHECKSUM = 0x40
FFS_FIXED_CHECKSUM = 0xAA
ERASE_POLARITY = 0x00000800
LZMA_SECTION = uuid.UUID("EE4E5898-3914-4259-9D6E-DC7BD79403CF")
PEI_APRIORI = uuid.UUID("1B45CC0A-156A-428A-AF62-49864DA0E6E6")
MODULE_FILE = uuid.UUID("6CEC4D73-B2D6-496E-9C0E-4784AFBF3C1A")


class FormatError(Exception):
    pass


def u24(data, at):
    return int.from_bytes(data[at:at + 3], "little")


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def sum8(data):
    return sum(data) & 0xFF


def check(condition, message):
    if not condition:
        raise FormatError(message)


def volumes(image):
    """(offset, length) of every firmware volume that starts at a 16-byte step of image."""
    found, at = [], 0
    while at + 0x40 <= len(image):
        if image[at + 0x28:at + 0x2C] == FVH_SIGNATURE:
            length = struct.unpack_from("<Q", image, at + 0x20)[0]
            check(0x40 <= length <= len(image) - at, "volume at 0x%X runs past the image" % at)
            found.append((at, length))
            at += length
        else:
            at += 16
    return found


class Volume:
    """A firmware volume held in a bytearray at an offset; files are walked, never trusted."""

    def __init__(self, data, base):
        self.data, self.base = data, base
        self.length = struct.unpack_from("<Q", data, base + 0x20)[0]
        self.header_length = struct.unpack_from("<H", data, base + 0x30)[0]
        attributes = struct.unpack_from("<I", data, base + 0x2C)[0]
        self.erased = 0xFF if attributes & ERASE_POLARITY else 0x00
        check(self.header_length >= 0x48 and self.length <= len(data) - base, "malformed volume header")
        extension = struct.unpack_from("<H", data, base + 0x34)[0]
        self.first_file = align(base + (extension + u24(data, base + extension + 0x10) if extension else self.header_length), 8)

    def end(self):
        return self.base + self.length

    def files(self):
        """(offset, size, type, name) of each file, in volume order, up to the free space."""
        at = self.first_file
        while at + FFS_HEADER <= self.end():
            if all(b == self.erased for b in self.data[at:at + FFS_HEADER]):
                return
            size = u24(self.data, at + 0x14)
            check(FFS_HEADER <= size <= self.end() - at, "file at 0x%X has a bad size" % at)
            yield at, size, self.data[at + 0x12], uuid.UUID(bytes_le=bytes(self.data[at:at + 16]))
            at = align(at + size, 8)

    def free_space(self):
        """Offset of the first free byte (8-byte aligned), checked erased to the volume's end."""
        end = self.first_file
        for at, size, _, _ in self.files():
            end = align(at + size, 8)
        check(all(b == self.erased for b in self.data[end:self.end()]), "the volume's tail is not free space")
        return end


def sections(data, start, end):
    """(offset, size, type) of each section between start and end."""
    at = start
    while at + 4 <= end:
        size = u24(data, at)
        check(4 <= size <= end - at, "section at 0x%X has a bad size" % at)
        yield at, size, data[at + 3]
        at = align(at + size, 4)


def seal_file(data, at, state_erased):
    """Header checksum, data checksum (when the file asks for one) and the state of a valid file."""
    size, attributes = u24(data, at + 0x14), data[at + 0x13]
    data[at + 0x10] = data[at + 0x11] = data[at + 0x17] = 0
    data[at + 0x10] = (-sum8(data[at:at + FFS_HEADER])) & 0xFF
    data[at + 0x11] = (-sum8(data[at + FFS_HEADER:at + size])) & 0xFF if attributes & FFS_ATTRIB_CHECKSUM else FFS_FIXED_CHECKSUM
    valid = 0x07  # header construction, header valid, data valid
    data[at + 0x17] = (~valid & 0xFF) if state_erased == 0xFF else valid


def image_address(volume):
    """Where the volume runs, from the first PE32 image in it: the firmware build rebased its
    images to their place, so ImageBase minus the image's offset is the volume's address."""
    for at, size, file_type, _ in volume.files():
        if file_type not in (FILE_PEI_CORE, FILE_PEIM):
            continue
        for section, section_size, section_type in sections(volume.data, at + FFS_HEADER, at + size):
            if section_type == SECTION_PE32:
                pe = section + 4
                header = pe + struct.unpack_from("<I", volume.data, pe + 0x3C)[0]
                check(volume.data[header:header + 4] == b"PE\0\0", "PE32 section without a PE image")
                image_base = struct.unpack_from("<I", volume.data, header + 24 + 28)[0]
                return image_base - (pe - volume.base)
    raise FormatError("no PE32 image tells where the PEI volume runs")


def add_to_apriori(volume, names):
    """Appends names to the PEI apriori file's list; the pad file after it gives up the room, so
    every later file keeps its offset."""
    files = list(volume.files())
    for index, (at, size, _, name) in enumerate(files):
        if name != PEI_APRIORI:
            continue
        check(index + 1 < len(files) and files[index + 1][2] == FILE_PAD, "no pad file after the apriori file")
        pad_at, pad_size = files[index + 1][0], files[index + 1][1]
        raw = [s for s in sections(volume.data, at + FFS_HEADER, at + size) if s[2] == SECTION_RAW]
        check(len(raw) == 1 and raw[0][0] + raw[0][1] == at + size, "apriori file is not one raw section")
        added = b"".join(n.bytes_le for n in names)
        new_size = size + len(added)
        new_pad_at = align(at + new_size, 8)
        new_pad_size = pad_at + pad_size - new_pad_at
        check(new_pad_size >= FFS_HEADER, "no room after the apriori file")
        pad_header = bytearray(volume.data[pad_at:pad_at + FFS_HEADER])
        volume.data[at + size:pad_at + pad_size] = bytes([volume.erased]) * (pad_at + pad_size - at - size)
        volume.data[at + size:at + new_size] = added
        struct.pack_into("<I", volume.data, raw[0][0], (raw[0][1] + len(added)) | (SECTION_RAW << 24))
        volume.data[at + 0x14:at + 0x17] = new_size.to_bytes(3, "little")
        seal_file(volume.data, at, volume.erased)
        volume.data[new_pad_at:new_pad_at + FFS_HEADER] = pad_header
        volume.data[new_pad_at + 0x14:new_pad_at + 0x17] = new_pad_size.to_bytes(3, "little")
        volume.data[new_pad_at + FFS_HEADER:new_pad_at + new_pad_size] = bytes([volume.erased]) * (new_pad_size - FFS_HEADER)
        seal_file(volume.data, new_pad_at, volume.erased)
        return
    raise FormatError("the PEI volume has no apriori file")


def compressed_volume_file(image):
    """(volume, file offset, section offset) of the file whose LZMA section holds the PEI volume."""
    for base, _ in volumes(image):
        volume = Volume(image, base)
        for at, size, _, _ in volume.files():
            for section, section_size, section_type in sections(image, at + FFS_HEADER, at + size):
                if section_type == SECTION_GUID_DEFINED and uuid.UUID(bytes_le=bytes(image[section + 4:section + 20])) == LZMA_SECTION:
                    return volume, at, section
    raise FormatError("no LZMA-compressed file in the image")


def recompress(decoded, properties, dictionary):
    lc, remainder = properties % 9, properties // 9
    lp, pb = remainder % 5, remainder // 5
    stream = lzma.compress(decoded, format=lzma.FORMAT_ALONE,
                           filters=[{"id": lzma.FILTER_LZMA1, "preset": 9, "lc": lc, "lp": lp, "pb": pb,
                                     "dict_size": dictionary}])
    # The alone format's encoder writes "size unknown"; the firmware needs the real one.
    return stream[:5] + struct.pack("<Q", len(decoded)) + stream[13:]


def insert(arguments):
    image = bytearray(open(arguments.firmware, "rb").read())
    outer, file_at, section = compressed_volume_file(image)
    section_size = u24(image, section)
    data_offset, guided_attributes = struct.unpack_from("<HH", image, section + 20)
    check(section_size != 0xFFFFFF and data_offset == 24, "unexpected LZMA section header")
    stream = bytes(image[section + data_offset:section + section_size])
    properties, dictionary = stream[0], struct.unpack_from("<I", stream, 1)[0]
    decoded = bytearray(lzma.decompress(stream, format=lzma.FORMAT_ALONE))
    check(struct.unpack_from("<Q", stream, 5)[0] == len(decoded), "decoded size differs from the header")

    pei = None
    for at, size, section_type in sections(decoded, 0, len(decoded)):
        if section_type == SECTION_FV_IMAGE:
            volume = Volume(decoded, at + 4)
            if any(t == FILE_PEI_CORE for _, _, t, _ in volume.files()):
                pei = volume
    check(pei is not None, "no PEI volume (one with the PEI core) in the compressed section")
    check(all(name != MODULE_FILE for _, _, _, name in pei.files()), "the module is already in the PEI volume")

    address = image_address(pei)
    if arguments.apriori:
        add_to_apriori(pei, [uuid.UUID(g) for g in arguments.apriori_before] + [MODULE_FILE])
    free = pei.free_space()
    file_address = address + (free - pei.base)
    with tempfile.NamedTemporaryFile(suffix=".ffs") as packed:
        packing = subprocess.run([arguments.qelboard, "pack-peim", "--image", arguments.image, "--output",
                                  packed.name, "--base", "0x%X" % file_address], capture_output=True, text=True)
        check(packing.returncode == 0, "pack-peim failed: " + packing.stderr.strip())
        peim = open(packed.name, "rb").read()
    check(free + len(peim) <= pei.end(), "the PEI volume has no room for the module")
    decoded[free:free + len(peim)] = peim

    new_stream = recompress(bytes(decoded), properties, dictionary)
    check(lzma.decompress(new_stream, format=lzma.FORMAT_ALONE) == decoded, "recompressed stream does not decode back")
    new_section_size = data_offset + len(new_stream)
    new_file_size = (section - file_at) + new_section_size
    check(new_section_size < 0xFFFFFF and file_at + new_file_size <= outer.end(), "the compressed file no longer fits")
    old_file_size = u24(image, file_at + 0x14)
    old_end = align(file_at + old_file_size, 8)
    check(all(b == outer.erased for b in image[old_end:outer.end()]), "the compressed file is not the volume's last")
    image[section + data_offset:outer.end()] = new_stream + bytes([outer.erased]) * (outer.end() - section - new_section_size)
    image[section:section + 3] = new_section_size.to_bytes(3, "little")
    image[file_at + 0x14:file_at + 0x17] = new_file_size.to_bytes(3, "little")
    seal_file(image, file_at, outer.erased)
    open(arguments.output, "wb").write(image)
    print("insert_peim: PEI volume at 0x%X, module file at 0x%X (%d bytes)%s, compressed section %d -> %d bytes"
          % (address, file_address, len(peim), ", in the apriori file" if arguments.apriori else "",
             section_size, new_section_size))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--firmware", required=True, help="the OVMF code image to start from")
    parser.add_argument("--image", required=True, help="the module's PE32 image")
    parser.add_argument("--qelboard", required=True, help="the qelboard that packs the PEIM file")
    parser.add_argument("--output", required=True, help="the flash image to write")
    parser.add_argument("--apriori", action="store_true", help="name the module in the PEI apriori file")
    parser.add_argument("--apriori-before", action="append", default=[], metavar="GUID",
                        help="with --apriori, also name this file, before the module")
    arguments = parser.parse_args()
    try:
        insert(arguments)
    except (FormatError, lzma.LZMAError, OSError) as error:
        print("insert_peim: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
