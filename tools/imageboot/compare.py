#!/usr/bin/env python3
"""Boots the virtual board twice per settings set, once with the linked-in module and once with
the shipped PE32 image under the emulator, and compares what the two left: the trace row for row
(cmp), the report apart from its image section, and the screen PNG byte for byte.

Nothing is filtered when the image comes with a link map naming its provider's MemoryRead8/16/32
(the build's does): the image then reads flash headers through the board, as the host build does.
Without one (--no-map) the image reads flash as the plain memory it is, so the one difference
that must then exist is taken out explicitly and named: the host build's mem_read rows of flash
(0xFF000000 and up) and the simulated time they cost. Everything else must be the same.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

# name, settings, actions; the sets the CI runs are marked quick.
SETS = [
    ("default", [], [], True),
    ("cold-0x41-set-a", ["chip.memory_running=0"], [], True),
    ("cold-0x41-set-b", ["chip.memory_running=0", "chip.strap=0x01000000"], [], True),
    ("cold-0x30-ddr2", ["chip.revision=0x30", "chip.memory_running=0", "chip.strap=0x01000000"], [], False),
    ("cold-0x30-ddr3", ["chip.revision=0x30", "chip.memory_running=0", "chip.strap=0x02000000"], [], True),
    ("cold-0x10-early", ["chip.revision=0x10", "chip.memory_running=0", "chip.early_calibration=1"], [], True),
    # The memory phase gives up and names the wait in string status data: the record crosses to
    # the board, whose report reads the name from it, and on to the image's own listener.
    ("cold-0x30-measure-stuck", ["chip.revision=0x30", "chip.memory_running=0", "chip.strap=0x02000000",
                                 "chip.fault=measure-stuck"], [], True),
    ("chip-keys", ["chip.fault=keys"], [], True),
    ("graphics-absent", ["pci.graphics=absent"], ["--print", "1,1,0xF0,X"], True),
    ("pcd-fixed-base", ["pcd_fixed.156=1"], [], True),
    ("pointer-table-absent", ["pointer_table=absent"], [], True),
    ("memory-discovered-bus-reset-print",
     ["pei.memory_discovered=1"], ["--event", "bus-reset", "--print", "10,5,0xF0,Hello"], True),
    ("logo-absent", ["flash.logo=absent"], [], True),
    ("hostile-flash", ["flash.main=@HOSTILE@"], [], True),
    ("actions", [], ["--clear", "--print", "0,0,0x1F,ABC", "--status", "1:0x03020000",
                     "--set-mode", "mode3+"], True),
    ("mp-late-placement", ["ppi.mp=late", "pei.memory_discovered=1", "pcd.23=0x40000000"],
     ["--print", "2,2,0xF0,placed", "--status-line", "38,Status", "--cursor", "1"], True),
    ("variables-fail-no-router", ["ppi.variables=fail", "ppi.status_code=absent"], ["--status", "1:0x03020000"], True),
]


def hostile_main_volume(qelboard, path):
    """The built-in main volume with its length and its first file's size made impossible."""
    subprocess.run([qelboard, "pack-main", "--output", path], check=True, capture_output=True)
    data = bytearray(open(path, "rb").read())
    data[0x20:0x28] = (0x7FFFFFFFFFFFFFF0).to_bytes(8, "little")
    header = int.from_bytes(data[0x30:0x32], "little")
    data[header + 0x14:header + 0x17] = b"\xff\xff\xff"
    open(path, "wb").write(bytes(data))


def boot(qelboard, out, settings, actions, image=None, image_map=None):
    args = [qelboard, "boot", "--report", out + ".json", "--trace", out + ".csv", "--screen", out + ".png"]
    for s in settings:
        args += ["--set", s]
    if image:
        args += ["--image", image]
        if image_map:
            args += ["--image-map", image_map]
    args += actions
    start = time.monotonic()
    run = subprocess.run(args, capture_output=True, text=True)
    return run, time.monotonic() - start


def flash_filtered(path):
    """The trace without the host build's flash reads, renumbered."""
    rows, out = 0, [None]
    with open(path) as f:
        out[0] = f.readline()
        for line in f:
            seq, op, width, address, value = line.rstrip("\n").split(",")
            if op == "mem_read" and int(address, 16) >= 0xFF000000:
                continue
            out.append(f"{rows},{op},{width},{address},{value}\n")
            rows += 1
    filtered = path + ".filtered"
    with open(filtered, "w") as f:
        f.writelines(out)
    return filtered


def first_difference(a, b):
    run = subprocess.run(["cmp", a, b], capture_output=True, text=True)
    if run.returncode == 0:
        return None
    words = run.stdout.split()
    if "line" not in words:
        return run.stdout.strip() or run.stderr.strip()
    line = int(words[words.index("line") + 1].rstrip(","))
    def row(path):
        with open(path) as f:
            for i, text in enumerate(f, 1):
                if i == line:
                    return text.rstrip("\n")
        return "(end of trace)"
    return f"first differing row {line - 2}: native '{row(a)}', image '{row(b)}'"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--qelboard", default="build/tools/qelboard/qelboard")
    parser.add_argument("--image", default="build-firmware/QelEarlyVideoPeim.efi")
    parser.add_argument("--image-map", help="the image's link map (default: FILE.map beside it)")
    parser.add_argument("--no-map", action="store_true",
                        help="boot the image without a link map and filter the one difference that then exists")
    parser.add_argument("--quick", action="store_true", help="only the sets CI runs")
    parser.add_argument("--only", action="append", help="only the named set (repeatable)")
    parser.add_argument("--expect-difference", action="store_true",
                        help="exit 0 only if some set differs (a planted fault must be caught)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="qel-image-compare-")
    hostile = os.path.join(work, "hostile-main.fv")
    hostile_main_volume(args.qelboard, hostile)
    image_map = args.image_map
    if args.no_map:
        image_map = "none"
    failures = 0
    print(f"{'set':36} {'rows':>9} {'native':>8} {'image':>8} {'instructions':>13} {'stack':>6} {'unattr':>6}  result")
    for name, settings, actions, quick in SETS:
        if args.quick and not quick:
            continue
        if args.only and name not in args.only:
            continue
        settings = [s.replace("@HOSTILE@", hostile) for s in settings]
        if args.no_map and "--set-mode" in actions:
            # --set-mode calls SetMode by the name the link map gives it: without a map it is left out.
            at = actions.index("--set-mode")
            actions = actions[:at] + actions[at + 2:]
        native_out, image_out = os.path.join(work, name + "-native"), os.path.join(work, name + "-image")
        native, native_s = boot(args.qelboard, native_out, settings, actions)
        image, image_s = boot(args.qelboard, image_out, settings, actions, args.image, image_map)
        problems = []
        if native.returncode != 0:
            problems.append(f"the native boot exited {native.returncode}: {native.stderr.strip()}")
        if image.returncode != native.returncode:
            problems.append(f"the image boot exited {image.returncode}: {image.stderr.strip()}")
        report = {}
        if os.path.exists(image_out + ".json"):
            report = json.load(open(image_out + ".json"))
        section = report.pop("image", {})
        native_report = json.load(open(native_out + ".json")) if os.path.exists(native_out + ".json") else {}
        native_trace, image_trace = native_out + ".csv", image_out + ".csv"
        if args.no_map:
            native_trace = flash_filtered(native_trace)
            native_report.pop("simulated_us", None), report.pop("simulated_us", None)
            for r in (native_report, report):
                r.get("accesses", {}).pop("mem_read", None)
        if not problems:
            difference = first_difference(native_trace, image_trace)
            if difference:
                problems.append("trace: " + difference)
            if native_report != report:
                keys = sorted(k for k in set(native_report) | set(report) if native_report.get(k) != report.get(k))
                problems.append("report differs in " + ", ".join(keys))
            if subprocess.run(["cmp", "-s", native_out + ".png", image_out + ".png"]).returncode != 0:
                problems.append("screen differs")
            if section.get("unattributed_accesses", 0) != 0:
                problems.append(f"{section['unattributed_accesses']} unattributed accesses")
            if section.get("max_stack_bytes", 0) > 8192:
                problems.append(f"stack {section['max_stack_bytes']} bytes, over 8 KiB")
        rows = sum(1 for _ in open(image_out + ".csv")) - 1 if os.path.exists(image_out + ".csv") else 0
        instructions = section.get("instructions", {}).get("total", 0)
        result = "same" if not problems else "DIFFERS: " + "; ".join(problems)
        print(f"{name:36} {rows:>9} {native_s * 1e3:>6.0f}ms {image_s * 1e3:>6.0f}ms {instructions:>13} "
              f"{section.get('max_stack_bytes', 0):>6} {section.get('unattributed_accesses', 0):>6}  {result}", flush=True)
        failures += bool(problems)
    if args.expect_difference:
        if failures:
            print(f"image-compare: the comparison caught the difference ({failures} set(s))")
            return 0
        print("image-compare: FAIL: no set differs, but a difference was planted")
        return 1
    if failures:
        print(f"image-compare: FAIL: {failures} set(s) differ")
        return 1
    print("image-compare: every set boots the same from the image as from the host build")
    return 0


if __name__ == "__main__":
    sys.exit(main())
