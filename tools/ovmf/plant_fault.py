#!/usr/bin/env python3
"""Writes a copy of the module's PE32 image with one fault planted, to show that the OVMF run
fails when the module does not do its work:

- entry-error: the entry point returns EFI_UNSUPPORTED at once (mov eax, 0x80000003; ret);
- no-mm7: WriteMm7 returns at once, so no processor's MM7 ever gets the pointer table.

The functions are found by name in the linker map that scripts/firmware-build writes beside the
image. Only the Python standard library is used.
"""
import argparse
import struct
import sys

PATCHES = {
    "entry-error": ("_QelEarlyVideoPeimEntry", bytes([0xB8, 0x03, 0x00, 0x00, 0x80, 0xC3])),
    "no-mm7": ("?WriteMm7@@YAX_K@Z", bytes([0xC3])),
}


def symbol_rva(map_path, name):
    base = None
    for line in open(map_path, errors="replace"):
        words = line.split()
        if "Preferred load address is" in line:
            base = int(words[-1], 16)
        elif len(words) >= 3 and words[1] == name and base is not None:
            return int(words[2], 16) - base
    raise SystemExit("plant_fault: %s is not in %s" % (name, map_path))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--image", required=True)
    parser.add_argument("--map", required=True)
    parser.add_argument("--fault", required=True, choices=sorted(PATCHES))
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()
    image = bytearray(open(arguments.image, "rb").read())
    name, code = PATCHES[arguments.fault]
    rva = symbol_rva(arguments.map, name)
    # Section alignment equals file alignment in this image: an RVA is its file offset.
    header = struct.unpack_from("<I", image, 0x3C)[0]
    alignment = struct.unpack_from("<II", image, header + 24 + 32)
    if alignment[0] != alignment[1] or rva + len(code) > len(image):
        raise SystemExit("plant_fault: the image is not laid out for execute in place")
    image[rva:rva + len(code)] = code
    open(arguments.output, "wb").write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main())
