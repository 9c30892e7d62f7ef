#!/usr/bin/env python3
"""Reads QelEarlyVideoPeim.inf and QelEarlyVideo.dec as an EDK2 build would, for the project's
own checks of the EDK2 package (no EDK2 tree is available here).

  edk2_inf.py sources INF                      the files of [Sources] and [Sources.IA32]
  edk2_inf.py library-classes INF              the classes of [LibraryClasses]
  edk2_inf.py pcds INF                         the PCDs of [Pcd] and [PcdEx], in the INF's order
  edk2_inf.py cc-flags INF TAG TARGET          the CC_FLAGS that [BuildOptions] add for IA32
  edk2_inf.py autogen INF DEC DIR [--token-base N] [--dynamic-ex]
                                               AutoGen.h and AutoGen.c into DIR
  edk2_inf.py collisions INF INCLUDE_DIR...    no file the module holds can stand, on a file system
                                               that ignores case, for a header an EDK2 build
                                               reaches through its package include folders
  edk2_inf.py check-module INF [--supplied PREFIX]...
                                               every file the INF names is beside it (or under a
                                               supplied prefix), none lies outside its folder,
                                               and every source beside it is named
  edk2_inf.py guids INF DEC                    every GUID the INF lists holds the value a module
                                               source gives it, and every named EFI_GUID constant
                                               of the module is listed (or is its FILE_GUID)
  edk2_inf.py pi-names PREPROCESSED MODULE_DIR no module file, in the preprocessor output
                                               PREPROCESSED (-E -dD), defines a macro or declares
                                               a type of MdePkg's PI and UEFI namespace
  edk2_inf.py sync-sources INF [--supplied PREFIX]...
                                               names in [Sources] every source beside the INF that
                                               it does not name (a file under an ia32/ folder in
                                               [Sources.IA32]) in its place in the order, and drops
                                               the named files that are gone

Standard library only. The AutoGen files follow the layout EDK2's build writes for a PEIM
(PiPei.h and PcdLib.h first, extern GUIDs, _PCD_TOKEN_<Name> for each PCD, the entry-point list),
with local token numbers assigned from --token-base in the order the INF lists the PCDs.
"""
import argparse
import os
import re
import sys

# GUIDs the INF takes from MdePkg and MdeModulePkg (public values of the PI and UEFI interfaces).
EXTERNAL_GUIDS = {
    "gEfiPeiReadOnlyVariable2PpiGuid": "2AB86EF5-ECB5-4134-B556-3854CA1FE1B4",
    "gEfiPeiRscHandlerPpiGuid": "0065D394-9951-4144-82A3-0AFC8579C251",
    "gEfiPeiMpServicesPpiGuid": "EE16160A-E8BE-47A6-820A-C6900DB0250A",
    "gEfiPeiMemoryDiscoveredPpiGuid": "F894643D-C449-42D1-8EA8-85BDD8C65BDE",
    "gLzmaCustomDecompressGuid": "EE4E5898-3914-4259-9D6E-DC7BD79403CF",
    "gEfiFirmwareFileSystem2Guid": "8C8CE578-8A3D-4F1C-9935-896185C32DD3",
    "gEfiFirmwareFileSystem3Guid": "5473C07A-3DCB-4DCA-BD6F-1E9689E7349A",
    "gEfiStatusCodeDataTypeStringGuid": "92D11080-496F-4D95-BE7E-037488382B0A",
    "gEfiPeiGraphicsPpiGuid": "6ECD1463-4A4A-461B-AF5F-5A33E3B2162B",
    "gEfiGraphicsInfoHobGuid": "39F62CCE-6825-4669-BB56-541ABA753A07",
    "gEfiGraphicsDeviceInfoHobGuid": "E5CB2AC9-D35D-4430-936E-1DE332478DE7",
}
SOURCE_SUFFIXES = (".c", ".cpp", ".h")
PCD_SIZES = {"UINT8": 1, "UINT16": 2, "UINT32": 4, "UINT64": 8, "BOOLEAN": 1}
PCD_MODES = {"UINT8": "8", "UINT16": "16", "UINT32": "32", "UINT64": "64", "BOOLEAN": "BOOL"}


def sections(path):
    """{section name: [entry, ...]} with comments and blank lines removed; a header naming
    several sections ([A, B]) files its entries under each."""
    result = {}
    current = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                current = [name.strip() for name in line[1:-1].split(",")]
                for name in current:
                    result.setdefault(name, [])
                continue
            for name in current:
                result[name].append(line)
    return result


def defines(parsed):
    values = {}
    for entry in parsed.get("Defines", []):
        key, _, value = entry.partition("=")
        values[key.strip()] = value.strip()
    return values


def inf_sources(parsed):
    files = []
    for name in ("Sources", "Sources.common", "Sources.IA32"):
        for entry in parsed.get(name, []):
            files.append(entry.split("|", 1)[0].strip())
    return files


def cc_flags(parsed, tag, target):
    """Flags of [BuildOptions] for the GCC family (GCC and CLANGDWARF both are), IA32, CC."""
    flags = []
    for entry in parsed.get("BuildOptions", []):
        key, _, value = entry.partition("=")
        value = value.lstrip("=").strip()
        family, _, key = key.strip().rpartition(":")
        parts = key.split("_")
        if len(parts) != 5 or family not in ("", "GCC"):
            continue
        want = (target, tag, "IA32", "CC", "FLAGS")
        if all(part in ("*", wanted) for part, wanted in zip(parts, want)):
            flags.append(value)
    return " ".join(flags)


def guid_of(text):
    """A DEC value { 0x..., 0x..., 0x..., { 8 bytes } } as its C initialiser."""
    numbers = re.findall(r"0x[0-9A-Fa-f]+", text)
    if len(numbers) != 11:
        raise ValueError("not a GUID value: " + text)
    return "{%s, %s, %s, {%s}}" % (numbers[0], numbers[1], numbers[2], ", ".join(numbers[3:]))


def guid_from_registry(text):
    parts = text.split("-")
    data4 = parts[3] + parts[4]
    return "{0x%s, 0x%s, 0x%s, {%s}}" % (
        parts[0], parts[1], parts[2],
        ", ".join("0x" + data4[i:i + 2] for i in range(0, 16, 2)))


def dec_tables(dec):
    parsed = sections(dec)
    guids = {}
    for name in ("Guids", "Ppis", "Protocols"):
        for entry in parsed.get(name, []):
            key, _, value = entry.partition("=")
            guids[key.strip()] = guid_of(value)
    pcds = {}
    for name, entries in parsed.items():
        if not name.startswith("Pcds"):
            continue
        for entry in entries:
            fields = [field.strip() for field in entry.split("|")]
            space, _, pcd = fields[0].partition(".")
            pcds[pcd] = {"space": space, "default": fields[1], "type": fields[2],
                         "token": int(fields[3], 0), "sections": name}
    return guids, pcds


def write_autogen(inf, dec, directory, token_base, dynamic_ex):
    parsed = sections(inf)
    info = defines(parsed)
    guids, pcds = dec_tables(dec)
    base_name = info["BASE_NAME"]
    file_guid = info["FILE_GUID"]
    guard = "_AUTOGENH_" + file_guid.replace("-", "_")
    used = {}
    for kind in ("Guids", "Ppis", "Protocols"):
        names = []
        for entry in parsed.get(kind, []):
            name = entry.split()[0]
            value = guids.get(name)
            if value is None and name in EXTERNAL_GUIDS:
                value = guid_from_registry(EXTERNAL_GUIDS[name])
            if value is None and name.startswith("gQel"):
                raise SystemExit("edk2_inf: %s names %s, which %s does not declare" % (inf, name, dec))
            if value is None:
                # Another package's GUID whose value this table does not hold: nothing the
                # module links refers to the definition, so a placeholder does.
                value = "{0x00000000, 0x0000, 0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}"
            names.append((name, value))
        used[kind] = names
    listed = []
    for entry in parsed.get("Pcd", []) + parsed.get("PcdEx", []):
        space, _, name = entry.split()[0].partition(".")
        if name not in pcds or pcds[name]["space"] != space:
            raise SystemExit("edk2_inf: %s lists the PCD %s.%s, which %s does not declare" %
                             (inf, space, name, dec))
        listed.append(name)

    h = []
    h.append("/**\n  Stand-in for the AutoGen.h an EDK2 build generates for %s, written by\n"
             "  tools/firmware/edk2_inf.py from the INF and the DEC.\n**/\n" % base_name)
    h.append("#ifndef %s\n#define %s\n\n" % (guard, guard))
    h.append("#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n")
    h.append("#include <PiPei.h>\n#include <Library/PcdLib.h>\n\n")
    h.append("extern GUID  gEfiCallerIdGuid;\nextern GUID  gEdkiiDscPlatformGuid;\n"
             "extern CHAR8 *gEfiCallerBaseName;\n\n")
    h.append("#define EFI_CALLER_ID_GUID \\\n  %s\n" % guid_from_registry(file_guid))
    h.append("#define EDKII_DSC_PLATFORM_GUID \\\n  %s\n\n" %
             guid_from_registry("5C9CB5D3-63C7-4E4A-9D2A-5E0F1D3B7A11"))
    for kind, label in (("Guids", "Guids"), ("Ppis", "PPIs"), ("Protocols", "Protocols")):
        if used[kind]:
            h.append("// %s\n" % label)
            for name, _ in used[kind]:
                h.append("extern EFI_GUID %s;\n" % name)
            h.append("\n")
    h.append("// Definition of SkuId Array\nextern UINT64 _gSkuIdArray[];\n\n")
    h.append("// Definition of PCDs used in this module\n")
    for index, name in enumerate(listed):
        pcd = pcds[name]
        mode = PCD_MODES[pcd["type"]]
        token = "_PCD_TOKEN_" + name
        if dynamic_ex:
            ex = "_PCD_TOKEN_%s_%s" % (pcd["space"], name)
            h.append("\n#define %s  %dU\n#define %s  %s\n" % (ex, pcd["token"], token, ex))
            getter = "LibPcdGetEx%s(&%s, %s)" % (mode, pcd["space"], token)
            setter = "LibPcdSetEx%sS(&%s, %s, (Value))" % (mode, pcd["space"], token)
        else:
            h.append("\n#define %s  %dU\n" % (token, token_base + index))
            getter = "LibPcdGet%s(%s)" % (mode, token)
            setter = "LibPcdSet%sS(%s, (Value))" % (mode, token)
        h.append("#define _PCD_SIZE_%s %d\n" % (name, PCD_SIZES[pcd["type"]]))
        h.append("#define _PCD_GET_MODE_SIZE_%s  _PCD_SIZE_%s\n" % (name, name))
        h.append("#define _PCD_GET_MODE_%s_%s  %s\n" % (mode, name, getter))
        h.append("#define _PCD_SET_MODE_%s_S_%s(Value)  %s\n" % (mode, name, setter))
    h.append("\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n")

    entry = info["ENTRY_POINT"]
    c = []
    c.append("/**\n  Stand-in for the AutoGen.c an EDK2 build generates for %s, written by\n"
             "  tools/firmware/edk2_inf.py from the INF and the DEC.\n**/\n" % base_name)
    c.append("#include <AutoGen.h>\n#include <Library/DebugLib.h>\n"
             "#include <Library/PeimEntryPoint.h>\n\n")
    c.append("GLOBAL_REMOVE_IF_UNREFERENCED GUID gEfiCallerIdGuid = %s;\n" %
             guid_from_registry(file_guid))
    c.append("GLOBAL_REMOVE_IF_UNREFERENCED GUID gEdkiiDscPlatformGuid = EDKII_DSC_PLATFORM_GUID;\n")
    c.append("GLOBAL_REMOVE_IF_UNREFERENCED CHAR8 *gEfiCallerBaseName = \"%s\";\n\n" % base_name)
    for kind in ("Guids", "Ppis", "Protocols"):
        for name, value in used[kind]:
            c.append("GLOBAL_REMOVE_IF_UNREFERENCED EFI_GUID %s = %s;\n" % (name, value))
    c.append("\nGLOBAL_REMOVE_IF_UNREFERENCED UINT64 _gSkuIdArray[] = {0x0};\n\n")
    c.append("GLOBAL_REMOVE_IF_UNREFERENCED const UINT32 _gPeimRevision = 0x00000000U;\n\n")
    c.append("EFI_STATUS\nEFIAPI\n%s (\n  IN EFI_PEI_FILE_HANDLE       FileHandle,\n"
             "  IN CONST EFI_PEI_SERVICES    **PeiServices\n  );\n\n" % entry)
    c.append("VOID\nEFIAPI\nProcessLibraryConstructorList (\n"
             "  IN EFI_PEI_FILE_HANDLE       FileHandle,\n"
             "  IN CONST EFI_PEI_SERVICES    **PeiServices\n  )\n{\n\n}\n\n")
    c.append("EFI_STATUS\nEFIAPI\nProcessModuleEntryPointList (\n"
             "  IN EFI_PEI_FILE_HANDLE       FileHandle,\n"
             "  IN CONST EFI_PEI_SERVICES    **PeiServices\n  )\n\n"
             "{\n  return %s (FileHandle, PeiServices);\n}\n" % entry)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "AutoGen.h"), "w", encoding="utf-8") as f:
        f.write("".join(h))
    with open(os.path.join(directory, "AutoGen.c"), "w", encoding="utf-8") as f:
        f.write("".join(c))


def check_module(inf, supplied):
    """Problems with what the INF names against the files beside it."""
    folder = os.path.dirname(os.path.abspath(inf))
    named = inf_sources(sections(inf))
    problems = []
    for path in named:
        if os.path.isabs(path) or ".." in path.replace("\\", "/").split("/"):
            problems.append("names %s, outside the module's folder" % path)
        elif not os.path.isfile(os.path.join(folder, path)) and \
                not any(path.startswith(prefix) for prefix in supplied):
            problems.append("names %s, which the module's folder does not hold" % path)
    listed = set(named)
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/")
            if path.endswith(SOURCE_SUFFIXES) and path not in listed:
                problems.append("does not name %s, which the module's folder holds" % path)
    return sorted(problems)


GUID_VALUE = re.compile(r"\{\s*(0x[0-9A-Fa-f]+)\s*,\s*(0x[0-9A-Fa-f]+)\s*,\s*(0x[0-9A-Fa-f]+)\s*,"
                        r"\s*\{((?:\s*0x[0-9A-Fa-f]+\s*,){7}\s*0x[0-9A-Fa-f]+)\s*\}\s*\}")
NAMED_GUID = re.compile(r"EFI_GUID\s+(\w+)\s*=\s*(\{[^;]*\})", re.S)


def registry_of(match):
    """A GUID initialiser's value in registry form (8-4-4-4-12, upper case)."""
    data4 = [int(byte, 16) for byte in match.group(4).split(",")]
    return "%08X-%04X-%04X-%s-%s" % (int(match.group(1), 16), int(match.group(2), 16),
                                     int(match.group(3), 16), "".join("%02X" % b for b in data4[:2]),
                                     "".join("%02X" % b for b in data4[2:]))


def check_guids(inf, dec):
    """Problems between the GUIDs the INF lists (valued by the DEC or the table above) and those
    the module's sources spell out: a listed value no source holds is a typo or a stale listing;
    a named constant that is not listed is a GUID the module uses that the INF does not say."""
    folder = os.path.dirname(os.path.abspath(inf))
    parsed = sections(inf)
    declared, _ = dec_tables(dec)
    held = {}
    for path in inf_sources(parsed):
        full = os.path.join(folder, path)
        if not path.endswith((".cpp", ".h")) or not os.path.isfile(full):
            continue
        with open(full, encoding="utf-8") as f:
            text = f.read()
        for match in NAMED_GUID.finditer(text):
            value = GUID_VALUE.search(match.group(2))
            if value:
                held.setdefault(registry_of(value), []).append("%s (%s)" % (match.group(1), path))
    listed = {}
    problems = []
    for kind in ("Guids", "Ppis", "Protocols"):
        for entry in parsed.get(kind, []):
            name = entry.split()[0]
            if name in declared:
                value = registry_of(GUID_VALUE.search(declared[name]))
            elif name in EXTERNAL_GUIDS:
                value = EXTERNAL_GUIDS[name]
            else:
                continue  # another package's GUID whose value the table does not hold
            listed[value] = name
            if value not in held:
                problems.append("lists %s = %s, which no named EFI_GUID of the module's sources "
                                "holds" % (name, value))
    file_guid = defines(parsed)["FILE_GUID"].upper()
    if file_guid not in held:
        problems.append("has FILE_GUID %s, which no named EFI_GUID of the module's sources holds "
                        "(the module names itself by it)" % file_guid)
    for value, names in sorted(held.items()):
        if value not in listed and value != file_guid:
            problems.append("does not list %s = %s, which %s names" % (
                " or ".join(n.split()[0] for n in names), value, ", ".join(names)))
    return problems


# Names MdePkg's PiPei.h chain and PcdLib.h own: the PI and UEFI prefixes and Base.h's words.
PI_NAMESPACE = re.compile(
    r"(EFI_|PEI_|Efi[A-Z]|FFS_ATTRIB_|IS_FFS_|IS_SECTION2|SECTION_SIZE$|FFS_FILE_SIZE$|GET_HOB_|"
    r"GET_GUID_HOB_|GET_NEXT_HOB|END_OF_HOB_LIST|BIT\d+$|SIZE_\d+[KMGTPE]B$|BASE_\d+[KMGTPE]B$|"
    r"MAX_|MIN_|SIGNATURE_\d+$|ALIGN_|RETURN_|ENCODE_(ERROR|WARNING)$|PcdGet|PcdSet|FixedPcd|"
    r"PatchPcd|FeaturePcd|LibPcd|VA_|GUID$|LIST_ENTRY$|PHYSICAL_ADDRESS$|Pixel(RedGreenBlue|BlueGreenRed|BitMask|BltOnly|FormatMax)|"
    r"(IN|OUT|OPTIONAL|CONST|STATIC|VOID|TRUE|FALSE|NULL|PACKED|EFIAPI|GLOBAL_REMOVE_IF_UNREFERENCED|"
    r"ARRAY_SIZE|OFFSET_OF|BASE_CR|ABS|MAX|MIN|STATIC_ASSERT|UINT8|UINT16|UINT32|UINT64|UINTN|INT8|"
    r"INT16|INT32|INT64|INTN|BOOLEAN|CHAR8|CHAR16)$)")


def pi_names(preprocessed, module):
    """(name, file) for each macro or type that a file under MODULE defines with a name of
    MdePkg's namespace, read from preprocessor output with its line markers and -dD."""
    module = os.path.abspath(module) + os.sep
    found = []
    current = None
    declaration = re.compile(r"\b(?:struct|union|enum)\s+(\w+)\s*[{;]|"
                             r"\btypedef\b[^;{]*?(\w+)\s*;|\}\s*(\w+)\s*;|\busing\s+(\w+)\s*=")
    with open(preprocessed, encoding="utf-8", errors="replace") as f:
        for line in f:
            marker = re.match(r'# \d+ "([^"]+)"', line)
            if marker:
                current = os.path.abspath(marker.group(1))
                continue
            if current is None or not current.startswith(module):
                continue
            names = []
            macro = re.match(r"#define (\w+)", line)
            if macro:
                names.append(macro.group(1))
            else:
                for match in declaration.finditer(line):
                    names.extend(name for name in match.groups() if name)
            for name in names:
                if PI_NAMESPACE.match(name):
                    found.append((name, os.path.relpath(current, module)))
    return sorted(set(found))


def sync_sources(inf, supplied):
    """Rewrites the INF's source sections to match the files beside it; returns what changed."""
    folder = os.path.dirname(os.path.abspath(inf))
    with open(inf, encoding="utf-8") as f:
        lines = f.read().split("\n")
    present = set()
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/")
            if path.endswith(SOURCE_SUFFIXES) and not path.startswith(tuple(supplied)):
                present.add(path)
    changes = []

    def entry_of(line):
        text = line.split("#", 1)[0].strip()
        return text.split("|", 1)[0].strip() if text and not text.startswith("[") else None

    # Which source section each line belongs to (None outside them).
    def section_map():
        owner, current = [], None
        for line in lines:
            stripped = line.strip()
            if stripped.startswith("[") and stripped.endswith("]"):
                name = stripped[1:-1].strip()
                current = name if name in ("Sources", "Sources.common", "Sources.IA32") else None
            owner.append(current)
        return owner

    owner = section_map()
    named = set()
    kept = []
    for line, section in zip(lines, owner):
        path = entry_of(line) if section else None
        if path is not None and not path.startswith(tuple(supplied)) and \
                not os.path.isabs(path) and ".." not in path.split("/"):
            if path not in present:
                changes.append("dropped %s, which the module's folder no longer holds" % path)
                continue
            named.add(path)
        kept.append(line)
    lines = kept
    for path in sorted(present - named, key=str.lower):
        section = "Sources.IA32" if "/ia32/" in "/" + path else "Sources"
        owner = section_map()
        if section not in owner:
            lines += ["", "[%s]" % section]
            owner = section_map()
        entries = [i for i, (line, s) in enumerate(zip(lines, owner))
                   if s == section and entry_of(line) is not None and
                   not entry_of(line).startswith(tuple(supplied))]
        later = [i for i in entries if entry_of(lines[i]).lower() > path.lower()]
        if later:
            at = later[0]
        elif entries:
            at = entries[-1] + 1
        else:
            at = max(i for i, s in enumerate(owner) if s == section) + 1
        lines.insert(at, "  " + path)
        changes.append("named %s in [%s]" % (path, section))
    if changes:
        with open(inf, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
    return changes


# The include folders under which MdePkg and MdeModulePkg headers include one another.
PACKAGE_INCLUDE_FOLDERS = ("Pi", "Uefi", "Library", "Ppi", "Guid", "Protocol", "IndustryStandard",
                           "Register")


def collisions(inf, include_dirs):
    """EDK2 puts the module's folder and the folder of every source on the include path ahead of
    the packages' include folders: a module path that matches, ignoring case, a header name the
    packages use (<Pi/PiHob.h>, <PiPei.h>) would be taken instead of the package's header."""
    folder = os.path.dirname(os.path.abspath(inf))
    roots = {""} | {os.path.dirname(path) for path in inf_sources(sections(inf))}
    reserved = {name.lower() + "/" for name in PACKAGE_INCLUDE_FOLDERS}
    headers = set()
    for include in include_dirs:
        for root, _, files in os.walk(include):
            for name in files:
                headers.add(os.path.relpath(os.path.join(root, name), include).replace(os.sep, "/").lower())
    headers |= {"autogen.h", "base.h", "uefi.h", "pipei.h", "pidxe.h", "processorbind.h"}
    problems = []
    for root in sorted(roots):
        base = os.path.join(folder, root)
        for walk_root, dirs, files in os.walk(base):
            for name in dirs + files:
                path = os.path.relpath(os.path.join(walk_root, name), base).replace(os.sep, "/")
                lowered = path.lower() + ("/" if name in dirs else "")
                if lowered in headers or lowered in reserved:
                    problems.append("%s (on the include path as %s/) stands for the package header "
                                    "or folder %s" % (os.path.join(root, path), root or ".", path))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("sources")
    p.add_argument("inf")
    p = commands.add_parser("library-classes")
    p.add_argument("inf")
    p = commands.add_parser("pcds")
    p.add_argument("inf")
    p = commands.add_parser("cc-flags")
    p.add_argument("inf")
    p.add_argument("tag")
    p.add_argument("target")
    p = commands.add_parser("autogen")
    p.add_argument("inf")
    p.add_argument("dec")
    p.add_argument("directory")
    p.add_argument("--token-base", type=int, default=10)
    p.add_argument("--dynamic-ex", action="store_true")
    p = commands.add_parser("collisions")
    p.add_argument("inf")
    p.add_argument("include_dirs", nargs="+")
    p = commands.add_parser("pi-names")
    p.add_argument("preprocessed")
    p.add_argument("module")
    p = commands.add_parser("guids")
    p.add_argument("inf")
    p.add_argument("dec")
    for name in ("check-module", "sync-sources"):
        p = commands.add_parser(name)
        p.add_argument("inf")
        p.add_argument("--supplied", action="append", default=[])
    args = parser.parse_args()

    if args.command == "sources":
        print("\n".join(inf_sources(sections(args.inf))))
    elif args.command == "library-classes":
        parsed = sections(args.inf)
        print("\n".join(entry.split("|")[0].strip() for name in ("LibraryClasses", "LibraryClasses.IA32")
                        for entry in parsed.get(name, [])))
    elif args.command == "pcds":
        parsed = sections(args.inf)
        print("\n".join(entry.split()[0].partition(".")[2]
                        for entry in parsed.get("Pcd", []) + parsed.get("PcdEx", [])))
    elif args.command == "cc-flags":
        print(cc_flags(sections(args.inf), args.tag, args.target))
    elif args.command == "autogen":
        write_autogen(args.inf, args.dec, args.directory, args.token_base, args.dynamic_ex)
    elif args.command == "collisions":
        problems = collisions(args.inf, args.include_dirs)
        for problem in problems:
            print(problem)
        return 1 if problems else 0
    elif args.command == "check-module":
        problems = check_module(args.inf, args.supplied)
        for problem in problems:
            print("%s %s" % (args.inf, problem))
        return 1 if problems else 0
    elif args.command == "pi-names":
        found = pi_names(args.preprocessed, args.module)
        for name, path in found:
            print("%s defines %s, a name of MdePkg's" % (path, name))
        return 1 if found else 0
    elif args.command == "guids":
        problems = check_guids(args.inf, args.dec)
        for problem in problems:
            print("%s %s" % (args.inf, problem))
        return 1 if problems else 0
    elif args.command == "sync-sources":
        for change in sync_sources(args.inf, args.supplied):
            print("%s: %s" % (args.inf, change))
    return 0


if __name__ == "__main__":
    sys.exit(main())
