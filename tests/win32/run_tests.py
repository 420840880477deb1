#!/usr/bin/env python3
"""End-to-end checks of the Windows build, run under wine.

Runs velmora.exe (and the platform check program) in scratch directories on tables written by
tests/e2e/dbase_files.py and on the real tables of tests/e2e/real_tables, and checks exit codes, console lines and output files. Where a Linux
velmora is given, its outputs for the same tables must be byte-identical to the Windows ones.

wine runs headless: WINEDEBUG=-all, a private WINEPREFIX, no display. Its OEM code page follows
the locale: de_DE gives 850 (the code page the Linux build assumes), en_US gives 437.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
from dbase_files import Field, Record, write_table  # noqa: E402
from real_value_tables import TABLES as REAL_VALUE_TABLES  # noqa: E402

OEM_850 = "de_DE.UTF-8"
OEM_437 = "en_US.UTF-8"

failures = []


def project_version():
    """The version number the build gives the program: the project version of CMakeLists.txt."""
    with open(os.path.join(HERE, "..", "..", "CMakeLists.txt")) as f:
        return re.search(r"project\(velmora VERSION (\S+)", f.read()).group(1)


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL", what)


def win_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    def __init__(self, prefix):
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEARCH="win32",
                        LC_ALL=OEM_850)
        self.env.pop("DISPLAY", None)
        self.exit_bat = os.path.join(prefix, "exitcode.bat")

    def boot(self):
        subprocess.run(["wineboot", "-i"], env=self.env, capture_output=True, timeout=300)
        with open(self.exit_bat, "w", newline="\r\n") as f:
            f.write("@echo off\n%*\necho exit=%ERRORLEVEL%\n")

    def run(self, exe, args, cwd, stdin=b"", locale=None):
        env = dict(self.env, LC_ALL=locale) if locale else self.env
        r = subprocess.run(["wine", exe] + args, cwd=cwd, env=env, input=stdin,
                           capture_output=True, timeout=120)
        return r.returncode, r.stdout

    def exit_code(self, exe, args, cwd):
        """The whole 32-bit exit code, as a Windows parent (cmd) sees it."""
        r = subprocess.run(["wine", "cmd", "/c", win_path(self.exit_bat), win_path(exe)] + args,
                           cwd=cwd, env=self.env, input=b"", capture_output=True, timeout=120)
        out = r.stdout.decode("latin-1")
        tail = out.rsplit("exit=", 1)
        return int(tail[1].split()[0]) if len(tail) == 2 else None, out


def files_of(directory):
    out = {}
    for name in sorted(os.listdir(directory)):
        if name.endswith((".Sql", ".Dmp")):
            with open(os.path.join(directory, name), "rb") as f:
                out[name] = f.read()
    return out


def fresh(root, name):
    d = os.path.join(root, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    return d


MEMO_FIELDS = [Field("NAME", "C", 20), Field("QTY", "N", 5), Field("PRICE", "N", 8, 2),
               Field("SINCE", "D", 8), Field("OK", "L", 1), Field("NOTE", "M", 10)]
MEMO_RECORDS = [
    Record([b"Smith", b"12", b"1234.50", b"19990131", b"T", b"one\r\ntwo\r\nthree"]),
    Record([b"O'Brien\\x", b"-7", b"-0.25", b"", b"F", None]),
    Record([b"M\x81ller", b"0", b"0", b"20261222", b"?", b"Stra\xe1e\t5"], deleted=True),
    Record([b"  Tabs\tand  ", b"100", b"99.99", b"20000229", b"Y", b"x" * 300]),
]


def write_tables(d):
    write_table(os.path.join(d, "ORDERS.DBF"), 0x83, MEMO_FIELDS, MEMO_RECORDS)
    write_table(os.path.join(d, "NOTES4.DBF"), 0x8B, MEMO_FIELDS, MEMO_RECORDS[:2])
    write_table(os.path.join(d, "OEMTEXT.DBF"), 0x03, [Field("T", "C", 6)],
                [Record([b"\x81\x9b\x9d\xe1"])])


DIRECT_USAGE_SYNOPSIS = b"          [/direct] [/conn<N>]\r\n"
DIRECT_USAGE_LINES = (b"/direct : load each table into the server of the client option files\r\n"
                      b"          (~/.my.cnf, [client]) instead of writing files\r\n"
                      b"/conn<N>: with /direct, load up to N tables at once, each over its own\r\n"
                      b"          connection\r\n")


def test_usage(wine, args, root, linux):
    d = fresh(root, "usage")
    rc, out = wine.run(args.exe, ["/?"], d)
    check(rc == 1, "/? exits with 1, got %d" % rc)
    lines = out.split(b"\r\n")
    check(lines[0].startswith(b"velmora %s " % project_version().encode()),
          "banner first: %r" % lines[:1])
    check(b"usage:" in lines and b"/cpXXXX" not in out, "usage text of the Windows build")
    check(b"\x1b" not in out and b"\n" not in out.replace(b"\r\n", b""),
          "plain CR LF lines only")
    if linux:
        # The Linux build names its direct load too, which the Windows program does not have.
        lrc, lout = run_linux(linux, ["/?"], d)
        lout = lout.replace(DIRECT_USAGE_SYNOPSIS, b"").replace(DIRECT_USAGE_LINES, b"")
        check(b"/direct" not in out, "no direct load in the Windows build")
        check((lrc, lout) == (rc, out), "usage output equals the Linux build's")
    rc, out = wine.run(args.exe, ["nothere.dbf"], d)
    check(rc == 1 and b"cannot open file \xafNOTHERE.DBF\xae\r\n" in out,
          "no match: message and exit 1 (%d): %r" % (rc, out[-200:]))


def run_linux(linux, argv, cwd, stdin=b""):
    r = subprocess.run([linux] + argv, cwd=cwd, input=stdin, capture_output=True, timeout=60)
    return r.returncode, r.stdout


def test_conversions(wine, args, root, linux):
    cases = [  # name, arguments
        ("script", ["orders.dbf"]),
        ("dump", ["orders", "/dump", "/lockw"]),
        # The database name typed in capitals: on POSIX it keeps the case typed.
        ("options", ["ORDERS.XYZ", "/noid", "/nodrop", "/nonull", "/keepdel", "/lockr",
                     "/dbSHOP", "/noflush"]),
        ("null and ext", ["orders", "/null", "/ext", "/lockw"]),
        ("dbase4", ["notes4.dbf", "/dump"]),
        ("wildcard", ["*.dbf"]),
    ]
    for name, argv in cases:
        d = fresh(root, "conv-" + name)
        write_tables(d)
        rc, out = wine.run(args.exe, argv, d)
        got = files_of(d)
        check(rc == 0 and got and b"done!" in out, "%s: exit %d, files %s" % (name, rc, list(got)))
        check(all(b"\r\n" in v or not v for v in got.values()) and
              all(b"\n" not in v.replace(b"\r\n", b"") for v in got.values()),
              "%s: every line ends with CR LF" % name)
        if name == "wildcard":
            check(set(got) == {"ORDERS.Sql", "NOTES4.Sql", "OEMTEXT.Sql"},
                  "the program expands the wildcard itself: %s" % list(got))
        if linux:
            ld = fresh(root, "linux-" + name)
            write_tables(ld)
            run_linux(linux, argv, ld)
            lgot = files_of(ld)
            for f in sorted(set(got) | set(lgot)):
                check(got.get(f) == lgot.get(f), "%s: %s equals the Linux build's" % (name, f))
    # Memo texts and numbers as real writers store them (the load tests load the Linux output).
    for build in REAL_VALUE_TABLES:
        for argv_tail in ([], ["/dump"]):
            d = fresh(root, "real-%s%s" % (build.__name__, "".join(argv_tail)))
            file_name = build(d)
            rc, out = wine.run(args.exe, [file_name] + argv_tail, d)
            got = files_of(d)
            check(rc == 0 and got and b"done!" in out,
                  "%s %s: exit %d" % (file_name, argv_tail, rc))
            if linux:
                ld = fresh(root, "linux-real-%s%s" % (build.__name__, "".join(argv_tail)))
                build(ld)
                run_linux(linux, [file_name] + argv_tail, ld)
                lgot = files_of(ld)
                for f in sorted(set(got) | set(lgot)):
                    check(got.get(f) == lgot.get(f),
                          "%s %s: %s equals the Linux build's" % (file_name, argv_tail, f))
    # The Windows program upper-cases the database name with the rest of the command line.
    d = fresh(root, "dbname")
    write_tables(d)
    rc, _ = wine.run(args.exe, ["orders", "/dbshop"], d)
    check(rc == 0 and b"\r\nuse SHOP;\r\n" in files_of(d).get("ORDERS.Sql", b""),
          "/dbshop writes use SHOP;")
    # A table in a sub-directory, named with a backslash, is written there.
    d = fresh(root, "subdir")
    sub = os.path.join(d, "SUB")
    os.makedirs(sub)
    write_tables(sub)
    rc, out = wine.run(args.exe, ["sub\\o*.dbf"], d)
    check(rc == 0 and set(files_of(sub)) == {"ORDERS.Sql", "OEMTEXT.Sql"} and not files_of(d),
          "SUB\\O*.DBF writes into SUB")


REAL_TABLES = os.path.join(HERE, "..", "e2e", "real_tables")


def wildcard_runs_agree(wine, args, root, linux, label, fill):
    """Converts *.dbf of a directory that Fill(directory) makes (it returns the table names), in
    a script and in a dump, with the Windows build and, when there is one, the Linux build: every
    table converted, and every output the same bytes in both."""
    for mode, extra in (("script", []), ("dump", ["/dump"])):
        outputs = []
        for side in ("win", "linux") if linux else ("win",):
            d = fresh(root, "%s-%s-%s" % (label.split()[0].lower(), side, mode))
            tables = fill(d)
            if side == "win":
                rc, _ = wine.run(args.exe, ["*.dbf"] + extra, d)
            else:
                rc, _ = run_linux(linux, ["*.dbf"] + extra, d)
            got = files_of(d)
            check(rc == 0 and len([n for n in got if n.endswith(".Sql")]) == len(tables),
                  "%s, %s, %s build: exit %d, files %s" % (label, mode, side, rc, list(got)))
            outputs.append(got)
        if len(outputs) == 2:
            for f in sorted(set(outputs[0]) | set(outputs[1])):
                check(outputs[0].get(f) == outputs[1].get(f),
                      "%s, %s: %s equals the Linux build's" % (label, mode, f))


def copy_real_tables(d):
    for name in os.listdir(REAL_TABLES):
        if not name.endswith(".md"):
            shutil.copy(os.path.join(REAL_TABLES, name), d)
    return sorted(n for n in os.listdir(REAL_TABLES) if n.endswith(".dbf"))


def test_real_tables(wine, args, root, linux):
    """The real tables of the end-to-end tests: both builds write the same bytes."""
    if not linux:
        return
    wildcard_runs_agree(wine, args, root, linux, "real tables", copy_real_tables)


def write_foxpro_tables(d):
    import test_foxpro_load as fox
    names = [fox.hand_made_vfp(d)[0], fox.odd_block_fox2(d)[0]]
    try:
        import dbf  # noqa: F401
    except ImportError:
        return names
    return names + [fox.python_dbf_vfp(d), fox.python_dbf_fp(d)]


def test_foxpro_tables(wine, args, root, linux):
    """FoxPro and Visual FoxPro tables: both builds write the same bytes."""
    wildcard_runs_agree(wine, args, root, linux, "FoxPro tables", write_foxpro_tables)


def write_dialect_tables(d):
    import test_dialect_types as dialects
    import test_table_shapes as shapes
    names = [dialects.harbour(d)[0], dialects.dbase7(d)[0], dialects.dbase7_memos(d)[0],
             dialects.javadbf(d)[0]]
    names = [n if n.upper().endswith(".DBF") else n + ".DBF" for n in names]
    return names + [shapes.long_char(d), shapes.end_mark(d)]


def test_dialect_tables(wine, args, root, linux):
    """Tables of the other dialects, long character fields and bytes behind the end mark: both
    builds write the same bytes."""
    wildcard_runs_agree(wine, args, root, linux, "dialect tables", write_dialect_tables)


def test_oem_to_ansi(wine, args, root):
    # 81 and E1 are the same letters in 437 and 850; 9B and 9D are not.
    for locale, want in [(OEM_850, b"\xfc\xf8\xd8\xdf"), (OEM_437, b"\xfc\xa2\xa5\xdf")]:
        d = fresh(root, "oem")
        write_tables(d)
        rc, _ = wine.run(args.exe, ["oemtext"], d, locale=locale)
        script = files_of(d).get("OEMTEXT.Sql", b"")
        check(rc == 0 and b"values (0,'" + want + b"');" in script,
              "OEM to ANSI under %s: %r" % (locale, script[-40:]))


def write_code_page_tables(d):
    """Tables in their own code pages, and one of every byte in the OEM code page."""
    def table(name, driver, fields, records, cpg=None):
        path = os.path.join(d, name + ".DBF")
        write_table(path, 0x03, fields, records)
        with open(path, "r+b") as f:
            f.seek(29)
            f.write(bytes([driver]))
        if cpg:
            with open(os.path.join(d, name + ".cpg"), "w") as f:
                f.write(cpg)
    table("LDID57", 0x57, [Field("NAME", "C", 20)], [Record(["México €".encode("cp1252")])])
    table("LDID64", 0x64, [Field("ŁÓDŹ".encode("cp852"), "C", 20)],
          [Record(["Łódź ─┼─".encode("cp852")])])
    table("UTFCPG", 0x57, [Field("NAME", "C", 30)],
          [Record(["Москва ✓ México".encode("utf-8")]), Record([b"cut \xc3"])], cpg="UTF-8\r\n")
    table("EVERY", 0x00, [Field("HIGH", "C", 223), Field("LOW", "C", 34)],
          [Record([bytes(range(0x21, 0x100)), b"a" + bytes(range(1, 0x21)) + b"z"])])


def test_code_pages(wine, args, root, linux):
    # Both programs give the same bytes for every table and mode: the OEM-to-ANSI conversion of
    # every byte, the tables' own code pages, UTF-8 output and the character set they name.
    for argv in ([], ["/dump"], ["/utf8"], ["/utf8", "/dump"]):
        d = fresh(root, "cp")
        write_code_page_tables(d)
        rc, out = wine.run(args.exe, ["*.dbf"] + argv, d)
        got = files_of(d)
        check(rc == 0 and len(got) == (8 if "/dump" in argv else 4),
              "code pages %s: exit %d, files %s" % (argv, rc, list(got)))
        if not argv:
            check(b"values (0,'M\xe9xico \x80');" in got.get("LDID57.Sql", b""),
                  "language driver 0x57 read as 1252")
            check(b"SET NAMES latin1" in got.get("EVERY.Sql", b"") and
                  b"\xc4\xb3\xb4" not in got.get("EVERY.Sql", b""),
                  "box drawing converted as the Windows call does")
        if "/utf8" in argv and "/dump" not in argv:
            check("Москва ✓".encode() in got.get("UTFCPG.Sql", b""), "UTF-8 table in UTF-8")
        if linux:
            ld = fresh(root, "cp-linux")
            write_code_page_tables(ld)
            run_linux(linux, ["*.dbf"] + argv, ld)
            lgot = files_of(ld)
            for f in sorted(set(got) | set(lgot)):
                check(got.get(f) == lgot.get(f), "code pages %s: %s equals the Linux build's"
                      % (argv, f))


def test_failures(wine, args, root):
    # The engine's failures end the run with their run-time number, all 32 bits of it.
    d = fresh(root, "fail")
    write_tables(d)
    os.remove(os.path.join(d, "ORDERS.DBT"))
    code, out = wine.exit_code(args.exe, ["orders.dbf"], d)
    check(code == 2 and "Runtime error 2 at opening ORDERS.DBT: " in out,
          "missing memo file: %s %r" % (code, out[-200:]))
    d = fresh(root, "badversion")
    with open(os.path.join(d, "BAD.DBF"), "wb") as f:
        f.write(b"\x07" + b"\0" * 40)
    code, out = wine.exit_code(args.exe, ["bad"], d)
    check(code == 1001 and "Runtime error 1001 " in out, "no table: exit %s %r" % (code, out))

    # A read-only, hidden script of an earlier run is replaced.
    d = fresh(root, "readonly")
    write_tables(d)
    old = os.path.join(d, "OEMTEXT.Sql")
    with open(old, "wb") as f:
        f.write(b"old\r\n")
    subprocess.run(["wine", "cmd", "/c", "attrib", "+r", "+h", win_path(old)], env=wine.env,
                   capture_output=True)
    rc, out = wine.run(args.exe, ["oemtext"], d)
    with open(old, "rb") as f:
        text = f.read()
    check(rc == 0 and text.startswith(b"# MySQL script") and b"done!" in out,
          "read-only earlier script replaced: %r" % text[:20])

    # Esc from the redirected input aborts after the first record with exit code 10; the
    # earlier script stays and no temporary file is left.
    d = fresh(root, "esc")
    write_tables(d)
    with open(os.path.join(d, "ORDERS.Sql"), "wb") as f:
        f.write(b"old\r\n")
    rc, out = wine.run(args.exe, ["orders"], d, stdin=b"\x1b")
    files = files_of(d)
    check(rc == 10 and b"Aborted by user!" in out and files.get("ORDERS.Sql") == b"old\r\n"
          and not [n for n in os.listdir(d) if ".~" in n],
          "Esc aborts: %d %r %s" % (rc, out[-80:], os.listdir(d)))


def test_platform(wine, args, root):
    d = fresh(root, "platform")
    sub = os.path.join(d, "SUB")
    os.makedirs(os.path.join(sub, "D.DBF"))
    for name in ["a.dbf", "B.DBF", "c.txt"]:
        open(os.path.join(sub, name), "wb").close()
    env_dir = win_path(d)
    r = subprocess.run(["wine", args.check], cwd=d, input=b"", capture_output=True, timeout=120,
                       env=dict(wine.env, VELMORA_SCRATCH=env_dir))
    check(r.returncode == 0, "platform checks:\n" + r.stdout.decode("latin-1"))
    rc, out = wine.run(args.check, ["screen"], d)
    check(rc == 0 and out == b"banner\r\npress <Esc> to abort\r\nT.Sql" + b" " * 14 +
          b"done!\r\n", "plain screen lines: %r" % out)
    rc, out = wine.run(args.check, ["keys"], d, stdin=b"a\x1bz")
    check(out.startswith(b"keys 97 27 122 end"), "keys from stdin: %r" % out)
    # On a terminal wine gives the program a console: the cursor follows the console calls.
    if shutil.which("script"):
        seen = os.path.join(d, "cursor.txt")
        cmd = " ".join(shlex.quote(a) for a in ["wine", args.check, "cursor", win_path(seen)])
        subprocess.run(["script", "-qec", cmd, "/dev/null"], cwd=d, env=wine.env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        text = open(seen).read() if os.path.exists(seen) else ""
        check(text == "1,1 20,3 23,3 1,4 nokey", "console cursor positions: %r" % text)
    code, _ = wine.exit_code(args.check, ["exit", "70000"], d)
    check(code == 70000, "exit code keeps its 32 bits: %s" % code)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True, help="velmora.exe")
    p.add_argument("--check", required=True, help="platform_check.exe")
    p.add_argument("--linux", help="the Linux velmora, to compare outputs with")
    p.add_argument("--prefix", help="WINEPREFIX to use (default: a new one)")
    args = p.parse_args()
    args.exe = os.path.abspath(args.exe)
    args.check = os.path.abspath(args.check)
    root = tempfile.mkdtemp(prefix="velmora-wine-")
    prefix = args.prefix or os.path.join(root, "prefix")
    wine = Wine(prefix)
    wine.boot()
    linux = os.path.abspath(args.linux) if args.linux and os.path.exists(args.linux) else None
    if not linux:
        print("no Linux velmora given: outputs are not compared with it")
    try:
        test_platform(wine, args, root)
        test_usage(wine, args, root, linux)
        test_conversions(wine, args, root, linux)
        test_real_tables(wine, args, root, linux)
        test_foxpro_tables(wine, args, root, linux)
        test_dialect_tables(wine, args, root, linux)
        test_oem_to_ansi(wine, args, root)
        test_code_pages(wine, args, root, linux)
        test_failures(wine, args, root)
    finally:
        if not failures:
            shutil.rmtree(root, ignore_errors=True)
    print("%d failed" % len(failures) if failures else "all wine checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
