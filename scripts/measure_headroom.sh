#!/usr/bin/env bash
# Records the game through SDL's disk audio driver and reports how loud it is.
#   scripts/measure_headroom.sh BUILD_DIR [SECONDS]          a battle
#   scripts/measure_headroom.sh BUILD_DIR [SECONDS] title    the title's demonstration
# A battle runs in real time (the disk driver plays at the device's pace) with the player
# firing every weapon now and then; the report gives the share of samples at full scale, the
# seconds that have any, the worst second, and the peak and loudness of the whole recording.
# The title is recorded twice, once as it is and once with every effect replaced by silence,
# and the report adds the music's share of the title's power and the share held by the four
# partials of the armour clang (hit1).
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="${2:-60}"
mode="${3:-battle}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
frames=$((seconds * 60))

record() {  # record DIR OUT: runs the game in DIR, the sound going to OUT
  local args=(--seed 1 --fixed-dt 0.0166667 --frames "$frames" --log run.log)
  if [ "$mode" = battle ]; then args+=(--input "$work/keys.txt"); fi
  (cd "$1" && SDL_VIDEODRIVER=offscreen SDL_RENDER_VSYNC=0 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$2" \
    "$build/dustup" "${args[@]}" > console.txt 2>&1)
}

if [ "$mode" = battle ]; then
  {
    echo "20 tap Enter"
    for ((f = 120; f < frames; f += 90)); do
      echo "$f tap Space"
      if ((f % 450 == 0)); then echo "$((f + 5)) tap ["; fi
    done
  } > "$work/keys.txt"
fi
mkdir -p "$work/game"
record "$work/game" "$work/out.raw"
music=""
if [ "$mode" = title ]; then
  # The same run with silent effects: a res/ folder in the working directory comes first.
  mkdir -p "$work/quiet/res"
  cp "$build"/res/* "$work/quiet/res/"
  python3 - "$work/silence.wav" <<'PY'
import struct, sys
n = 4410
data = b"\0\0" * n
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) + b"data" +
            struct.pack("<I", len(data)) + data)
PY
  for effect in launch1 launch2 launch3 launch4 plasma1 plasma2 plasma3 laser explode hit1 dirt \
                clickdown clickup; do
    "$build/tools/a96" encode "$work/silence.wav" "$work/quiet/res/$effect.a96" > /dev/null
  done
  record "$work/quiet" "$work/music.raw"
  music="$work/music.raw"
fi
python3 - "$work/out.raw" "$music" <<'PY'
import array, math, sys
def load(name):
    s = array.array('h')
    with open(name, 'rb') as f:
        s.frombytes(f.read())
    return s
s = load(sys.argv[1])
rate = 44100 * 2
full = sum(1 for v in s if v >= 32767 or v <= -32767)
worst, clipped = 0, 0
for at in range(0, len(s), rate):
    n = sum(1 for v in s[at:at + rate] if v >= 32767 or v <= -32767)
    clipped += n > 0
    worst = max(worst, n / max(1, len(s[at:at + rate])))
peak = max(abs(v) for v in s) / 32768
power = sum(float(v) * v for v in s) / max(1, len(s))
rms = math.sqrt(power) / 32768
print(f"{len(s) // 2} frames ({len(s) / rate:.1f} s): {full} samples at full scale "
      f"({100 * full / max(1, len(s)):.4f} %), in {clipped} seconds, worst second {100 * worst:.2f} %; "
      f"peak {peak:.3f}, loudness {20 * math.log10(max(rms, 1e-9)):.2f} dBFS")
if len(sys.argv) > 2 and sys.argv[2]:
    def bands(s):
        # Power of the mono sum within 20 Hz of each of the clang's partials (a band-pass
        # biquad of unit peak gain per band), as a share of the mono sum's power.
        mono = [0.5 * (s[i] + s[i + 1]) for i in range(0, len(s) - 1, 2)]
        total = sum(v * v for v in mono) or 1.0
        held = 0.0
        for f in (523.0, 1287.0, 2011.0, 3190.0):
            w = 2 * math.pi * f / 44100
            alpha = math.sin(w) / (2 * (f / 40.0))  # Q = f / bandwidth
            a0 = 1 + alpha
            b0, a1, a2 = alpha / a0, -2 * math.cos(w) / a0, (1 - alpha) / a0
            x1 = x2 = y1 = y2 = 0.0
            e = 0.0
            for v in mono:
                y = b0 * (v - x2) - a1 * y1 - a2 * y2
                x2, x1 = x1, v
                y2, y1 = y1, y
                e += y * y
            held += e
        return held / total
    m = load(sys.argv[2])
    mpower = sum(float(v) * v for v in m) / max(1, len(m))
    print(f"music's share of the title's power {100 * min(1.0, mpower / max(power, 1e-9)):.1f} %; "
          f"the clang's four bands hold {100 * bands(s):.1f} % of the title, "
          f"{100 * bands(m):.1f} % of the music alone")
PY
