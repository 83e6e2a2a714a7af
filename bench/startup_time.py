#!/usr/bin/env python3
"""Start-up to monitor in virtual time: wall time from starting the headless
simulator until the firmware reaches the measuring state (device state 6)
after the power key, and the simulated time that took. Best of RUNS runs.
No key is pressed after the power key: the start-up needs none.

Usage: bench/startup_time.py BUILD/k730sim [RUNS]
"""
import subprocess
import sys
import threading
import time

TARGET_S = 1.0  # a scenario should meet its monitor within a second
STEP_S = 0.05  # simulated time between two looks at the device state
LIMIT_S = 300  # give up after this much simulated time

sim = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3


def once():
    steps = int(LIMIT_S / STEP_S)
    look = "wait %g\nget device.state\n" % STEP_S
    script = "press right\n" + look * steps
    script += "quit\n"
    t0 = time.monotonic()
    p = subprocess.Popen([sim, "--headless", "--virtual-time"], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
    # Feed the script from the start: the console reads it as virtual time goes
    # (the clock stands still while it waits for a line).

    def feed():
        try:
            p.stdin.write(script)
            p.stdin.close()
        except (BrokenPipeError, ValueError):
            pass

    threading.Thread(target=feed, daemon=True).start()
    looks = 0
    result = None
    for line in p.stdout:
        if line.startswith("device.state"):
            looks += 1
            if line.split()[-1] == "6":
                result = (time.monotonic() - t0, looks * STEP_S)
                break
    p.kill()
    p.wait()
    return result


best = None
for _ in range(runs):
    r = once()
    if r is None:
        print("startup: the device did not reach state 6 within %d simulated s" % LIMIT_S)
        sys.exit(1)
    if best is None or r[0] < best[0]:
        best = r
wall, simulated = best
print("startup: power key to monitor (device state 6) in %.3f s wall, %.2f s simulated; "
      "target <= %.1f s wall: ratio %.2f" % (wall, simulated, TARGET_S, TARGET_S / wall))
