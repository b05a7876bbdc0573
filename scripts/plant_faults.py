#!/usr/bin/env python3
"""Plants faults in a copy of the tree, one at a time, and tells which the tests catch.

Each fault of the table below is the kind of one-line slip a tired programmer makes: a changed
constant, a swapped sign, a wrong operand. The script copies the tracked files of this checkout
into a work folder, builds it once, and then for each fault: applies it to the copy, rebuilds
incrementally, runs CTest (the test executables the fault's row names, or the whole suite), and
puts the line back. A fault is caught when at least one test fails. At the end it prints a table
and the count of caught and survived faults. It takes a while and is not part of CI.

    scripts/plant_faults.py                  # every fault
    scripts/plant_faults.py --only mix-gain terrain-sand
    scripts/plant_faults.py --list
    scripts/plant_faults.py --jobs 4 --work /tmp/plants --whole-suite
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# id, area, file, the exact text of the line's part to change (it must occur once in the file),
# its replacement, and the test executables (CTest labels) that run for it.
FAULTS = [
    {"id": "p96-zigzag", "area": "formats", "file": "src/formats/p96.cpp",
     "find": "residual[i] = uint8_t((coded[i] >> 1) ^ (0u - (coded[i] & 1)));",
     "replace": "residual[i] = uint8_t((coded[i] >> 1) ^ (coded[i] & 1));",
     "tests": ["formats_tests", "p96tool_tests", "game_tests"]},
    {"id": "p96-above-bits", "area": "formats", "file": "src/formats/p96.cpp",
     "find": "fromAbove[x] = ((bits >> (3 - x)) & 1) != 0;",
     "replace": "fromAbove[x] = ((bits >> x) & 1) != 0;",
     "tests": ["formats_tests", "p96tool_tests", "game_tests"]},
    {"id": "bmp-row-padding", "area": "formats", "file": "src/formats/bmp.cpp",
     "find": "const uint32_t rowLength = (bytesPerPixel * uint32_t(width) + 3) / 4 * 4;",
     "replace": "const uint32_t rowLength = bytesPerPixel * uint32_t(width);",
     "tests": ["formats_tests", "p96tool_tests", "game_tests"]},
    {"id": "bmp-channel-order", "area": "formats", "file": "src/formats/bmp.cpp",
     "find": "case 24: line[x] = tColor{p[0], p[1], p[2], 255}; break;",
     "replace": "case 24: line[x] = tColor{p[2], p[1], p[0], 255}; break;",
     "tests": ["formats_tests", "p96tool_tests", "game_tests"]},
    {"id": "lz4-long-match", "area": "codecs", "file": "src/compression/lz4.cpp",
     "find": "ml = readLength(ip, iend, ml) + 4;",
     "replace": "ml = readLength(ip, iend, ml) + 3;",
     "tests": ["compression_tests", "audio_tests", "formats_tests"]},
    {"id": "lz4-long-match-one-byte", "area": "codecs", "file": "src/compression/lz4.cpp",
     "find": "ml = size_t(*ip++) + 19;",
     "replace": "ml = size_t(*ip++) + 18;",
     "tests": ["compression_tests", "audio_tests", "formats_tests"]},
    {"id": "ima-step-shift", "area": "codecs", "file": "src/audio/wave.cpp",
     "find": "int32_t diff = ((code & 7) * 2 + 1) * kImaStep[index] >> 3;",
     "replace": "int32_t diff = ((code & 7) * 2 + 1) * kImaStep[index] >> 2;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "ima-index-clamp", "area": "codecs", "file": "src/audio/wave.cpp",
     "find": "index = std::clamp(index + kImaIndex[code & 7], 0, 88);",
     "replace": "index = std::clamp(index + kImaIndex[code & 7], 0, 87);",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "a96-side-sign", "area": "codecs", "file": "src/audio/a96.cpp",
     "find": "out[i].right = saturate16(a - b);",
     "replace": "out[i].right = saturate16(b - a);",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "vlc-nibble-value", "area": "codecs", "file": "src/compression/vlc.cpp",
     "find": "value += uint64_t(n & 7) << shift;",
     "replace": "value += uint64_t(n & 15) << shift;",
     "tests": ["compression_tests", "formats_tests", "audio_tests"]},
    {"id": "xm-packed-nibble", "area": "tracker", "file": "src/audio/xm.cpp",
     "find": "const uint8_t index = (i & 1) ? indices[i / 2] >> 4 : indices[i / 2] & 15;",
     "replace": "const uint8_t index = (i & 1) ? indices[i / 2] & 15 : indices[i / 2] >> 4;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "xm-loop-halved", "area": "tracker", "file": "src/audio/xm.cpp",
     "find": "uint32_t loopLength = wide ? head.loopLength / 2 : head.loopLength;",
     "replace": "uint32_t loopLength = head.loopLength;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "porta-down-scale", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "case fxPortaDown: c.period += 4.0 * c.portaDownMem; break;",
     "replace": "case fxPortaDown: c.period += 2.0 * c.portaDownMem; break;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "vibrato-depth", "area": "tracker", "file": "src/audio/x96_play.cpp",
     "find": "period += t.sine[c.vibratoPos] * c.vibratoDepth / 8.0;",
     "replace": "period += t.sine[c.vibratoPos] * c.vibratoDepth / 16.0;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "tremolo-depth", "area": "tracker", "file": "src/audio/x96_play.cpp",
     "find": "cv + t.sine[c.tremoloPos] * c.tremoloDepth / 16,",
     "replace": "cv + t.sine[c.tremoloPos] * c.tremoloDepth / 8,",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "arpeggio-sign", "area": "tracker", "file": "src/audio/x96_play.cpp",
     "find": "if (tick % 3 == 2) period -= 64 * (c.arpeggioMem & 15);",
     "replace": "if (tick % 3 == 2) period += 64 * (c.arpeggioMem & 15);",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "break-row-hex", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "breakRow = hi * 10 + lo;",
     "replace": "breakRow = hi * 16 + lo;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "multi-retrigger-two-thirds", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "case 6: volume = volume * 2 / 3; break;",
     "replace": "case 6: volume = volume * 3 / 4; break;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "auto-vibrato-depth", "area": "tracker", "file": "src/audio/x96_play.cpp",
     "find": "period += 4.0 * in->vibratoDepth * wave * sweep;",
     "replace": "period += 2.0 * in->vibratoDepth * wave * sweep;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "fadeout-twice", "area": "tracker", "file": "src/audio/x96_play.cpp",
     "find": "c.fadeoutVolume = std::max(0, c.fadeoutVolume - in->fadeout);",
     "replace": "c.fadeoutVolume = std::max(0, c.fadeoutVolume - 2 * in->fadeout);",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "panning-slide-volume-top", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "case fxPanningSlide: slideVolume(c.panning, c.panningSlideMem, 255); break;",
     "replace": "case fxPanningSlide: slideVolume(c.panning, c.panningSlideMem, 64); break;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "volume-column-panning", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "case vcPanning: c.panning = x * 17; break;",
     "replace": "case vcPanning: c.panning = x * 16; break;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "envelope-panning-depth", "area": "tracker", "file": "src/audio/x96_play.cpp",
     "find": "(128 - std::abs(c.panning - 128)) * (ep - 32) / 32",
     "replace": "(128 - std::abs(c.panning - 128)) * (ep - 32) / 16",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "tick-length", "area": "tracker", "file": "src/audio/x96_play.cpp",
     "find": "const double frames = double(outputRate) * 2.5 / double(tempo) + carry;",
     "replace": "const double frames = double(outputRate) * 2.5 / double(tempo);",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "tone-porta-lower-sign", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "c.period = std::min(c.period + s, c.targetPeriod);",
     "replace": "c.period = std::min(c.period - s, c.targetPeriod);",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "tone-porta-volume-slide-note", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "cell.effect == fxTonePorta || cell.effect == fxTonePortaVolumeSlide ||",
     "replace": "cell.effect == fxTonePorta || cell.effect == fxVibratoVolumeSlide ||",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "tone-porta-volume-slide-ticks", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "case fxTonePortaVolumeSlide:\n      tonePortamento(c);\n",
     "replace": "case fxTonePortaVolumeSlide:\n",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "volume-column-vibrato-period", "area": "tracker", "file": "src/audio/x96_play.cpp",
     "find": "(c.cell.volume >> 4) == vcVibrato) {",
     "replace": "(c.cell.volume >> 4) == vcVibratoSpeed) {",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "tremor-gain-inverted", "area": "tracker", "file": "src/audio/x96_play.cpp",
     "find": "if (c.cell.effect == fxTremor && !c.tremorOn) cv = 0;",
     "replace": "if (c.cell.effect == fxTremor && c.tremorOn) cv = 0;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "tremor-on-nibble", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "if (c.tremorOn && c.tremorCounter > (c.tremorMem >> 4)) {",
     "replace": "if (c.tremorOn && c.tremorCounter > (c.tremorMem & 15)) {",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "key-off-tick-release-only", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "if (tick == p) keyOff(c);",
     "replace": "if (tick == p) c.released = true;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "note-delay-zero", "area": "tracker", "file": "src/audio/x96_play.cpp",
     "find": "(ch.cell.parameter >> 4) == xeNoteDelay && (ch.cell.parameter & 15) != 0) {",
     "replace": "(ch.cell.parameter >> 4) == xeNoteDelay) {",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "retrigger-row-reset", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "case xeRetrigger: c.retriggerCounter = 0; break;",
     "replace": "case xeRetrigger: break;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "pattern-loop-row-nibble", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "if (lo == 0) {\n            c.loopRow = row;",
     "replace": "if (hi == 0) {\n            c.loopRow = row;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "sample-offset-nibble", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "const int32_t pos = int32_t(c.sampleOffsetMem) * 256;",
     "replace": "const int32_t pos = int32_t(c.sampleOffsetMem & 15) * 256;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "global-volume-slide-up", "area": "tracker", "file": "src/audio/x96_effects.cpp",
     "find": "slideVolume(globalVolume, c.globalVolumeSlideMem, 64);",
     "replace": "slideVolume(globalVolume, c.globalVolumeSlideMem & 15, 64);",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "right-gain-mirror", "area": "mixer", "file": "src/audio/x96_play.cpp",
     "find": "c.rightGain = p * g / 255;",
     "replace": "c.rightGain = (255 - p) * g / 255;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "render-shift", "area": "mixer", "file": "src/audio/x96_mix.cpp",
     "find": "dest[i].left = int16_t(std::clamp(acc[2 * i] >> 8, -32768, 32767));",
     "replace": "dest[i].left = int16_t(std::clamp(acc[2 * i] >> 7, -32768, 32767));",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "ramp-midpoint", "area": "mixer", "file": "src/audio/x96_mix.cpp",
     "find": "const int64_t w = std::min<int64_t>((2 * int64_t(seg) + 1) * 64, twoT);",
     "replace": "const int64_t w = std::min<int64_t>((2 * int64_t(seg) + 2) * 64, twoT);",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "effect-right-from-left", "area": "mixer", "file": "src/audio/output_stage.cpp",
     "find": "acc[2 * i + 1] += right * c.volume;",
     "replace": "acc[2 * i + 1] += left * c.volume;",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "oldest-channel", "area": "mixer", "file": "src/audio/sound_channel.cpp",
     "find": "if (oldest == nullptr || c->framesPlayed > oldest->framesPlayed) oldest = c.get();",
     "replace": "if (oldest == nullptr || c->framesPlayed < oldest->framesPlayed) oldest = c.get();",
     "tests": ["audio_tests", "mkres_tests"] + ["game_tests"]},
    {"id": "limiter-release", "area": "mixer", "file": "src/audio/limiter.cpp",
     "find": "envelope = std::min(least, envelope + (1.0f - envelope) * releaseStep);",
     "replace": "envelope = std::min(least, envelope + (1.0f - envelope) * releaseStep * 2);",
     "tests": ["audio_tests", "mkres_tests"]},
    {"id": "bilinear-weight", "area": "graphics", "file": "src/graphics/graph32.cpp",
     "find": "w10 = fx * (255 - fy), w01",
     "replace": "w10 = fx * (255 - fx), w01",
     "tests": ["graphics_tests", "gui_tests", "formats_tests", "game_tests", "e2e_tests"]},
    {"id": "clamp-point-bottom", "area": "graphics", "file": "src/graphics/color.cpp",
     "find": "if (q.y > r.y + r.h - 1) q.y = r.y + r.h - 1;",
     "replace": "if (q.y > r.y + r.h) q.y = r.y + r.h;",
     "tests": ["graphics_tests", "gui_tests", "formats_tests", "game_tests", "e2e_tests"]},
    {"id": "intersect-bottom", "area": "graphics", "file": "src/graphics/color.cpp",
     "find": "const int64_t bottom = std::min(int64_t(r.y) + r.h, int64_t(s.y) + s.h);",
     "replace": "const int64_t bottom = std::min(int64_t(r.y) + r.h, int64_t(s.y) + s.w);",
     "tests": ["graphics_tests", "gui_tests", "formats_tests", "game_tests", "e2e_tests"]},
    {"id": "sprite-trim-height", "area": "graphics", "file": "src/graphics/sprite.cpp",
     "find": "ch -= 2 * minY;",
     "replace": "ch -= 2 * minX;",
     "tests": ["graphics_tests", "gui_tests", "formats_tests", "game_tests", "e2e_tests"]},
    {"id": "poly-clip-bottom", "area": "graphics", "file": "src/graphics/poly.cpp",
     "find": "const int32_t bottom = std::min(std::max({p1.y, p2.y, p3.y, p4.y}), clip.y + clip.h - 1);",
     "replace": "const int32_t bottom = std::min(std::max({p1.y, p2.y, p3.y, p4.y}), clip.y + clip.h);",
     "tests": ["graphics_tests", "gui_tests", "formats_tests", "game_tests", "e2e_tests"]},
    {"id": "font-picture-advance", "area": "graphics", "file": "src/graphics/font.cpp",
     "find": "    pen += g.xadvance;\n    previous = c;",
     "replace": "    pen += g.width;\n    previous = c;",
     "tests": ["graphics_tests", "gui_tests", "formats_tests", "game_tests", "e2e_tests"]},
    {"id": "screen-stride-visible", "area": "screen", "file": "src/graphics/screen.cpp",
     "find": "const uint32_t stride = uint32_t(d->LogicalWidth()) * bpp;",
     "replace": "const uint32_t stride = uint32_t(d->Width()) * bpp;",
     "tests": ["graphics_tests", "gui_tests", "formats_tests", "game_tests", "e2e_tests"]},
    {"id": "screen-last-column", "area": "screen", "file": "src/graphics/screen.cpp",
     "find": "  const int32_t columns = (canvasBounds.w + 7) / 8;\n  const uint8_t* row",
     "replace": "  const int32_t columns = canvasBounds.w / 8;\n  const uint8_t* row",
     "tests": ["graphics_tests", "gui_tests", "formats_tests", "game_tests", "e2e_tests"]},
    {"id": "screen-keep-stale", "area": "screen", "file": "src/graphics/screen.cpp",
     "find": "cellFlags.fill(keep ? cfStale : 0);",
     "replace": "cellFlags.fill(0);",
     "tests": ["graphics_tests", "gui_tests", "formats_tests", "game_tests", "e2e_tests"]},
    {"id": "screen-clear-rows", "area": "screen", "file": "src/graphics/screen.cpp",
     "find": "  const int32_t rows = (canvasBounds.h + 7) / 8;\n  for (int32_t cy = 0; cy < rows; ++cy) {\n    uint8_t* row = &cellFlags[size_t(cy) * kCellColumns];\n    int32_t cells = 0;\n    for (int32_t cx = NextRun(cy, 0, cfLayered",
     "replace": "  const int32_t rows = canvasBounds.h / 8;\n  for (int32_t cy = 0; cy < rows; ++cy) {\n    uint8_t* row = &cellFlags[size_t(cy) * kCellColumns];\n    int32_t cells = 0;\n    for (int32_t cx = NextRun(cy, 0, cfLayered",
     "tests": ["graphics_tests", "gui_tests", "formats_tests", "game_tests", "e2e_tests"]},
    {"id": "gui-border-bottom", "area": "gui", "file": "src/gui/gui.cpp",
     "find": "r.h - b.top - b.bottom};",
     "replace": "r.h - b.top - b.top};",
     "tests": ["gui_tests", "game_tests", "e2e_tests"]},
    {"id": "gui-nested-position", "area": "gui", "file": "src/gui/gui.cpp",
     "find": "p = p + a->pos + a->ClientRect().topLeft();",
     "replace": "p = p + a->pos;",
     "tests": ["gui_tests", "game_tests", "e2e_tests"]},
    {"id": "gui-clip-row", "area": "gui", "file": "src/gui/gui.cpp",
     "find": "cv.clip = tRect{absolute.x + client.x, absolute.y + client.y, client.w, client.h};",
     "replace": "cv.clip = tRect{absolute.x + client.x, absolute.y + client.x, client.w, client.h};",
     "tests": ["gui_tests", "game_tests", "e2e_tests"]},
    {"id": "gui-caption-middle", "area": "gui", "file": "src/gui/gui.cpp",
     "find": "y = client.y + (client.h - text.h) / 2 - 1;",
     "replace": "y = client.y + (client.h - text.h) / 2 + 1;",
     "tests": ["gui_tests", "game_tests", "e2e_tests"]},
    {"id": "sand-sink-threshold", "area": "terrain", "file": "src/game/terrain.cpp",
     "find": "const bool sinks = r2 <= kSandSinkChance;",
     "replace": "const bool sinks = r2 < kSandSinkChance;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "sand-slide-threshold", "area": "terrain", "file": "src/game/terrain.cpp",
     "find": "const int32_t d = r1 > kSandSlideRight ? 1 : -1;",
     "replace": "const int32_t d = r1 >= kSandSlideRight ? 1 : -1;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "slag-fall-chance", "area": "terrain", "file": "src/game/terrain.cpp",
     "find": "constexpr uint8_t kSlagFallOnly = 128;",
     "replace": "constexpr uint8_t kSlagFallOnly = 127;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "burn-table-side", "area": "terrain", "file": "src/game/terrain.cpp",
     "find": "{-1, 0, 1}, {1, 0, 1}};",
     "replace": "{-1, 0, 1}, {1, 0, 2}};",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "sand-softness", "area": "terrain", "file": "src/game/terrain.cpp",
     "find": "{mtSand, 6, 255, 229, 153},",
     "replace": "{mtSand, 5, 255, 229, 153},",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "soft-colour", "area": "terrain", "file": "src/game/terrain.cpp",
     "find": "{mtSoft, 32, 13, 128, 93},",
     "replace": "{mtSoft, 32, 13, 128, 39},",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "surface-normal-sign", "area": "terrain", "file": "src/game/terrain.cpp",
     "find": "float k = -1.0f / float((2 * r + 1) * (2 * r + 1));",
     "replace": "float k = 1.0f / float((2 * r + 1) * (2 * r + 1));",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "smoke-mask", "area": "terrain", "file": "src/game/terrain.cpp",
     "find": "constexpr uint8_t kSmokeMask = 7;",
     "replace": "constexpr uint8_t kSmokeMask = 3;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "large-dirt-reload", "area": "weapons", "file": "src/game/weapon.cpp",
     "find": "{\"Large Dirt\", 185, 500, wkDirt, mtSand, 2.5f},",
     "replace": "{\"Large Dirt\", 185, 500, wkDirt, mtSand, 1.5f},",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "lava-bomb-material", "area": "weapons", "file": "src/game/weapon.cpp",
     "find": "{\"Lava Bomb\", 178, 100, wkDirt, mtLava, 1.0f},",
     "replace": "{\"Lava Bomb\", 178, 100, wkDirt, mtSand, 1.0f},",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "plasma-ceiling-bounce", "area": "weapons", "file": "src/game/weapon.cpp",
     "find": "if (position.y + velocity.y * dt < 0) velocity.y = -velocity.y;",
     "replace": "if (position.y + velocity.y * dt < 0) velocity.x = -velocity.x;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "nuke-area-damage", "area": "weapons", "file": "src/game/weapon.cpp",
     "find": "AreaDamage(X, Y, R, P / 2, owner);",
     "replace": "AreaDamage(X, Y, R, P, owner);",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "fuse-thrust", "area": "weapons", "file": "src/game/weapon.cpp",
     "find": "velocity += n * (300 * dt);",
     "replace": "velocity += n * (30 * dt);",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "shot-speed", "area": "weapons", "file": "src/game/tank.cpp",
     "find": "const float speed = w.kind == wkPlasma ? 200.0f : 20 * power;",
     "replace": "const float speed = w.kind == wkPlasma ? 200.0f : 10 * power;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "heavy-tank-hit-points", "area": "weapons", "file": "src/game/tank.cpp",
     "find": "{\"Heavy Tank\", CT_HEAVY, mbGround, 700, 10,",
     "replace": "{\"Heavy Tank\", CT_HEAVY, mbGround, 600, 10,",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "heli-right-wall", "area": "weapons", "file": "src/game/tank.cpp",
     "find": "if (position.x > 240) velocity.x -= (position.x - 240) * 130 * dt;",
     "replace": "if (position.x > 240) velocity.x += (position.x - 240) * 130 * dt;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "down-key", "area": "controllers", "file": "src/game/controller.cpp",
     "find": "if (held(acDown)) steerY = -100;",
     "replace": "if (held(acDown)) steerY = 100;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "weapon-step-back", "area": "controllers", "file": "src/game/controller.cpp",
     "find": "tank->weaponIndex = ((tank->weaponIndex + step) % count + count) % count;",
     "replace": "tank->weaponIndex = (tank->weaponIndex + step) % count;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "ai-own-team", "area": "controllers", "file": "src/game/controller.cpp",
     "find": "target = RandomLiveTank(tank->team == 0 ? 1 : 0);",
     "replace": "target = RandomLiveTank(tank->team);",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "next-tank-team", "area": "controllers", "file": "src/game/controller.cpp",
     "find": "if (t->IsAlive() && t->team == team) {",
     "replace": "if (t->IsAlive() && t->team != team) {",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "ballistic-height", "area": "controllers", "file": "src/game/controller.cpp",
     "find": "const float q = dx * dx - 4 * A * (A - dy);",
     "replace": "const float q = dx * dx - 4 * A * (A + dy);",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "replay-clock", "area": "replays", "file": "src/game/replay.cpp",
     "find": "frame.clock = fixedDt_ == 0 ? r.f64() : double(f) * fixedDt_;",
     "replace": "frame.clock = fixedDt_ == 0 ? r.f64() : double(f + 1) * fixedDt_;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "replay-hash-frame", "area": "replays", "file": "src/game/replay.cpp",
     "find": "current_.hasHash = (frame + 1) % replay_.hashInterval == 0;",
     "replace": "current_.hasHash = frame % replay_.hashInterval == 0;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "replay-u32", "area": "replays", "file": "src/game/replay.cpp",
     "find": "return lo | u16() << 16;",
     "replace": "return lo | u16() << 8;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "score-order", "area": "overlay", "file": "src/game/match.cpp",
     "find": "int(wins_[1]), int(wins_[0]), sideName(0, players_));",
     "replace": "int(wins_[0]), int(wins_[1]), sideName(0, players_));",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "driven-arrow", "area": "overlay", "file": "src/game/overlay.cpp",
     "find": "if (t != driven[k]) continue;",
     "replace": "if (t == driven[k]) continue;",
     "tests": ["game_tests", "e2e_tests"]},
    {"id": "winner-team", "area": "overlay", "file": "src/game/overlay.cpp",
     "find": "winner = live0 > 0 && live1 == 0 ? 0 : live1 > 0 && live0 == 0 ? 1 : -1;",
     "replace": "winner = live0 > 0 && live1 == 0 ? 1 : live1 > 0 && live0 == 0 ? 0 : -1;",
     "tests": ["game_tests", "e2e_tests"]},
]


def run(command, cwd, log=None, env=None):
    with open(log, "w") if log else open(os.devnull, "w") as out:
        return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, env=env).returncode


def copy_tree(work):
    """Brings the tracked files of this checkout (with their changes) into work/src."""
    src = os.path.join(work, "src")
    files = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=ROOT,
                           capture_output=True, check=True).stdout.decode().split("\0")
    for name in files:
        if not name:
            continue
        origin = os.path.join(ROOT, name)
        target = os.path.join(src, name)
        if not os.path.isfile(origin):
            continue
        if os.path.exists(target):
            with open(origin, "rb") as a, open(target, "rb") as b:
                if a.read() == b.read():
                    continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        # A fresh time stamp, so that the incremental build sees the change whatever the
        # original's time.
        shutil.copyfile(origin, target)
        shutil.copymode(origin, target)
    return src


def testdata_env():
    env = dict(os.environ)
    if not env.get("DUSTUP_TESTDATA"):
        beside = os.path.join(os.path.dirname(ROOT), "shared", "testdata")
        if os.path.isdir(beside):
            env["DUSTUP_TESTDATA"] = beside
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    return env


def configure(src, build, sanitize, env):
    command = ["cmake", "-S", src, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
               "-DDUSTUP_SANITIZE=" + ("ON" if sanitize else "OFF"), "-DDUSTUP_WERROR=OFF"]
    if env.get("DUSTUP_TESTDATA"):
        command.append("-DDUSTUP_TESTDATA=" + env["DUSTUP_TESTDATA"])
    return run(command, src, os.path.join(build, "..", "configure.log"), env) == 0


def build_tree(build, jobs, log, env):
    return run(["cmake", "--build", build, "-j", str(jobs)], build, log, env) == 0


def failed_tests(build, jobs, labels, log, env):
    """Runs CTest; returns the names of the tests that failed ([] when all passed)."""
    command = ["ctest", "-j", str(jobs), "--timeout", "300"]
    if labels:
        command += ["-L", "^(" + "|".join(labels) + ")$"]
    run(command, build, log, env)
    failed = []
    with open(log) as f:
        for line in f:
            # "	372 - Suite.Name (Failed)"; a skipped test ("(Skipped)", listed among the tests
            # that did not run) has not failed.
            line = line.strip()
            if " - " in line and line.endswith(")") and not line.endswith("(Skipped)") and \
                    line.split(" - ")[0].isdigit():
                failed.append(line.split(" - ", 1)[1].rsplit(" (", 1)[0])
    return failed


def apply(src, fault):
    path = os.path.join(src, fault["file"])
    with open(path) as f:
        text = f.read()
    count = text.count(fault["find"])
    if count != 1:
        return None, "the text occurs %d times in %s" % (count, fault["file"])
    with open(path, "w") as f:
        f.write(text.replace(fault["find"], fault["replace"]))
    return text, ""


def restore(src, fault, text):
    with open(os.path.join(src, fault["file"]), "w") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--work", default=os.path.join("/tmp", "dustup_plants_" + os.path.basename(ROOT)))
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--only", nargs="*", default=[])
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--whole-suite", action="store_true", help="run every test for every fault")
    parser.add_argument("--sanitize", action="store_true", help="build the copy with the sanitizers, as ./test does")
    parser.add_argument("--build-only", action="store_true", help="copy and build, plant nothing")
    args = parser.parse_args()

    faults = [f for f in FAULTS if not args.only or f["id"] in args.only]
    if args.list:
        for f in faults:
            print("%-22s %-12s %s" % (f["id"], f["area"], f["file"]))
        return 0
    unknown = set(args.only) - {f["id"] for f in FAULTS}
    if unknown:
        print("no such fault: " + ", ".join(sorted(unknown)), file=sys.stderr)
        return 2

    env = testdata_env()
    os.makedirs(args.work, exist_ok=True)
    src = copy_tree(args.work)
    build = os.path.join(args.work, "build")
    logs = os.path.join(args.work, "logs")
    os.makedirs(logs, exist_ok=True)
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        os.makedirs(build, exist_ok=True)
        if not configure(src, build, args.sanitize, env):
            print("configuring the copy failed: see " + os.path.join(args.work, "configure.log"))
            return 1
    print("building the copy in %s ..." % build, flush=True)
    if not build_tree(build, args.jobs, os.path.join(logs, "build.log"), env):
        print("the unchanged copy does not build: see " + os.path.join(logs, "build.log"))
        return 1
    if args.build_only:
        return 0
    if failed_tests(build, args.jobs, [], os.path.join(logs, "clean.log"), env):
        print("the unchanged copy fails tests: see " + os.path.join(logs, "clean.log"))
        return 1

    rows = []
    for f in faults:
        started = time.time()
        text, problem = apply(src, f)
        if text is None:
            rows.append((f, "not planted", problem))
            continue
        try:
            build_log = os.path.join(logs, f["id"] + ".build.log")
            if not build_tree(build, args.jobs, build_log, env):
                # The build runs the game's own tools (mkres makes res/ with the decoders): a
                # fault that stops them is caught; one that does not compile is no plant.
                with open(build_log, errors="replace") as log:
                    compiled = " error: " not in log.read()
                if compiled:
                    result, detail = "caught", "a tool the build runs failed (logs/%s.build.log)" % f["id"]
                else:
                    result, detail = "not built", "see logs/%s.build.log" % f["id"]
            else:
                labels = [] if args.whole_suite else f["tests"]
                failed = failed_tests(build, args.jobs, labels, os.path.join(logs, f["id"] + ".log"), env)
                result = "caught" if failed else "survived"
                detail = ", ".join(failed[:3]) + (" and %d more" % (len(failed) - 3) if len(failed) > 3 else "")
        finally:
            restore(src, f, text)
        rows.append((f, result, detail))
        print("%-22s %-9s %4.0fs %s" % (f["id"], result, time.time() - started, detail), flush=True)
    build_tree(build, args.jobs, os.path.join(logs, "restore.log"), env)

    print()
    print("| fault | area | file | change | result | first failing tests |")
    print("|---|---|---|---|---|---|")
    for f, result, detail in rows:
        change = "`%s` -> `%s`" % (" ".join(f["find"].split()), " ".join(f["replace"].split()))
        print("| %s | %s | %s | %s | %s | %s |" % (f["id"], f["area"], f["file"], change.replace("|", "\\|"), result,
                                                    detail.replace("|", "\\|")))
    caught = sum(1 for _, r, _ in rows if r == "caught")
    survived = [f["id"] for f, r, _ in rows if r == "survived"]
    other = [f["id"] for f, r, _ in rows if r not in ("caught", "survived")]
    print()
    print("caught %d / survived %d of %d planted faults" % (caught, len(survived), caught + len(survived)))
    if survived:
        print("survived: " + " ".join(survived))
    if other:
        print("not planted or not built: " + " ".join(other))
    return 0 if not survived and not other else 1


if __name__ == "__main__":
    sys.exit(main())
