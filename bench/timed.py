#!/usr/bin/env python3
"""Runs a command once and prints the seconds it took, from its start to its
end: with its standard output a pipe that is read (--pipe) or a
pseudo-terminal of 25 x 80 that answers the cursor position query, as a
terminal does (--pty). Exits with the command's status.
The command is started with posix_spawnp, not a fork of this interpreter:
a forked Python child copies the interpreter's page tables and, for a bare
command name, imports a module to search PATH before it execs, about a
millisecond that counted against a program started by name and not against
one started by its path. posix_spawnp searches PATH in C, as a shell does.
Usage: timed.py --pipe|--pty COMMAND [ARG...]"""
import fcntl
import os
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
    pid = os.posix_spawnp(argv[0], argv, os.environ,
                          file_actions=[(os.POSIX_SPAWN_DUP2, write_end, 1)])
    os.close(write_end)
    while os.read(read_end, 65536):
        pass
    _, status = os.waitpid(pid, 0)
    return time.monotonic() - start, status


def run_pty(argv):
    master, slave = os.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    # In a session of its own, the child's open of the terminal makes it
    # the controlling terminal, as a login does.
    terminal = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                (os.POSIX_SPAWN_DUP2, 0, 1), (os.POSIX_SPAWN_DUP2, 0, 2)]
    start = time.monotonic()
    pid = os.posix_spawnp(argv[0], argv, os.environ, setsid=True,
                          file_actions=terminal)
    os.close(slave)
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
