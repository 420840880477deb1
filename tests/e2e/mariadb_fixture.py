"""A private database server for the load tests: its own data directory in a temporary
folder, a Unix socket and no network port. start() fails with a clear message when the server
programs are missing; stop() always leaves no server process behind.

A test file runs one server for all its tests:
    SERVER = Server()
    setUpModule = SERVER.start
    tearDownModule = SERVER.stop
and hands its command line to run_tests.
"""
import argparse
import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SERVER_CANDIDATES = ["/usr/sbin/mariadbd", "/usr/sbin/mysqld"]
START_TIMEOUT = 60
QUERY_TIMEOUT = 120


def _end_with_parent():
    """In the server's child process: ask Linux to end it when the test process dies, so that a
    killed test run (a time-out) leaves no server behind."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def _find(names, candidates=()):
    for path in candidates:
        if os.access(path, os.X_OK):
            return path
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    return None



def require(needed, what, packages):
    """needed: (name, path or None) pairs; raises naming the packages when a path is missing."""
    missing = [name for name, path in needed if path is None]
    if missing:
        raise RuntimeError("%s packages missing (%s): install %s"
                           % (what, ", ".join(missing), packages))


def start_or_stop(owner, options):
    """Runs owner._start(options); a server that did not come up leaves neither a process nor
    its data directory (about 100 MB) behind, and one that did is stopped when the test ends."""
    atexit.register(owner.stop)
    try:
        owner._start(options)
    except BaseException:
        owner.stop()
        raise

class Server:
    def __init__(self):
        self.server = _find(["mariadbd"], SERVER_CANDIDATES)
        self.install_db = _find(["mariadb-install-db", "mysql_install_db"])
        self.client = _find(["mariadb", "mysql"])
        self.admin = _find(["mariadb-admin", "mysqladmin"])
        self.proc = None
        self.root = None

    def start(self, options=()):
        """options: server options after the test's own, which they override."""
        require((("mariadbd", self.server), ("mariadb-install-db", self.install_db),
                 ("mariadb", self.client)), "database server", "mariadb-server and mariadb-client")
        start_or_stop(self, options)

    def _start(self, options):
        # A socket path must stay below about 100 bytes, so prefer a short temporary folder.
        base = "/tmp" if os.path.isdir("/tmp") else None
        self.root = tempfile.mkdtemp(prefix="velmora-e2e-", dir=base)
        self.datadir = os.path.join(self.root, "data")
        # A temporary directory of its own: a server that starts deletes the temporary tables
        # it finds in its temporary directory, those of servers set up at the same time too.
        tmpdir = os.path.join(self.root, "tmp")
        os.mkdir(tmpdir)
        self.socket = os.path.join(self.root, "s.sock")
        as_root = ["--user=root"] if os.geteuid() == 0 else []
        self._run([self.install_db, "--no-defaults", "--datadir=" + self.datadir,
                   "--tmpdir=" + tmpdir,
                   "--auth-root-authentication-method=normal", "--skip-test-db"] + as_root,
                  "creating the data directory")
        self.log = os.path.join(self.root, "server.log")
        self.proc = subprocess.Popen(
            [self.server, "--no-defaults", "--datadir=" + self.datadir, "--socket=" + self.socket,
             "--tmpdir=" + tmpdir,
             "--skip-networking", "--local-infile=1",
             "--pid-file=" + os.path.join(self.root, "pid"),
             "--log-error=" + self.log, "--character-set-server=latin1",
             "--collation-server=latin1_swedish_ci", "--innodb-buffer-pool-size=32M",
             "--skip-log-bin"] + as_root + list(options),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_end_with_parent)
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            if self.proc.poll() is not None:
                raise RuntimeError("the server ended at start:\n" + self._log_tail())
            try:
                probe = subprocess.run(self.client_command() + ["-e", "select 1"],
                                       stdin=subprocess.DEVNULL, capture_output=True,
                                       timeout=max(1, deadline - time.monotonic()))
                if probe.returncode == 0:
                    return
            except subprocess.TimeoutExpired:
                pass  # a busy machine: the deadline decides
            if time.monotonic() > deadline:
                raise RuntimeError("the server did not answer within %ds:\n%s"
                                   % (START_TIMEOUT, self._log_tail()))
            time.sleep(0.2)

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            if self.admin:
                try:
                    subprocess.run([self.admin, "--no-defaults", "--socket=" + self.socket,
                                    "-u", "root", "shutdown"], stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=30)
                except subprocess.TimeoutExpired:
                    pass
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=30)
        self.proc = None
        if self.root and os.environ.get("VELMORA_E2E_KEEP") is None:
            shutil.rmtree(self.root, ignore_errors=True)
            self.root = None

    def client_command(self, database=None):
        """The client as a user runs it to load a script (--no-defaults keeps the machine's
        own option files out of the test)."""
        cmd = [self.client, "--no-defaults", "--socket=" + self.socket, "-u", "root",
               "--default-character-set=latin1", "--local-infile=1",
               "--init-command=SET SESSION sql_mode=''"]
        return cmd + ([database] if database else [])

    def load(self, script_path, database=None):
        """Feeds a script to the client in the script's directory; returns (rc, stderr)."""
        with open(script_path, "rb") as script:
            done = subprocess.run(self.client_command(database), stdin=script,
                                  capture_output=True, cwd=os.path.dirname(script_path),
                                  timeout=QUERY_TIMEOUT)
        return done.returncode, done.stderr.decode("latin-1")

    def query(self, sql, database=None):
        """Runs sql (bytes in latin1) and returns the result rows as lists of bytes."""
        cmd = self.client_command(database) + ["--batch", "--raw", "--skip-column-names"]
        done = subprocess.run(cmd, input=sql, capture_output=True, timeout=QUERY_TIMEOUT)
        if done.returncode != 0:
            raise AssertionError("query failed: %r\n%s" % (sql, done.stderr.decode("latin-1")))
        lines = done.stdout.split(b"\n")
        if lines and lines[-1] == b"":
            lines.pop()
        return [line.split(b"\t") for line in lines]

    def _run(self, cmd, what):
        done = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=QUERY_TIMEOUT)
        if done.returncode != 0:
            raise RuntimeError("%s failed (%s):\n%s" % (what, " ".join(cmd),
                                                        done.stderr.decode("latin-1")))

    def _log_tail(self):
        try:
            with open(self.log, "r", errors="replace") as fh:
                return "".join(fh.readlines()[-20:])
        except OSError:
            return "(no server log)"


def run_tests(programs, os2=True):
    """A test file's main: puts the programs of --velmora (and, with os2, --velmora-os2) into
    programs["win"] (and programs["os2"]) and runs the file's tests with the other arguments."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--velmora", required=True)
    if os2:
        parser.add_argument("--velmora-os2", required=True)
    args, rest = parser.parse_known_args()
    programs["win"] = os.path.abspath(args.velmora)
    if os2:
        programs["os2"] = os.path.abspath(args.velmora_os2)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


def ident(name):
    """A quoted identifier for queries made by the tests."""
    return b"`" + name.replace(b"`", b"``") + b"`"


def literal(text):
    return b"'" + text.replace(b"\\", b"\\\\").replace(b"'", b"\\'") + b"'"
