#!/usr/bin/env bash
# Exposure alarms over a simulated shift on the built-in image, CO (sensor 2:
# alarm levels 30 / 60 ppm, STEL 100 ppm, TWA 30 ppm). A quarter hour at 40 ppm
# brings the 15-minute average to 40; a quarter hour at 110 ppm lifts it over
# 100 (STEL alarm, alarm type 4); clean air lets it fall back and the STEL bit
# goes by itself. 120 ppm then runs the 8-hour average up to 30 ppm after about
# 2.4 h in all (TWA alarm, type 6), which clean air and the middle key do not
# take away: the dose of the shift stays. A trace of the readings is checked
# row by row against the 15-minute and 8-hour averages worked out here, and
# drawn with plot-trace.
# The trace and its plot are kept in artefacts/ (the README shows the plot),
# or in the directory given as a second argument.
set -euo pipefail
sim=$1
keep=${2:-artefacts}
plot=$(cd "$(dirname "$0")/../../tools" && pwd)/plot-trace
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
csv=$dir/stel_twa.csv

cat >"$dir/run.k730" <<SCRIPT
# Power on; the start-up needs no key. The monitor takes keys once none
# is held at its start.
press right
waitfor device.state == 6 120
wait 1
expect i2c_gas[2].a0 == 30
expect i2c_gas[2].a1 == 60
expect i2c_gas[2].stel == 100
expect i2c_gas[2].twa == 30
expect gas.stel[2] == 0
expect gas.twa[2] == 0
trace $csv gas.readout[2] gas.stel[2] gas.twa[2] gas.status[2] i2c_gas[2].a0 i2c_gas[2].a1 i2c_gas[2].stel i2c_gas[2].twa
# 40 ppm for 15 min: alarm 1 only, STEL settles at the reading.
gas ec2 40
wait 900
expect gas.readout[2] == 40
expect gas.stel[2] >= 39
expect gas.stel[2] <= 40
expect gas.status[2] == 1
expect mon.alarm_type == 3
# 110 ppm: STEL = 40 + 70 t / 15, over 100 after about 12.9 min.
gas ec2 110
wait 720
expect gas.readout[2] == 110
expect gas.stel[2] < 100
expect gas.status[2].stel == 0
wait 120
expect gas.stel[2] >= 100
expect gas.status[2].stel == 1
expect gas.status[2].twa == 0
expect mon.alarm_type == 4
wait 60
expect gas.stel[2] >= 108
expect gas.stel[2] <= 110
# Clean air: STEL = 110 (15 - t) / 15, under 100 after about 1.4 min; the STEL
# bit follows, level 2 stays latched.
gas ec2 0
wait 60
expect gas.status[2].stel == 1
wait 60
expect gas.stel[2] < 100
expect gas.status[2] == 2
expect mon.alarm_type == 4
press middle
wait 780
expect gas.stel[2] <= 1
expect gas.status[2] == 0
expect mon.alarm_type == 0
# The dose so far: (40 + 110) x 900 ppm s / 28800 s.
expect gas.twa[2] == 4
shot stel_twa_clean_air.png
# 120 ppm until the 8-hour average reaches 30 ppm: 729000 / 120 = 6075 s.
gas ec2 120
wait 5900
expect gas.twa[2] < 30
expect gas.status[2] == 11
expect mon.alarm_type == 4
waitfor gas.status[2].twa == 1 300
expect gas.twa[2] == 30
expect mon.alarm_type == 6
# From the next second the reading blinks with "LZW" (TWA; the image starts
# German): shot in the phase that shows it.
wait 1
waitfor mon.blink == 1 2
shot stel_twa_twa_alarm.png
# Clean air and the key: STEL and the levels go, TWA stays.
gas ec2 0
wait 960
press middle
wait 2
expect gas.readout[2] == 0
expect gas.stel[2] == 0
expect gas.twa[2] == 30
expect gas.status[2] == 16
expect mon.alarm_type == 6
trace off
quit
SCRIPT
(cd "$dir" && "$sim" --headless --virtual-time --script "$dir/run.k730" </dev/null)

# Row by row (columns: time, readout, stel, twa, status, a0, a1, stel and twa
# thresholds): the TWA is the sum of all readings so far over 28800 s, the
# STEL the mean of the last 900 (the oldest minute fades out in steps, so it
# may lag the exact mean a little after a change); the STEL and TWA bits are
# set exactly while the values reach their thresholds.
awk -F, '
    NR == 1 { next }
    {
        n++; r[n] = $2; sum += $2; win += $2
        if (n > 900) win -= r[n - 900]
        twa = int(sum / 28800)
        if ($4 != twa) { printf "row %d: twa %s, expected %d\n", n, $4, twa; bad = 1 }
        if (n >= 900) {
            d = $3 - win / 900; if (d < 0) d = -d
            if (d > 3) { printf "row %d: stel %s, mean %.1f\n", n, $3, win / 900; bad = 1 }
            if (d > maxd) maxd = d
        }
        if ((int($5 / 8) % 2) != ($3 >= $8)) { printf "row %d: stel bit, status %s stel %s\n", n, $5, $3; bad = 1 }
        if ((int($5 / 16) % 2) != ($4 >= $9)) { printf "row %d: twa bit, status %s twa %s\n", n, $5, $4; bad = 1 }
        if (($5 % 2) != ($2 >= $6)) { printf "row %d: alarm 1 bit, status %s at %s\n", n, $5, $2; bad = 1 }
    }
    END {
        if (n < 9000) { printf "only %d rows\n", n; bad = 1 }
        printf "%d rows, STEL at most %.2f ppm off the 15-minute mean\n", n, maxd
        exit bad
    }
' "$csv"

# The picture.
png=$dir/stel_twa.png
[ "$("$plot" -t "CO: STEL and TWA over a shift" -o "$png" "$csv")" = "$png" ]
[ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]
[ "$(stat -c %s "$png")" -gt 5000 ]
mkdir -p "$keep"
cp "$csv" "$png" "$dir"/stel_twa_*.png "$keep"/
echo "ok: STEL and TWA of CO over a shift"
