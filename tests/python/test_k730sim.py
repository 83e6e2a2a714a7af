"""The Python harness as PC-software developers use it: the simulator in
lockstep, objects read and written over its serial line, and the frame helpers
for both check variants."""

import struct

import pytest

import k730sim
from k730sim import ACK, DATA, FROM_DEVICE, PC, PUMP, READ, WRITE


@pytest.fixture(scope="module")
def sim():
    """The instrument switched on and measuring, as PC software finds it."""
    with k730sim.Simulator() as s:
        s.console("press right")
        s.console("waitfor device.state == 6 120")
        yield s


def test_identity_object_1(sim):
    reply = sim.request(1)
    assert (reply.obj, reply.type, reply.check_ok) == (1, DATA | FROM_DEVICE, True)
    assert len(reply.data) == 36
    assert reply.data[:5] == b"K730\x00"
    assert struct.unpack_from("<H", reply.data, 5)[0] == 344


def test_readings_object_30(sim):
    reply = sim.request(30)
    assert len(reply.data) == 88
    blocks = [struct.unpack_from("<BBbHh", reply.data, 4 + 7 * i) for i in range(12)]
    gases = {code: value for code, _, _, status, value in blocks[:5] if code}
    assert len(gases) == 4, blocks
    # Oxygen (gas 89) in fresh air, in 0.1 Vol%.
    assert gases[89] == 209
    assert blocks[8][0] == 248  # battery


def test_clock_object_3_written_and_read_back(sim):
    seconds = 1450000000  # 2025-12-12 09:46:40, seconds since 1980
    ack = sim.request(3, struct.pack("<I", seconds), type=WRITE)
    assert (ack.obj, ack.type & 0x60, ack.data) == (3, ACK, b"")
    start = sim.now_ms
    sim.wait(2000)
    now = struct.unpack("<I", sim.request(3).data)[0]
    elapsed = (sim.now_ms - start) // 1000
    assert seconds + elapsed <= now <= seconds + elapsed + 1


def test_waits_are_simulated_time(sim):
    before = sim.now_ms
    sim.wait(60000)
    assert sim.now_ms - before == 60000
    # Nothing is sent unasked: a read times out after exactly its time.
    before = sim.now_ms
    assert sim.serial.read(1, timeout_ms=100) == b""
    assert 100 <= sim.now_ms - before <= 100 + k730sim.Serial.STEP_MS


def test_console_output_and_errors_come_back(sim):
    assert sim.console("get device.state") == ["device.state = 6"]
    error = sim.request(1, b"\x00")  # object 1 takes no data
    assert error.is_error and error.data == b"\x01"


def test_a_failed_expectation_ends_the_simulator():
    with k730sim.Simulator(serial=False) as s:
        with pytest.raises(k730sim.SimulatorError, match=r"exit code 1"):
            s.console("expect device.state == 99")


# -- frame helpers, against frames the instrument sent ----------------------------

@pytest.mark.parametrize("frame, raw", [
    (k730sim.Frame(1, READ), "4f524e330100003062"),
    (k730sim.Frame(3, DATA | FROM_DEVICE, bytes.fromhex("c0826a56")), "4f524e3303c004c0826a56f390"),
])
def test_variant_3_frames(frame, raw):
    assert frame.to_bytes().hex() == raw
    assert k730sim.parse_frame(bytes.fromhex(raw)) == frame


def test_variant_5_check_is_crc_ccitt_high_byte_first():
    assert k730sim.check_bytes(b"123456789", PUMP) == b"\x29\xb1"
    raw = k730sim.build_frame(80, DATA, b"\x01\x02", PUMP)
    assert raw[:4] == b"ORN5" and raw[-2:] == k730sim.check_bytes(raw[:-2], PUMP)
    assert k730sim.parse_frame(raw) == k730sim.Frame(80, DATA, b"\x01\x02", PUMP)


def test_parse_tells_bad_checks_and_refuses_what_is_no_frame():
    raw = bytearray(k730sim.build_frame(1))
    raw[-1] ^= 0x5A
    assert k730sim.parse_frame(raw).check_ok is False
    for bad in [b"", b"ORN7\x01\x00\x00\x00\x00", k730sim.build_frame(1)[:-1]]:
        with pytest.raises(k730sim.FrameError):
            k730sim.parse_frame(bad)


def test_split_frame_skips_noise_and_waits_for_the_rest():
    whole = k730sim.build_frame(3, WRITE, b"\x01\x02\x03\x04", PC)
    frame, used = k730sim.split_frame(b"xyORN7" + whole + b"OR")
    assert frame.obj == 3 and used == 6 + len(whole)
    assert k730sim.split_frame(whole[:5]) == (None, 0)
    assert k730sim.split_frame(b"noise O") == (None, 6)
