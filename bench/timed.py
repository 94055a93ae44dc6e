#!/usr/bin/env python3
"""Runs a command once and prints the seconds it took, from the fork to its
end: with its standard output a pipe that is read (--pipe) or a
pseudo-terminal of 25 x 80 that answers the cursor position query, as a
terminal does (--pty). Exits with the command's status.
Usage: timed.py --pipe|--pty COMMAND [ARG...]"""
import fcntl
import os
import pty
import struct
import sys
import termios
import time

# The cursor position query and the device attributes query, as a terminal
# answers them.
ANSWERS = {b"\x1b[6n": b"\x1b[5;1R", b"\x1b[c": b"\x1b[?62;22c"}


def run_pipe(argv):
    read_end, write_end = os.pipe()
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.dup2(write_end, 1)
        os.close(read_end)
        os.close(write_end)
        os.execvp(argv[0], argv)
    os.close(write_end)
    while os.read(read_end, 65536):
        pass
    _, status = os.waitpid(pid, 0)
    return time.monotonic() - start, status


def run_pty(argv):
    start = time.monotonic()
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    seen = b""
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        seen = (seen + data)[-16:]
        for query, answer in ANSWERS.items():
            if query in seen:
                os.write(master, answer)
                seen = seen.replace(query, b"")
    _, status = os.waitpid(pid, 0)
    return time.monotonic() - start, status


def main():
    mode, argv = sys.argv[1], sys.argv[2:]
    took, status = (run_pty if mode == "--pty" else run_pipe)(argv)
    print(f"{took:.6f}")
    sys.exit(os.waitstatus_to_exitcode(status))


main()
