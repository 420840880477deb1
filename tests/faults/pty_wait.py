"""Runs a program whose input is a pseudo-terminal and whose output goes to a file, and answers
its wait for a key.

usage: pty_wait.py DIR LOG RESULT PROGRAM ARGS...

The program runs in DIR with the terminal as its input and LOG as its output. Once the
terminal has shown a bell (or 20 seconds passed), the test notes what LOG holds, then presses a
key. RESULT receives one line "bell=B exit=E" and then what LOG held before the key.
"""
import os
import select
import subprocess
import sys
import time


def main():
    work_dir, log, result = sys.argv[1:4]
    master, slave = os.openpty()
    with open(log, "wb") as out:
        child = subprocess.Popen(sys.argv[4:], cwd=work_dir, stdin=slave, stdout=out, stderr=out)
    os.close(slave)
    seen = bytearray()
    deadline = time.monotonic() + 20
    while b"\a" not in seen and child.poll() is None and time.monotonic() < deadline:
        if select.select([master], [], [], 0.01)[0]:
            try:
                seen += os.read(master, 4096)
            except OSError:
                break
    with open(log, "rb") as f:
        before_key = f.read()
    os.write(master, b"x")
    try:
        code = child.wait(timeout=20)
    except subprocess.TimeoutExpired:
        child.kill()
        code = child.wait()
    with open(result, "wb") as out:
        out.write(b"bell=%d exit=%d\n" % (int(b"\a" in seen), code))
        out.write(before_key)


if __name__ == "__main__":
    main()
