#!/usr/bin/env python3
"""Runs a command with its standard input on a terminal, as a user types.

usage: at_terminal.py COMMAND [ARG...] < LINES

The lines read from our own standard input are typed into a pseudo-terminal
(no echo, no signal keys), followed by an end-of-file key; the command's
output goes where ours goes. Exits with the command's exit code.
"""
import os
import pty
import subprocess
import sys
import termios


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    data = sys.stdin.buffer.read()
    master, slave = pty.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[3] &= ~(termios.ECHO | termios.ISIG | termios.IEXTEN)
    attrs[6][termios.VKILL] = 0
    attrs[6][termios.VERASE] = 0
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    child = subprocess.Popen(sys.argv[1:], stdin=slave)
    os.close(slave)
    try:
        for line in data.splitlines(keepends=True):
            os.write(master, line)
        # An unfinished last line needs one end-of-file key of its own.
        eofs = 1 if data.endswith(b"\n") or not data else 2
        os.write(master, attrs[6][termios.VEOF] * eofs)
    except OSError:
        pass  # the command ended before reading everything
    rc = child.wait()
    os.close(master)
    return rc


if __name__ == "__main__":
    sys.exit(main())
