"""Runs a program on a pseudo-terminal and interrupts it.

usage: pty_interrupt.py DIR WATCH RESULT PROGRAM ARGS...

The program runs in DIR with the terminal as its input and output. Once a file that WATCH (a
glob pattern) matches holds bytes, SIGINT goes to the program. RESULT receives one line "exit=E signal=S restored=R" (R is
1 when the terminal settings after the end equal those before the start) and then everything
the program wrote to the terminal.
"""
import glob
import os
import select
import signal
import subprocess
import sys
import termios
import time


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def main():
    work_dir, watch, result = sys.argv[1:4]
    master, slave = os.openpty()
    before = termios.tcgetattr(slave)
    child = subprocess.Popen(sys.argv[4:], cwd=work_dir, stdin=slave, stdout=slave,
                             stderr=slave)
    output = bytearray()
    interrupted = False
    deadline = time.monotonic() + 120
    while child.poll() is None and time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.001)
        if ready:
            try:
                output += os.read(master, 65536)
            except OSError:
                pass
        if not interrupted and any(size_of(f) > 0 for f in glob.glob(watch)):
            child.send_signal(signal.SIGINT)
            interrupted = True
    if child.poll() is None:
        child.kill()
    child.wait()
    while select.select([master], [], [], 0.05)[0]:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
    after = termios.tcgetattr(slave)
    code = child.returncode
    exit_code, sig = (code, 0) if code >= 0 else (-1, -code)
    with open(result, "wb") as out:
        out.write(b"exit=%d signal=%d restored=%d interrupted=%d\n"
                  % (exit_code, sig, int(before == after), int(interrupted)))
        out.write(bytes(output))


if __name__ == "__main__":
    main()
