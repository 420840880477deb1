#!/usr/bin/env python3
"""Times velmora against the peer converter and against a plain copy, side by side.

usage: bench.py VELMORA [--runs N] [--sizes 100000,1000000] [--work DIR]

For each size it generates the benchmark table once (make_table.py), then runs, interleaved,
N times each: velmora in script mode, velmora with /DUMP, the peer (the shell command
pgdbf -P -m TABLE.DBT TABLE.DBF > out), a copy of a file of the size of velmora's script (for
script mode) and of files of the sizes of the dump and its script (for dump mode), and velmora
in script mode with its console on a pseudo-terminal whose output is drained; the order turns
by one each round. It prints each median wall time, the ratios velmora/peer, velmora/copy and
terminal/file, and velmora's peak resident memory.
"""
import argparse
import os
import pty
import threading
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(argv, cwd, stdout=subprocess.DEVNULL):
    """Runs one command; returns wall seconds."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=subprocess.DEVNULL)
    _, status, _ = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("command failed (%d): %s" % (proc.returncode, " ".join(argv)))
    return wall, 0


def peak_rss_tool(work):
    """Builds peak_rss.c once: a child of this interpreter would count its size in its peak."""
    tool = os.path.join(work, "peak_rss")
    if not os.path.exists(tool):
        os.makedirs(work, exist_ok=True)
        subprocess.check_call(["cc", "-O2", "-o", tool, os.path.join(HERE, "peak_rss.c")])
    return tool


def peak_rss(tool, argv, cwd):
    """The peak resident memory of one run of the command, in KiB."""
    proc = subprocess.run([tool] + argv, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(proc.stderr.decode().split()[-1])


def run_on_terminal(argv, cwd):
    """Runs one command with its console on a pseudo-terminal, draining what it draws."""
    master, slave = pty.openpty()

    def drain():
        while True:
            try:
                if not os.read(master, 65536):
                    break
            except OSError:
                break

    reader = threading.Thread(target=drain)
    reader.start()
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL)
    _, status, _ = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    os.close(slave)
    reader.join()
    os.close(master)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("command failed on a terminal: %s" % " ".join(argv))
    return wall


def make_filler(path, size):
    with open(path, "wb") as f:
        chunk = b"x" * (1 << 20)
        left = size
        while left > 0:
            f.write(chunk[:min(left, len(chunk))])
            left -= len(chunk)


def bench_size(velmora, records, runs, work, tool):
    d = os.path.join(work, str(records))
    os.makedirs(d, exist_ok=True)
    if not os.path.exists(os.path.join(d, "BENCH.DBF")):
        subprocess.check_call([sys.executable, os.path.join(HERE, "make_table.py"), d, str(records)])
    dump_dir = os.path.join(d, "dump")
    os.makedirs(dump_dir, exist_ok=True)
    for name in ("BENCH.DBF", "BENCH.DBT"):
        dst = os.path.join(dump_dir, name)
        if not os.path.exists(dst):
            os.link(os.path.join(d, name), dst)
    # One run first to learn the output sizes for the copy.
    run([velmora, "BENCH.DBF"], d)
    run([velmora, "BENCH.DBF", "/DUMP"], dump_dir)
    script_size = os.path.getsize(os.path.join(d, "BENCH.Sql"))
    dump_size = os.path.getsize(os.path.join(dump_dir, "BENCH.Dmp"))
    in_size = os.path.getsize(os.path.join(d, "BENCH.DBF")) + os.path.getsize(os.path.join(d, "BENCH.DBT"))
    dump_script_size = os.path.getsize(os.path.join(dump_dir, "BENCH.Sql"))
    src = os.path.join(d, "copy-src")
    make_filler(src, script_size)
    dump_src = [os.path.join(d, "copy-dump-src"), os.path.join(d, "copy-dump-script-src")]
    make_filler(dump_src[0], dump_size)
    make_filler(dump_src[1], dump_script_size)
    copy_dump_dir = os.path.join(d, "copy-dump-dst")
    os.makedirs(copy_dump_dir, exist_ok=True)
    times = {"script": [], "dump": [], "peer": [], "copy": [], "copy-dump": [], "terminal": []}
    rss = {"script": 0, "dump": 0}
    # Each command writes a large file that the system goes on writing to disk after it ends,
    # and replacing such a file waits for that: the order of the commands turns by one place
    # each round, so that every command follows every other as often.
    commands = [
        ("script", lambda: run([velmora, "BENCH.DBF"], d)[0]),
        ("dump", lambda: run([velmora, "BENCH.DBF", "/DUMP"], dump_dir)[0]),
        # As the command line has it: the shell's redirection replaces the output (and closes
        # it at the end) within the time measured, as velmora replaces its own.
        ("peer", lambda: run(["sh", "-c", "exec pgdbf -P -m BENCH.DBT BENCH.DBF > peer.out"], d)[0]),
        ("copy", lambda: run(["cp", src, os.path.join(d, "copy-dst")], d)[0]),
        # One process, as velmora is.
        ("copy-dump", lambda: run(["cp"] + dump_src + [copy_dump_dir], d)[0]),
        ("terminal", lambda: run_on_terminal([velmora, "BENCH.DBF"], d)),
    ]
    for round_no in range(runs):
        for k in range(len(commands)):
            name, command = commands[(round_no + k) % len(commands)]
            times[name].append(command())
    rss["script"] = peak_rss(tool, [velmora, "BENCH.DBF"], d)
    rss["dump"] = peak_rss(tool, [velmora, "BENCH.DBF", "/DUMP"], dump_dir)
    med = {k: statistics.median(v) for k, v in times.items()}
    print("records %d: input %.1f MB, script %.1f MB, dump %.1f MB" %
          (records, in_size / 1e6, script_size / 1e6, dump_size / 1e6))
    for k in ("script", "dump", "peer", "copy", "copy-dump", "terminal"):
        print("  %-9s median %.3f s  (min %.3f, max %.3f)" % (k, med[k], min(times[k]), max(times[k])))
    print("  ratio velmora/peer: script %.2f, dump %.2f" % (med["script"] / med["peer"], med["dump"] / med["peer"]))
    print("  ratio velmora/copy: script %.2f, dump %.2f" %
          (med["script"] / med["copy"], med["dump"] / med["copy-dump"]))
    print("  ratio terminal/file (script mode): %.2f" % (med["terminal"] / med["script"]))
    print("  velmora peak resident memory: script %.1f MB, dump %.1f MB" %
          (rss["script"] / 1024.0, rss["dump"] / 1024.0))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("velmora")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--work", default=os.path.join(HERE, "..", "build", "bench"))
    args = ap.parse_args()
    if shutil.which("pgdbf") is None:
        sys.exit("pgdbf is not installed (bench/run.sh installs it)")
    print("cores: %d" % os.cpu_count())
    tool = peak_rss_tool(os.path.abspath(args.work))
    for size in args.sizes.split(","):
        bench_size(os.path.abspath(args.velmora), int(size), args.runs, os.path.abspath(args.work),
                   tool)


if __name__ == "__main__":
    main()
