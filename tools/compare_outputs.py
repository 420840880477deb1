#!/usr/bin/python3
"""Compares what two builds of velmora write: every output file, console log and exit code, for
the benchmark table, the sample, the real tables and the tables the load tests build, in the
usual option sets and with velmora-os2 with and without /cp.

usage: compare_outputs.py OLD_BIN_DIR NEW_BIN_DIR [--work DIR] [--keep]

Each BIN_DIR holds velmora and velmora-os2. Prints each difference and exits 1 when there is one.
"""
import argparse
import concurrent.futures
import hashlib
import inspect
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

OPTION_SETS = [
    ("velmora", []),
    ("velmora", ["/dump"]),
    ("velmora", ["/ext"]),
    ("velmora", ["/null"]),
    ("velmora", ["/utf8"]),
    ("velmora", ["/keepdel", "/noid"]),
    ("velmora", ["/nonull", "/lockw", "/nodrop", "/dbtarget"]),
    ("velmora", ["/dump", "/null", "/utf8"]),
    ("velmora", ["/ext", "/null", "/utf8"]),
    ("velmora-os2", []),
    ("velmora-os2", ["/cp1252"]),
    ("velmora-os2", ["/cp437", "/dump"]),
]

BUILDER_MODULES = ["real_value_tables", "test_foxpro_load", "test_mariadb_load",
                   "test_names_and_text", "test_plain_client_load", "test_table_shapes"]


def copy_table(source_dbf, target_dir):
    """Copies a table with the files beside it that share its name."""
    os.makedirs(target_dir, exist_ok=True)
    folder = os.path.dirname(source_dbf)
    stem = os.path.splitext(os.path.basename(source_dbf))[0]
    for name in os.listdir(folder):
        if os.path.splitext(name)[0] == stem:
            shutil.copy(os.path.join(folder, name), os.path.join(target_dir, name))


def build_corpus(corpus):
    """Every table of the comparison, each in a folder of its own; returns the table paths."""
    tables = []
    sources = [os.path.join(ROOT, "samples", "CUST.DBF")]
    real = os.path.join(ROOT, "tests", "e2e", "real_tables")
    sources += [os.path.join(real, n) for n in sorted(os.listdir(real)) if n.endswith(".dbf")]
    for n, source in enumerate(sources):
        target = os.path.join(corpus, "src%02d" % n)
        copy_table(source, target)
        tables.append(os.path.join(target, os.path.basename(source)))
    bench = os.path.join(corpus, "bench")
    os.makedirs(bench)
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_table.py"), bench, "20000"],
                   check=True, stdout=subprocess.DEVNULL)
    tables.append(os.path.join(bench, "BENCH.DBF"))
    for module_name in BUILDER_MODULES:
        try:
            module = __import__(module_name)
        except Exception as error:  # a library the module needs is missing
            print("note: %s not loaded: %s" % (module_name, error))
            continue
        for name, fn in sorted(vars(module).items()):
            if not inspect.isfunction(fn) or fn.__module__ != module_name:
                continue
            if list(inspect.signature(fn).parameters) != ["directory"]:
                continue
            target = os.path.join(corpus, "%s.%s" % (module_name, name))
            os.makedirs(target)
            try:
                result = fn(target)
            except Exception as error:
                print("note: %s.%s failed: %s" % (module_name, name, error))
                continue
            names = result if isinstance(result, (list, tuple)) else [result]
            for table in names:
                if isinstance(table, str) and table.lower().endswith(".dbf"):
                    tables.append(os.path.join(target, table))
    return tables


def run_one(bin_dir, program, options, table, run_dir, work):
    copy_table(table, run_dir)
    before = set(os.listdir(run_dir))
    proc = subprocess.run([os.path.join(bin_dir, program), os.path.basename(table)] + options,
                          cwd=run_dir, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=600)
    key = "%s %s %s" % (program, " ".join(options), os.path.relpath(table, work))
    results = {key + " :exit": str(proc.returncode),
               key + " :stdout": hashlib.sha256(proc.stdout).hexdigest(),
               key + " :stderr": hashlib.sha256(proc.stderr).hexdigest()}
    for name in sorted(set(os.listdir(run_dir)) - before):
        with open(os.path.join(run_dir, name), "rb") as f:
            results[key + " " + name] = hashlib.sha256(f.read()).hexdigest()
    return results


def run_all(bin_dir, tables, work, corpus):
    """Runs every option set on every table; returns {key: digest}."""
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        jobs = []
        for set_no, (program, options) in enumerate(OPTION_SETS):
            for table in tables:
                run_dir = os.path.join(work, "set%02d" % set_no,
                                       os.path.basename(os.path.dirname(table)))
                jobs.append(pool.submit(run_one, bin_dir, program, options, table, run_dir,
                                        corpus))
        for job in jobs:
            results.update(job.result())
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--work")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="velmora-compare-")
    corpus = os.path.join(work, "corpus")
    os.makedirs(corpus, exist_ok=True)
    tables = build_corpus(corpus)
    old = run_all(os.path.abspath(args.old), tables, os.path.join(work, "old"), corpus)
    new = run_all(os.path.abspath(args.new), tables, os.path.join(work, "new"), corpus)
    differences = sorted(k for k in set(old) | set(new) if old.get(k) != new.get(k))
    for key in differences:
        print("differs: %s (%s -> %s)" % (key, old.get(key, "absent"), new.get(key, "absent")))
    print("%d tables, %d option sets, %d results compared, %d differ; work in %s"
          % (len(tables), len(OPTION_SETS), len(old), len(differences), work))
    if not args.keep and not differences:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
