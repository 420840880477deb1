#!/usr/bin/env python3
"""Times velmora against the peer converter and against a plain copy, side by side.

usage: bench.py VELMORA [--runs N] [--sizes 100000,1000000] [--work DIR]

For each size it generates the benchmark table once (make_table.py), then runs, interleaved,
N times each: velmora in script mode, velmora with /DUMP, the peer (pgdbf -P -m TABLE.DBT
TABLE.DBF > out) and a copy of files of the sizes of velmora's outputs. It prints each median
wall time, the ratios velmora/peer and velmora/copy, and velmora's peak resident memory.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(argv, cwd, stdout=subprocess.DEVNULL):
    """Runs one command; returns (wall seconds, peak resident KiB)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("command failed (%d): %s" % (proc.returncode, " ".join(argv)))
    return wall, usage.ru_maxrss


def make_filler(path, size):
    with open(path, "wb") as f:
        chunk = b"x" * (1 << 20)
        left = size
        while left > 0:
            f.write(chunk[:min(left, len(chunk))])
            left -= len(chunk)


def bench_size(velmora, records, runs, work):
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
    src = os.path.join(d, "copy-src")
    make_filler(src, script_size)
    out_path = os.path.join(d, "peer.out")
    times = {"script": [], "dump": [], "peer": [], "copy": []}
    rss = {"script": 0, "dump": 0}
    for _ in range(runs):
        t, m = run([velmora, "BENCH.DBF"], d)
        times["script"].append(t)
        rss["script"] = max(rss["script"], m)
        t, m = run([velmora, "BENCH.DBF", "/DUMP"], dump_dir)
        times["dump"].append(t)
        rss["dump"] = max(rss["dump"], m)
        with open(out_path, "wb") as out:
            t, _ = run(["pgdbf", "-P", "-m", "BENCH.DBT", "BENCH.DBF"], d, stdout=out)
        times["peer"].append(t)
        t, _ = run(["cp", src, os.path.join(d, "copy-dst")], d)
        times["copy"].append(t)
    med = {k: statistics.median(v) for k, v in times.items()}
    print("records %d: input %.1f MB, script %.1f MB, dump %.1f MB" %
          (records, in_size / 1e6, script_size / 1e6, dump_size / 1e6))
    for k in ("script", "dump", "peer", "copy"):
        print("  %-7s median %.3f s  (min %.3f, max %.3f)" % (k, med[k], min(times[k]), max(times[k])))
    print("  ratio velmora/peer: script %.2f, dump %.2f" % (med["script"] / med["peer"], med["dump"] / med["peer"]))
    print("  ratio velmora/copy: script %.2f, dump %.2f" % (med["script"] / med["copy"], med["dump"] / med["copy"]))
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
    for size in args.sizes.split(","):
        bench_size(os.path.abspath(args.velmora), int(size), args.runs, os.path.abspath(args.work))


if __name__ == "__main__":
    main()
