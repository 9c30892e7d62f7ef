#!/usr/bin/env python3
"""Boots an OVMF flash image that carries the module under QEMU (TCG, q35 with SMM, 4 CPUs) and
checks, from what QEMU itself records, that a real PEI core dispatched the module and that the
module did its work:

- the boot reaches the firmware shell (on the serial console) within the time limit;
- the module ran: QEMU's configuration trace shows it reading the class of 00:1F.2 (q35's SATA
  controller, which it therefore leaves alone), then that stranger's vendor ID, device ID and class
  for its log, then the device ID at 00:1C.5 where a function answers there (QEMU traces no access
  to a function that is absent), before or after memory as asked: before or after
  the first write to the host bridge 00:00.0, which the platform PEIM that installs memory makes;
- every application processor's MM7 holds the same non-zero address (the pointer table);
- the status-code listener wrote checkpoint 0x4F to port 0x80 exactly once;
- from the module's first access to that checkpoint (the rest of PEI; DXE enumerates everything
  afterwards), no configuration write reached a function on the module's path that is not the
  board's kind (00:1F.2, bus 0x0F and 0x10, and 00:1C.5 unless a root port answers there), and the
  last write to every register of the root port put back the value it was first read with: with
  no graphics device behind it, that is the documented final state;
- with the root port at 00:1C.5: the walk numbered it (first writes 0x0F and 0x10 to its
  secondary and subordinate bus registers) before putting it back;
- the module's bring-up log line "video: no graphics device ..." (a debug status code with string
  data), with the reason of the configuration (where the walk stopped and whether anything
  answered there), appears on the serial or the debug console (I/O port 0x402), if OVMF prints string data on
  either: when both stay silent on PEI status codes (Debian's IA-32 build prints nothing on its
  debug console and only DXE messages on its serial port), that is said and not counted.

The devices on the path (--pci): root-port (a PCI Express root port at 00:1C.5 with nothing
behind it), root-port-device (the same with QEMU's pci-testdev behind it, at 0F:00.0 once the
module numbers the port), bare-device (pci-testdev at 00:1C.5 itself) or none.

Only the Python standard library is used.
"""
import argparse
import os
import re
import socket
import subprocess
import sys
import time

ROOT_PORT = "00:1c.5"
# The functions the module may address on this machine; only a root port at 00:1C.5 is of the
# board's kind (no ASPEED bridge, no graphics function, and 00:1F.2 is a SATA controller).
PATH_FUNCTIONS = re.compile(r"^(00:1c\.5|00:1f\.2|0f:..\..|10:..\..)$")
DEVICES = {
    "root-port": ["-device", "pcie-root-port,id=qelrp,bus=pcie.0,addr=1c.5,chassis=5"],
    "root-port-device": ["-device", "pcie-root-port,id=qelrp,bus=pcie.0,addr=1c.5,chassis=5",
                         "-device", "pci-testdev,bus=qelrp,addr=0.0"],
    "bare-device": ["-device", "pci-testdev,bus=pcie.0,addr=1c.5"],
    "none": [],
}

# What the module's log says of each configuration: where its walk stopped, and whether anything
# answered there.
NO_DEVICE_LINE = "video: no graphics device 1A03:2000 at 10:00.0 behind root port 00:1C.5, "
NO_DEVICE_REASONS = {
    "root-port": "nothing answers at 0F:00.0",
    "root-port-device": "0F:00.0 is not a PCI bridge",
    "bare-device": "00:1C.5 is not a PCI bridge",
    "none": "nothing answers at 00:1C.5",
}



def monitor(path, command):
    """One human-monitor command; the text QEMU answers."""
    with socket.socket(socket.AF_UNIX) as connection:
        connection.connect(path)
        connection.settimeout(2)
        connection.sendall(command.encode() + b"\n")
        answer, deadline = b"", time.time() + 5
        while time.time() < deadline:
            try:
                chunk = connection.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            answer += chunk
        return answer.decode(errors="replace")


def boot(arguments, directory):
    serial = os.path.join(directory, "serial.log")
    debugcon = os.path.join(directory, "debugcon.log")
    trace = os.path.join(directory, "qemu-trace.log")
    socket_path = os.path.join(directory, "monitor.sock")
    variables = os.path.join(directory, "vars.fd")
    with open(arguments.variables, "rb") as source, open(variables, "wb") as copy:
        copy.write(source.read())
    for path in (serial, debugcon, trace, socket_path):
        if os.path.exists(path):
            os.remove(path)
    command = ["qemu-system-i386", "-machine", "q35,smm=on", "-accel", "tcg", "-smp", "4", "-m", "256",
               "-global", "driver=cfi.pflash01,property=secure,value=on",
               "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + arguments.firmware,
               "-drive", "if=pflash,format=raw,unit=1,file=" + variables,
               "-display", "none", "-serial", "file:" + serial, "-net", "none", "-no-reboot",
               # OVMF's debug console: where its DEBUG output and status-code handlers would print.
               "-debugcon", "file:" + debugcon, "-global", "isa-debugcon.iobase=0x402",
               "-monitor", "unix:%s,server=on,wait=off" % socket_path,
               "-trace", "pci_cfg_write", "-trace", "pci_cfg_read", "-trace", "memory_region_ops_write",
               "-D", trace]
    command += DEVICES[arguments.pci]
    started = time.time()
    qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL)
    shell_after = None
    try:
        while time.time() - started < arguments.limit and qemu.poll() is None:
            if os.path.exists(serial) and b"Shell>" in open(serial, "rb").read():
                shell_after = time.time() - started
                break
            time.sleep(0.5)
        registers = monitor(socket_path, "info registers -a") if qemu.poll() is None and shell_after else ""
    finally:
        if qemu.poll() is None:
            try:
                monitor(socket_path, "quit")
                qemu.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                qemu.kill()
                qemu.wait()
    consoles = b"".join(open(path, "rb").read() for path in (serial, debugcon) if os.path.exists(path))
    debug_bytes = os.path.getsize(debugcon) if os.path.exists(debugcon) else 0
    return (shell_after, registers, open(trace, errors="replace").read() if os.path.exists(trace) else "",
            consoles, debug_bytes)


def mm7_by_cpu(registers):
    values, cpu = {}, None
    for line in registers.splitlines():
        match = re.match(r"CPU#(\d+)", line.strip())
        if match:
            cpu = int(match.group(1))
        match = re.search(r"FPR7=([0-9a-f]{16})", line)
        if match and cpu is not None:
            values[cpu] = int(match.group(1), 16)
    return values


def config_accesses(trace, device, register):
    """('read'|'write', value) of each access to one register of one function, in order."""
    found = []
    pattern = re.compile(r"pci_cfg_(read|write) \S+ %s @0x%x (?:->|<-) 0x([0-9a-f]+)" % (re.escape(device), register))
    for line in trace.splitlines():
        match = pattern.search(line)
        if match:
            found.append((match.group(1), int(match.group(2), 16)))
    return found


def all_config_accesses(lines):
    """(line, 'read'|'write', device name, bb:dd.f, register, value) of every configuration access."""
    found = []
    pattern = re.compile(r"pci_cfg_(read|write) (\S+) ([0-9a-f]{2}:[0-9a-f]{2}\.[0-7]) @0x([0-9a-f]+) (?:->|<-) 0x([0-9a-f]+)")
    for number, line in enumerate(lines):
        match = pattern.search(line)
        if match:
            found.append((number, match.group(1), match.group(2), match.group(3), int(match.group(4), 16),
                          int(match.group(5), 16)))
    return found


def checks(arguments, shell_after, registers, trace, consoles, debug_bytes):
    results = []

    def result(passed, text):
        results.append(passed)
        print("ovmf-boot: %s: %s" % ("PASS" if passed else "FAIL", text))

    result(shell_after is not None, "the boot reached the firmware shell" +
           (" after %.1f s" % shell_after if shell_after else " within %d s" % arguments.limit))
    lines = trace.splitlines()
    accesses = all_config_accesses(lines)
    # The module's first configuration accesses: the class of 00:1F.2, the stranger's vendor ID,
    # device ID and class for its log, then the device ID of 00:1C.5 unless nothing answers there.
    # The PCI enumeration of DXE reads 00:1F.2's registers too, but not in this order.
    start = [("00:1f.2", 0x8), ("00:1f.2", 0x0), ("00:1f.2", 0x2), ("00:1f.2", 0x8)]
    if arguments.pci != "none":
        start.append((ROOT_PORT, 0x2))
    module_at = next((accesses[i][0] for i in range(len(accesses) - len(start) + 1)
                      if [(a[3], a[4]) for a in accesses[i:i + len(start)]] == start
                      and all(a[1] == "read" for a in accesses[i:i + len(start)])), None)
    result(module_at is not None, "the module ran: it read the class of 00:1F.2 (%s) at trace line %s"
           % (next(("%s 0x%x" % (a[2], a[5]) for a in accesses if a[0] == module_at), "no read"), module_at))
    if arguments.placement:
        platform_at = next((i for i, l in enumerate(lines) if re.search(r"pci_cfg_write \S+ 00:00\.0 ", l)), None)
        before = module_at is not None and platform_at is not None and module_at < platform_at
        result(module_at is not None and platform_at is not None and before == (arguments.placement == "before-memory"),
               "the module ran %s memory: its first 00:1F.2 read is trace line %s, the memory PEIM's first "
               "00:00.0 write line %s" % (arguments.placement.split("-")[0], module_at, platform_at))
    mm7 = mm7_by_cpu(registers)
    aps = {cpu: value for cpu, value in mm7.items() if cpu != 0}
    result(len(aps) == 3 and len(set(aps.values())) == 1 and 0 not in aps.values(),
           "every application processor's MM7 holds the same non-zero address (%s)"
           % ", ".join("CPU%d 0x%x" % item for item in sorted(aps.items())))
    checkpoints = re.findall(r"memory_region_ops_write .* addr 0x80 value (0x[0-9a-f]+) size 1 name 'ioport80'", trace)
    result(checkpoints.count("0x4f") == 1, "checkpoint 0x4F went to port 0x80 exactly once (port 0x80 saw %s)"
           % (checkpoints or "nothing"))
    checkpoint_at = next((i for i, l in enumerate(lines)
                          if re.search(r"memory_region_ops_write .* addr 0x80 value 0x4f size 1 name 'ioport80'", l)), None)
    if module_at is not None and checkpoint_at is not None:
        window = [a for a in accesses if module_at <= a[0] < checkpoint_at and PATH_FUNCTIONS.match(a[3])]
        ours = {a[3] for a in window if a[3] == ROOT_PORT and a[2] == "pcie-root-port"}
        foreign = sorted({"%s %s @0x%x" % (a[2], a[3], a[4]) for a in window if a[1] == "write" and a[3] not in ours})
        result(not foreign, "no configuration write to a function that is not the module's (%s)"
               % (", ".join(foreign[:6]) if foreign else ("only %s written" % sorted(ours) if ours else "nothing written")))
        first_read, last_write = {}, {}
        for _, kind, _, device, register, value in window:
            if device not in ours:
                continue
            if kind == "read" and (device, register) not in last_write:
                first_read.setdefault((device, register), value)
            if kind == "write":
                last_write[(device, register)] = value
        wrong = ["%s @0x%x ends 0x%x, found 0x%s" % (d, r, v, "%x" % first_read[(d, r)] if (d, r) in first_read else "?")
                 for (d, r), v in sorted(last_write.items()) if first_read.get((d, r)) != v]
        result(not wrong, "every register the module wrote ends as it was found, the final state without a device "
               "(%s)" % ("; ".join(wrong) if wrong else "%d registers" % len(last_write)))
    else:
        result(False, "the module's part of the trace (first access line %s, checkpoint line %s)" % (module_at, checkpoint_at))
    if arguments.pci in ("root-port", "root-port-device"):
        buses = [(register, [v for k, v in config_accesses(trace, ROOT_PORT, register) if k == "write"][:1])
                 for register in (0x19, 0x1A)]
        result(buses == [(0x19, [0x0F]), (0x1A, [0x10])],
               "root port %s: the walk numbered it, secondary bus 0x0F and subordinate bus 0x10 (first writes %s)"
               % (ROOT_PORT, {hex(r): [hex(v) for v in w] for r, w in buses}))
    line = NO_DEVICE_LINE + NO_DEVICE_REASONS[arguments.pci]
    if line.encode() in consoles:
        result(True, "the module's log line '%s' is on OVMF's console" % line)
    elif b"video: no graphics device" in consoles:
        result(False, "the module's log line does not say '%s'" % NO_DEVICE_REASONS[arguments.pci])
    elif debug_bytes == 0 and b"PROGRESS CODE" not in consoles and b"ERROR: C" not in consoles:
        print("ovmf-boot: INFO: this OVMF prints no PEI status code on its serial or debug console "
              "(debug console: %d bytes), so the module's log cannot be seen here" % debug_bytes)
    else:
        result(False, "OVMF prints status codes, but not the module's line 'video: no graphics device'")
    return all(results)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--firmware", required=True, help="the flash image with the module")
    parser.add_argument("--variables", required=True, help="the OVMF variable store to copy")
    parser.add_argument("--directory", required=True, help="where the logs go")
    parser.add_argument("--limit", type=int, default=60, help="seconds the boot may take to reach the shell")
    parser.add_argument("--pci", choices=sorted(DEVICES), default="root-port",
                        help="what sits on the module's path (default: a root port at 00:1C.5, nothing behind it)")
    parser.add_argument("--placement", choices=["before-memory", "after-memory"],
                        help="check that the module ran before or after memory was installed")
    arguments = parser.parse_args()
    os.makedirs(arguments.directory, exist_ok=True)
    shell_after, registers, trace, consoles, debug_bytes = boot(arguments, arguments.directory)
    with open(os.path.join(arguments.directory, "registers.txt"), "w") as out:
        out.write(registers)
    return 0 if checks(arguments, shell_after, registers, trace, consoles, debug_bytes) else 1


if __name__ == "__main__":
    sys.exit(main())
