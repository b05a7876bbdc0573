#!/usr/bin/env bash
# Records a battle through SDL's disk audio driver and reports how much of it reached full scale.
#   scripts/measure_headroom.sh BUILD_DIR [SECONDS]
# The battle runs in real time (the disk driver plays at the device's pace) with the player
# firing every weapon now and then; the report gives the share of samples at full scale, the
# seconds that have any, the worst second, and the peak and loudness of the whole recording.
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="${2:-60}"
work="$(mktemp -d)"
frames=$((seconds * 60))
{
  echo "20 tap Enter"
  for ((f = 120; f < frames; f += 90)); do
    echo "$f tap Space"
    if ((f % 450 == 0)); then echo "$((f + 5)) tap ["; fi
  done
} > "$work/keys.txt"
(cd "$work" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw \
  "$build/dustup" --seed 1 --frames "$frames" --input keys.txt --log run.log > console.txt 2>&1)
python3 - "$work/out.raw" <<'PY'
import array, math, sys
s = array.array('h')
with open(sys.argv[1], 'rb') as f:
    s.frombytes(f.read())
rate = 44100 * 2
full = sum(1 for v in s if v >= 32767 or v <= -32767)
worst, clipped = 0, 0
for at in range(0, len(s), rate):
    n = sum(1 for v in s[at:at + rate] if v >= 32767 or v <= -32767)
    clipped += n > 0
    worst = max(worst, n / max(1, len(s[at:at + rate])))
peak = max(abs(v) for v in s) / 32768
rms = math.sqrt(sum(float(v) * v for v in s) / max(1, len(s))) / 32768
print(f"{len(s) // 2} frames ({len(s) / rate:.1f} s): {full} samples at full scale "
      f"({100 * full / max(1, len(s)):.4f} %), in {clipped} seconds, worst second {100 * worst:.2f} %; "
      f"peak {peak:.3f}, loudness {20 * math.log10(max(rms, 1e-9)):.2f} dBFS")
PY
rm -rf "$work"
