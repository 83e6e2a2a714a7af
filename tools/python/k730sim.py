"""Drive the K730 simulator from Python, in lockstep, and talk to its serial line.

The simulator runs as a child process, headless in virtual time, its console on
pipes. Its clock moves only while this side waits (``wait``, or a ``read`` on the
serial line that has nothing yet), so every time here is simulated time: a session
gives the same result on a fast or a slow host, and an hour of logging takes
seconds. It is the protocol ``k730com ... -- k730sim`` speaks:

* start ``k730sim --headless --virtual-time --lockstep ARGS...``;
* send console lines; after each batch send ``get sim.time_ms`` and
  ``echo MARK`` with a mark no other line can be; every line before the answer
  ``sim.time_ms = T`` is the simulator's output, T its clock in milliseconds;
* let time pass with ``wait SECONDS`` (fractions allowed), then the same two lines;
* end with ``quit``; the exit code is non-zero after a failed ``expect``.

The serial line: this module listens on a loopback port and tells the simulator
to ``connect 127.0.0.1:PORT``.

    with Simulator(["-uk"]) as sim:
        sim.console("press right")
        sim.console("waitfor device.state == 6 120")
        reply = sim.request(1)            # object 1, read
        print(reply.data[:4])             # b'K730'

Standard library only.
"""

import os
import select
import socket
import subprocess
import time

__all__ = [
    "READ", "ACK", "DATA", "WRITE", "FROM_DEVICE", "PC", "PUMP", "ERROR_OBJECT",
    "Frame", "FrameError", "SimulatorError", "Simulator", "Serial",
    "check_bytes", "build_frame", "parse_frame", "split_frame",
]

# Frame types (bits 7-5 of the sixth byte); the instrument sets FROM_DEVICE.
READ = 0x00
ACK = 0x20
DATA = 0x40
WRITE = 0x60
FROM_DEVICE = 0x80
# Variants: the PC protocol (own check value) and the pump protocol (CRC-CCITT).
PC = "3"
PUMP = "5"
ERROR_OBJECT = 255

_START = b"ORN"
_HEADER = 7


class FrameError(ValueError):
    """Bytes that are not a whole frame."""


class SimulatorError(RuntimeError):
    """The simulator ended, stopped answering, or a reply did not come."""


def _orn_check(data):
    c0, c1 = 0x18, 0x34
    for b in data:
        x = (~c0 ^ b) & 0xFF
        c0 = (c0 - (((x >> 1) | (x << 7)) & 0xFF)) & 0xFF
        y = (b ^ c1) & 0xFF
        c1 = (c1 + (((y << 1) | (y >> 7)) & 0xFF)) & 0xFF
    return bytes([c0, c1])


def _ccitt(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return bytes([crc >> 8, crc & 0xFF])


def check_bytes(data, variant=PC):
    """The two check bytes as they go on the wire, over header and data.

    Variant 3: the ORN check (c0 from 0x18, c1 from 0x34), c0 first.
    Variant 5: CRC-CCITT from 0xFFFF, high byte first.
    """
    if variant == PC:
        return _orn_check(bytes(data))
    if variant == PUMP:
        return _ccitt(bytes(data))
    raise ValueError("variant must be '3' or '5'")


class Frame:
    """One frame: variant, object, type (bits 7-5), data and whether its check was good."""

    def __init__(self, obj, type=READ, data=b"", variant=PC, check_ok=True):
        self.obj = obj
        self.type = type
        self.data = bytes(data)
        self.variant = variant
        self.check_ok = check_ok

    def __repr__(self):
        return "Frame(obj=%d, type=0x%02x, data=%s, variant=%r, check_ok=%r)" % (
            self.obj, self.type, self.data.hex(), self.variant, self.check_ok)

    def __eq__(self, other):
        return isinstance(other, Frame) and vars(self) == vars(other)

    @property
    def is_error(self):
        """An error reply: object 255 with one byte, the code."""
        return self.obj == ERROR_OBJECT and len(self.data) == 1

    def to_bytes(self):
        return build_frame(self.obj, self.type, self.data, self.variant)


def build_frame(obj, type=READ, data=b"", variant=PC):
    """A whole frame: "ORN", variant, object, type and length, data, check bytes."""
    data = bytes(data)
    if not 0 <= obj <= 255:
        raise ValueError("object must be 0 to 255")
    if len(data) > 0x1FFF:
        raise ValueError("at most 8191 data bytes")
    head = _START + variant.encode() + bytes([obj, (type & 0xE0) | (len(data) >> 8),
                                              len(data) & 0xFF])
    body = head + data
    return body + check_bytes(body, variant)


def split_frame(buffer):
    """Finds the first whole frame in `buffer`: (frame, bytes used) or (None, bytes
    that can be dropped). Bytes before a start are dropped."""
    buffer = bytes(buffer)
    at = 0
    while True:
        at = buffer.find(_START, at)
        if at < 0:
            keep = 2 if buffer.endswith(b"OR") else 1 if buffer.endswith(b"O") else 0
            return None, len(buffer) - keep
        if len(buffer) - at < 4:
            return None, at
        if buffer[at + 3:at + 4] not in (b"3", b"5"):
            at += 1
            continue
        if len(buffer) - at < _HEADER:
            return None, at
        length = ((buffer[at + 5] & 0x1F) << 8) | buffer[at + 6]
        end = at + _HEADER + length + 2
        if len(buffer) < end:
            return None, at
        return parse_frame(buffer[at:end]), end


def parse_frame(raw):
    """One whole frame, exactly; its check value is compared, not enforced (see check_ok)."""
    raw = bytes(raw)
    if len(raw) < _HEADER + 2 or raw[:3] != _START or raw[3:4] not in (b"3", b"5"):
        raise FrameError("not a frame: " + raw.hex())
    length = ((raw[5] & 0x1F) << 8) | raw[6]
    if len(raw) != _HEADER + length + 2:
        raise FrameError("length %d does not match %d bytes" % (length, len(raw)))
    variant = chr(raw[3])
    ok = check_bytes(raw[:-2], variant) == raw[-2:]
    return Frame(raw[4], raw[5] & 0xE0, raw[_HEADER:-2], variant, ok)


class Serial:
    """The simulated instrument's serial line, with reads in simulated time."""

    STEP_MS = 2  # the clock moves in these steps while a read waits

    def __init__(self, sim, sock):
        self._sim = sim
        self._sock = sock
        self._pending = b""

    def write(self, data):
        """Sends the bytes at once (one piece, as a PC program's write)."""
        self._sock.sendall(bytes(data))

    def read(self, n, timeout_ms=3000):
        """Up to n bytes; fewer when timeout_ms of simulated time pass first."""
        start = self._sim.now_ms
        while len(self._pending) < n:
            self._take()
            if len(self._pending) >= n or self._sim.now_ms - start >= timeout_ms:
                break
            self._sim.wait(self.STEP_MS)
        out, self._pending = self._pending[:n], self._pending[n:]
        return out

    def read_frame(self, timeout_ms=3000):
        """The next whole frame the instrument sends; None after timeout_ms."""
        start = self._sim.now_ms
        while True:
            self._take()
            frame, used = split_frame(self._pending)
            self._pending = self._pending[used:]
            if frame is not None:
                return frame
            if self._sim.now_ms - start >= timeout_ms:
                return None
            self._sim.wait(self.STEP_MS)

    def _take(self):
        while select.select([self._sock], [], [], 0)[0]:
            chunk = self._sock.recv(4096)
            if not chunk:
                raise SimulatorError("the serial connection was closed")
            self._pending += chunk

    def close(self):
        self._sock.close()


class Simulator:
    """The simulator in lockstep; see the module's description.

    args: options for k730sim (``-uk``, ``-ec1 FILE``, ``--log FILE`` ...).
    program: the simulator (default: $K730SIM, else ``k730sim`` on the PATH).
    serial: connect the serial line (the ``serial`` attribute) at start.
    answer_s: how long one exchange may take in real time before the
    simulator counts as hung.
    """

    def __init__(self, args=(), program=None, serial=True, answer_s=120):
        program = program or os.environ.get("K730SIM") or "k730sim"
        self.output = []  # every line the simulator printed, in order
        self.now_ms = 0   # simulated milliseconds since the start
        self._answer_s = answer_s
        self._exchanges = 0
        self._buffer = b""
        self._origin = 0
        self._proc = subprocess.Popen(
            [program, "--headless", "--virtual-time", "--lockstep"] + list(args),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self._exchange("")
        self._origin = self._clock
        self.now_ms = 0
        self.serial = None
        if serial:
            self.serial = self._connect_serial()

    def console(self, line):
        """Runs one console line and returns the lines it printed."""
        if "\n" in line:
            raise ValueError("one line at a time")
        return self._exchange(line + "\n")

    def wait(self, ms):
        """Lets the simulation run ms milliseconds (simulated)."""
        if ms > 0:
            return self._exchange("wait %d.%03d\n" % (ms // 1000, ms % 1000))
        return []

    def request(self, obj, data=b"", type=READ, variant=PC, timeout_ms=3000):
        """Sends one frame and returns the instrument's answer (a Frame)."""
        self.serial.write(build_frame(obj, type, data, variant))
        frame = self.serial.read_frame(timeout_ms)
        if frame is None:
            raise SimulatorError("no answer to object %d within %d ms" % (obj, timeout_ms))
        return frame

    def quit(self):
        """Ends the simulator; its exit code."""
        if self._proc.poll() is None:
            try:
                self._proc.stdin.write(b"quit\n")
                self._proc.stdin.close()
            except BrokenPipeError:
                pass
            rest = self._proc.stdout.read()
            self.output += (self._buffer + rest).decode(errors="replace").splitlines()
            self._buffer = b""
        if self.serial:
            self.serial.close()
        return self._proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.quit()
        if self._proc.poll() is None:
            self._proc.kill()
            self._proc.wait()

    # -- the lockstep exchange ------------------------------------------------

    def _connect_serial(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        try:
            self.console("connect 127.0.0.1:%d" % listener.getsockname()[1])
            listener.settimeout(self._answer_s)
            sock, _ = listener.accept()
        finally:
            listener.close()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return Serial(self, sock)

    def _exchange(self, text):
        self._exchanges += 1
        mark = "#lockstep %d" % self._exchanges
        try:
            self._proc.stdin.write((text + "get sim.time_ms\necho %s\n" % mark).encode())
            self._proc.stdin.flush()
        except BrokenPipeError:
            self._ended()
        lines = []
        while True:
            line = self._line()
            if line == mark and lines and lines[-1].startswith("sim.time_ms = "):
                self._clock = int(lines.pop()[len("sim.time_ms = "):])
                self.now_ms = self._clock - self._origin
                self.output += lines
                return lines
            lines.append(line)

    def _line(self):
        deadline = time.monotonic() + self._answer_s
        while b"\n" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self._proc.stdout], [], [], left)[0]:
                self._proc.kill()
                raise SimulatorError("the simulator does not answer")
            chunk = os.read(self._proc.stdout.fileno(), 4096)
            if not chunk:
                self._ended()
            self._buffer += chunk
        line, self._buffer = self._buffer.split(b"\n", 1)
        return line.decode(errors="replace")

    def _ended(self):
        rest = self._buffer.decode(errors="replace")
        self._buffer = b""
        code = self._proc.wait()
        self.output += rest.splitlines()
        raise SimulatorError("the simulator ended (exit code %d) after %d ms of simulated "
                             "time; its last words: %s" % (code, self.now_ms,
                                                           " | ".join(self.output[-5:])))
