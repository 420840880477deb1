"""A private three-node MariaDB Galera cluster for the load tests, on loopback: each node has its
own data directory under one temporary folder, a Unix socket for the clients, and ports of its
own for the group, the state transfer and the incremental transfer. The first node founds the
cluster; the others join it one after the other and take its state by rsync. start() fails with a
clear message when the server or the Galera provider is missing; stop() ends every node by its
process id and removes the folder.

Run as root, the nodes run as the mysql user and their folders are its own: the rsync daemon of a
state transfer drops to an unprivileged user and could not write a folder of root's.

    CLUSTER = Cluster()
    setUpModule = CLUSTER.start
    tearDownModule = CLUSTER.stop
"""
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from mariadb_fixture import Server, require, start_or_stop

PROVIDER = "/usr/lib/galera/libgalera_smm.so"
NODES = 3
SYNC_TIMEOUT = 180
STOP_TIMEOUT = 60


def _free_ports(count):
    """Ports that nothing listens on now, on loopback."""
    sockets = []
    try:
        for _ in range(count):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.bind(("127.0.0.1", 0))
            sockets.append(s)
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def _run_as(account):
    """In a node's child process: become the account (when the test runs as root) before the server
    starts, then ask Linux to end the process when the test process dies. The order matters: a
    change of user clears that request, so the server must not change user itself."""
    def prepare():
        if account is not None:
            os.setgroups([])
            os.setgid(account.pw_gid)
            os.setuid(account.pw_uid)
        try:
            import ctypes
            ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
        except (OSError, AttributeError):
            pass
    return prepare


class Node(Server):
    """One node: the single server's client, queries and loads over the node's socket."""

    def __init__(self, cluster, number):
        super().__init__()
        self.cluster = cluster
        self.number = number
        self.root = os.path.join(cluster.root, "n%d" % number)
        self.datadir = os.path.join(self.root, "data")
        self.socket = os.path.join(self.root, "s.sock")
        self.log = os.path.join(self.root, "server.log")
        self.options_file = os.path.join(self.root, "my.cnf")
        self.port, self.group_port, self.sst_port, self.ist_port = _free_ports(4)

    def write_options(self, addresses, extra):
        tmpdir = os.path.join(self.root, "tmp")
        os.makedirs(tmpdir, exist_ok=True)
        lines = [
            "[mysqld]",
            "datadir=" + self.datadir,
            "tmpdir=" + tmpdir,
            "socket=" + self.socket,
            "pid-file=" + os.path.join(self.root, "pid"),
            "log-error=" + self.log,
            "port=%d" % self.port,
            "bind-address=127.0.0.1",
            "local-infile=1",
            "character-set-server=latin1",
            "collation-server=latin1_swedish_ci",
            "innodb-buffer-pool-size=64M",
            "innodb-flush-log-at-trx-commit=2",
            "skip-log-bin",
            "binlog-format=ROW",
            "default-storage-engine=InnoDB",
            "innodb-autoinc-lock-mode=2",
            "wsrep-on=ON",
            "wsrep-provider=" + PROVIDER,
            "wsrep-cluster-name=" + self.cluster.name,
            "wsrep-cluster-address=gcomm://" + ",".join(addresses),
            "wsrep-node-name=node%d" % self.number,
            "wsrep-node-address=127.0.0.1:%d" % self.group_port,
            "wsrep-sst-method=rsync",
            "wsrep-sst-receive-address=127.0.0.1:%d" % self.sst_port,
            "wsrep-provider-options=gmcast.listen_addr=tcp://127.0.0.1:%d;"
            "ist.recv_addr=127.0.0.1:%d;gcache.size=256M" % (self.group_port, self.ist_port),
        ] + list(extra)
        # The server ignores an option file that anyone may write.
        with open(self.options_file, "w") as fh:
            fh.write("\n".join(lines) + "\n")
        os.chmod(self.options_file, 0o644)

    def launch(self, found):
        """Starts the server; found: this node founds the cluster."""
        cmd = [self.server, "--defaults-file=" + self.options_file]
        if found:
            cmd.append("--wsrep-new-cluster")
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL,
                                     preexec_fn=_run_as(self.cluster.account))

    def wait_synced(self, deadline):
        """Waits until the node answers and is a synced member of the primary component."""
        while True:
            if self.proc.poll() is not None:
                raise RuntimeError("node %d ended at start:\n%s" % (self.number,
                                                                     self._log_tail()))
            try:
                probe = subprocess.run(
                    self.client_command() + ["--batch", "--skip-column-names", "-e",
                                             "show status like 'wsrep_local_state_comment'"],
                    stdin=subprocess.DEVNULL, capture_output=True,
                    timeout=max(1, deadline - time.monotonic()))
                if probe.returncode == 0 and probe.stdout.split()[-1:] == [b"Synced"]:
                    return
            except subprocess.TimeoutExpired:
                pass  # a busy machine: the deadline decides
            if time.monotonic() > deadline:
                raise RuntimeError("node %d was not synced within %ds:\n%s"
                                   % (self.number, SYNC_TIMEOUT, self._log_tail()))
            time.sleep(0.2)

    def synced_query(self, sql, database=None):
        """A query that first waits until the node has applied every write-set the cluster has
        committed, so that it sees what another node wrote."""
        return self.query(b"SET SESSION wsrep_sync_wait=1;\n" + sql, database)

    def stop(self):
        """Ends the server by its process id: SIGTERM, which shuts it down in order (and leaves
        the cluster), and SIGKILL when it takes too long."""
        if self.proc is not None and self.proc.poll() is None:
            os.kill(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                os.kill(self.proc.pid, signal.SIGKILL)
                self.proc.wait(timeout=STOP_TIMEOUT)
        self.proc = None


class Cluster:
    def __init__(self, size=NODES):
        self.size = size
        self.nodes = []
        self.root = None
        self.account = None

    def start(self, options=()):
        """options: lines of the nodes' option file (as "wsrep-max-ws-size=16M")."""
        probe = Server()
        require((("mariadbd", probe.server), ("mariadb-install-db", probe.install_db),
                 ("mariadb", probe.client), ("rsync", shutil.which("rsync")),
                 ("libgalera_smm.so", PROVIDER if os.path.exists(PROVIDER) else None)),
                "cluster", "mariadb-server, mariadb-client, galera-4 and rsync")
        start_or_stop(self, options)

    def _start(self, options):
        if os.geteuid() == 0:
            self.account = pwd.getpwnam("mysql")
        # Socket paths must stay below about 100 bytes.
        base = "/tmp" if os.path.isdir("/tmp") else None
        self.root = tempfile.mkdtemp(prefix="velmora-galera-", dir=base)
        self.name = "velmora-" + os.path.basename(self.root)
        self.nodes = [Node(self, n + 1) for n in range(self.size)]
        addresses = ["127.0.0.1:%d" % node.group_port for node in self.nodes]
        for node in self.nodes:
            os.mkdir(node.root)
            node.write_options(addresses, options)
        # Only the founder needs a data directory made: the others receive its files.
        first = self.nodes[0]
        as_user = ["--user=" + self.account.pw_name] if self.account else []
        self._own()
        first._run([first.install_db, "--defaults-file=" + first.options_file,
                    "--auth-root-authentication-method=normal", "--skip-test-db"] + as_user,
                   "creating the data directory")
        self._own()
        deadline = time.monotonic() + SYNC_TIMEOUT
        first.launch(found=True)
        first.wait_synced(deadline)
        for node in self.nodes[1:]:
            os.mkdir(node.datadir)
            self._own()
            node.launch(found=False)
            node.wait_synced(deadline)

    def _own(self):
        """Gives the nodes' folders to the account they run as."""
        if self.account is None:
            return
        os.chown(self.root, self.account.pw_uid, self.account.pw_gid)
        for path, dirs, files in os.walk(self.root):
            for name in dirs + files:
                os.lchown(os.path.join(path, name), self.account.pw_uid, self.account.pw_gid)

    def stop(self):
        # The joiners first, the founder last: each leaves a cluster that still has a primary
        # component, so none waits for the others.
        for node in reversed(self.nodes):
            node.stop()
        self.nodes = []
        if self.root and os.environ.get("VELMORA_E2E_KEEP") is None:
            shutil.rmtree(self.root, ignore_errors=True)
        self.root = None

    def set_global(self, assignment):
        """Sets a global variable on every node (a write-set limit applies where it is set)."""
        for node in self.nodes:
            node.query(b"SET GLOBAL " + assignment)

