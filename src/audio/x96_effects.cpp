// The X96 player's effects: a cell applied on its row (note, instrument, volume column, the
// row's effect), and the effects that run on every later tick of the row.
#include <algorithm>

#include "audio/x96_play.h"

namespace dustup {

namespace {

// The high nibble wins: when it is set the value goes up by it, and the low nibble counts only
// when the high one is zero. So 0x35 adds 3, and 0x00 changes nothing. The same routine slides
// channel and global volume with a top of 64 and panning with a top of 255.
void slideVolume(int32_t& volume, uint8_t mem, int32_t top) {
  if (mem >> 4) {
    volume = std::min(top, volume + (mem >> 4));
  } else {
    volume = std::max(0, volume - (mem & 15));
  }
}

// Moves the period toward the target without passing it. A channel that never had a target
// (no note given with a portamento yet) stays where it is.
void tonePortamento(tX96Channel& c) {
  if (c.targetPeriod <= 0) return;
  // A semitone is 64 period units (x96NotePeriod), so a speed of 16 moves the pitch one semitone
  // per tick. The min and max below make the slide land exactly on the target.
  const double s = 4.0 * c.tonePortaSpeed;
  if (c.period < c.targetPeriod) {
    c.period = std::min(c.period + s, c.targetPeriod);
  } else if (c.period > c.targetPeriod) {
    c.period = std::max(c.period - s, c.targetPeriod);
  }
}

// Changes 0 and 8 leave the volume alone. The steps may overshoot, and the clamp at the end brings
// them back: change 14 turns 50 into 75, which becomes 64.
void multiRetriggerVolume(int32_t& volume, int32_t change) {
  switch (change) {
    case 1: volume -= 1; break;
    case 2: volume -= 2; break;
    case 3: volume -= 4; break;
    case 4: volume -= 8; break;
    case 5: volume -= 16; break;
    case 6: volume = volume * 2 / 3; break;
    case 7: volume = volume / 2; break;
    case 9: volume += 1; break;
    case 10: volume += 2; break;
    case 11: volume += 4; break;
    case 12: volume += 8; break;
    case 13: volume += 16; break;
    case 14: volume = volume * 3 / 2; break;
    case 15: volume = volume * 2; break;
    default: break;
  }
  volume = std::clamp(volume, 0, 64);
}

}  // namespace

// Starts a note from the beginning of its sample. A note that the map gives no sample falls back
// to the instrument's first one; with no sample at all the channel goes silent. Volume and panning
// are left as they are, because applyCell loads them only when the cell names an instrument.
void tX96Player::trigger(tX96Channel& c, int32_t note) {
  const tX96Sample* s = nullptr;
  if (c.instrument && !c.instrument->samples.empty()) {
    s = sampleForNote(*c.instrument, note - 1);
    if (!s) s = c.instrument->samples[0].get();
  }
  if (!s) {
    c.active = false;
    c.sample = nullptr;
    return;
  }
  // This must come before the sample and position are replaced, since the tail takes its value
  // from the old sample at the old position.
  if (c.active && c.sample) startTail(c);
  c.sample = s;
  // Tells updateChannel to start at the new note's own gains instead of ramping from those of the
  // old one.
  c.newNote = true;
  c.period = x96NotePeriod(note, *s);
  c.position = 0;
  c.active = s->length > 0;
  c.released = false;
  c.fadeoutVolume = 65536;
  c.volumeEnvelopePos = 0;
  c.panningEnvelopePos = 0;
  c.autoVibratoPos = 0;
  c.autoVibratoCounter = 0;
}

// With a volume envelope the sound goes on after the release, through the envelope's remaining
// points and the fadeout. Without one there is nothing to end it, so it stops here.
void tX96Player::keyOff(tX96Channel& c) {
  c.released = true;
  if (!c.instrument || !c.instrument->volumeEnvelope.enabled) c.active = false;
}

// Retrigger effects: the sample starts again from 0, its old sound fading out.
void tX96Player::restartSample(tX96Channel& c) {
  // Unlike trigger, this keeps the pitch, volume and envelope positions; only the sample position
  // goes back.
  if (!c.sample || c.sample->length <= 0) return;
  if (c.active) startTail(c);
  c.position = 0;
  c.active = true;
}

// Runs at tick 0 from processRow, or later from tickEffects for a delayed note. The order decides
// who wins: instrument defaults come first, then the volume column, then the row's effect, so a
// Cxx overrides both of the others.
void tX96Player::applyCell(tX96Channel& c) {
  const tX96Cell cell = c.cell;
  const bool tonePorta = cell.effect == fxTonePorta || cell.effect == fxTonePortaVolumeSlide || (cell.volume >> 4) == vcTonePorta;
  if (cell.instrument != 0) {
    // Instrument numbers are 1-based. One beyond the list leaves the channel without an
    // instrument, and the next triggered note then silences it.
    c.instrument = cell.instrument <= song->instruments.size() ? song->instruments[cell.instrument - 1u].get() : nullptr;
  }
  if (cell.note == kX96KeyOff) {
    keyOff(c);
  } else if (cell.note != 0) {
    // A portamento needs a sounding note to slide from. On a silent channel the note is triggered
    // as usual.
    if (c.active && tonePorta) {
      c.targetPeriod = x96NotePeriod(cell.note, *c.sample);
    } else {
      trigger(c, cell.note);
    }
    // This has to follow trigger, which sets the position to 0. Parameter 2 starts at sample 512,
    // parameter 0 repeats the last offset, and an offset at or past the sample's end leaves the
    // note silent.
    if (cell.effect == fxSampleOffset) {
      if (cell.parameter != 0) c.sampleOffsetMem = cell.parameter;
      if (c.sample) {
        const int32_t pos = int32_t(c.sampleOffsetMem) * 256;
        if (pos >= c.sample->length) {
          c.active = false;
        } else {
          c.position = int64_t(pos) << 32;
        }
      }
    }
  }
  // An instrument number without a note also gets here: it restores the sample's volume and
  // panning and restarts the envelopes while the sample plays on. A key off is excluded, as it
  // would otherwise be undone at once.
  if (cell.instrument != 0 && cell.note != kX96KeyOff && c.sample) {
    c.volume = c.sample->volume;
    c.panning = c.sample->panning;
    c.volumeEnvelopePos = 0;
    c.panningEnvelopePos = 0;
    c.fadeoutVolume = 65536;
    c.released = false;
  }
  const uint8_t v = cell.volume;
  const int32_t x = v & 15;
  if (v >= kX96VolumeSet && v <= kX96VolumeSetLast) {
    c.volume = v - kX96VolumeSet;
  } else {
    switch (v >> 4) {
      case vcFineDown: c.volume = std::max(0, c.volume - x); break;
      case vcFineUp: c.volume = std::min(64, c.volume + x); break;
      case vcVibratoSpeed: if (x) c.vibratoSpeed = uint8_t(x); break;
      case vcVibrato: if (x) c.vibratoDepth = uint8_t(x); break;
      // The factor 17 spreads 0..15 over the full 0..255.
      case vcPanning: c.panning = x * 17; break;
      case vcTonePorta: if (x) c.tonePortaSpeed = uint8_t(x * 16); break;
      default: break;
    }
  }
  rowEffect(c);
}

// Does the part of an effect that happens once, and stores parameters for tickEffects to use on
// later ticks. For effects with a memory, a zero parameter keeps the earlier value.
void tX96Player::rowEffect(tX96Channel& c) {
  const uint8_t p = c.cell.parameter;
  const int32_t hi = p >> 4, lo = p & 15;
  auto remember = [p](uint8_t& mem) {
    if (p) mem = p;
  };
  switch (c.cell.effect) {
    case fxArpeggio: remember(c.arpeggioMem); break;
    case fxPortaUp: remember(c.portaUpMem); break;
    case fxPortaDown: remember(c.portaDownMem); break;
    case fxTonePorta: remember(c.tonePortaSpeed); break;
    case fxVibrato:
      if (hi) c.vibratoSpeed = uint8_t(hi);
      if (lo) c.vibratoDepth = uint8_t(lo);
      break;
    case fxTonePortaVolumeSlide:
    case fxVibratoVolumeSlide:
    case fxVolumeSlide: remember(c.volumeSlideMem); break;
    case fxTremolo:
      if (hi) c.tremoloSpeed = uint8_t(hi);
      if (lo) c.tremoloDepth = uint8_t(lo);
      break;
    case fxPanning: c.panning = p; break;
    case fxPositionJump:
      // Only noted here; advance makes the jump after the row's last tick. Channels run from left
      // to right, so B05 followed by D12 leads to order 5, row 12, while D12 followed by B05 leads
      // to order 5, row 0.
      jumpOrder = p;
      breakRow = 0;
      break;
    case fxVolume: c.volume = std::min<int32_t>(p, 64); break;
    case fxPatternBreak:
      if (jumpOrder < 0) jumpOrder = order + 1;
      // The nibbles are decimal digits: 0x32 means row 32. A row beyond the next pattern's end
      // becomes row 0 in advance.
      breakRow = hi * 10 + lo;
      break;
    case fxExtended:
      switch (hi) {
        case xeFinePortaUp:
          if (lo) c.finePortaUpMem = uint8_t(lo);
          c.period = std::max(1.0, c.period - 4 * c.finePortaUpMem);
          break;
        case xeFinePortaDown:
          if (lo) c.finePortaDownMem = uint8_t(lo);
          c.period += 4 * c.finePortaDownMem;
          break;
        case xePatternLoop:
          if (lo == 0) {
            c.loopRow = row;
          } else {
            // With E62 the counter goes to 2 and jumps, then to 1 and jumps, then to 0 and lets
            // the song go on, so the section is heard three times. The loopBack flag makes advance
            // forget the repeated rows, which would otherwise count as the song's end.
            if (c.loopCounter == 0) {
              c.loopCounter = lo;
            } else {
              c.loopCounter--;
            }
            if (c.loopCounter != 0) {
              jumpOrder = order;
              breakRow = c.loopRow;
              loopBack = true;
            }
          }
          break;
        case xeRetrigger: c.retriggerCounter = 0; break;
        case xeFineVolumeUp:
          if (lo) c.fineVolumeUpMem = uint8_t(lo);
          c.volume = std::min(64, c.volume + c.fineVolumeUpMem);
          break;
        case xeFineVolumeDown:
          if (lo) c.fineVolumeDownMem = uint8_t(lo);
          c.volume = std::max(0, c.volume - c.fineVolumeDownMem);
          break;
        case xeNoteCut:
          if (lo == 0) {
            c.volume = 0;
          } else {
            c.noteCutTick = lo;
          }
          break;
        // At speed 6, EE2 gives a row of 18 ticks. The cells are not applied again, but
        // tickEffects runs on all the extra ticks.
        case xePatternDelay: rowTicks = (lo + 1) * speed; break;
        default: break;
      }
      break;
    case fxSpeed:
      if (p >= 1 && p <= 31) {
        speed = p;
        // The row's length was set before its cells were applied, so it is changed here too, to
        // make the new speed count from this row on.
        rowTicks = p;
      } else if (p >= 32) {
        tempo = p;
      }
      break;
    case fxGlobalVolume: globalVolume = std::min<int32_t>(p, 64); break;
    case fxGlobalVolumeSlide: remember(c.globalVolumeSlideMem); break;
    case fxKeyOff:
      if (p == 0) keyOff(c);
      break;
    case fxEnvelopePosition:
      if (c.instrument) {
        c.volumeEnvelopePos = p;
        c.panningEnvelopePos = p;
      }
      break;
    case fxPanningSlide: remember(c.panningSlideMem); break;
    case fxMultiRetrigger:
      remember(c.multiRetriggerMem);
      c.retriggerCounter = 0;
      break;
    case fxTremor:
      remember(c.tremorMem);
      c.tremorOn = true;
      c.tremorCounter = 0;
      break;
    case fxExtraFinePorta:
      if (hi == xfUp) {
        if (lo) c.extraFinePortaUpMem = uint8_t(lo);
        c.period = std::max(1.0, c.period - c.extraFinePortaUpMem);
      } else if (hi == xfDown) {
        if (lo) c.extraFinePortaDownMem = uint8_t(lo);
        c.period += c.extraFinePortaDownMem;
      }
      break;
    default: break;
  }
}

void tX96Player::tickEffects(tX96Channel& c) {
  // Comes first, so that this tick's effects already act on the delayed note. A delay as long as
  // the row or longer never comes due, because the tick stays below rowTicks.
  if (c.noteDelayTick == tick) applyCell(c);
  if (c.noteCutTick == tick) c.volume = 0;
  const uint8_t v = c.cell.volume;
  const int32_t x = v & 15;
  switch (v >> 4) {
    case vcSlideDown: c.volume = std::max(0, c.volume - x); break;
    case vcSlideUp: c.volume = std::min(64, c.volume + x); break;
    case vcVibrato: c.vibratoPos = (c.vibratoPos + c.vibratoSpeed) & 63; break;
    case vcPanningSlideLeft: c.panning = std::max(0, c.panning - x); break;
    case vcPanningSlideRight: c.panning = std::min(255, c.panning + x); break;
    case vcTonePorta: tonePortamento(c); break;
    default: break;
  }
  const uint8_t p = c.cell.parameter;
  switch (c.cell.effect) {
    case fxPortaUp: c.period = std::max(1.0, c.period - 4.0 * c.portaUpMem); break;
    case fxPortaDown: c.period += 4.0 * c.portaDownMem; break;
    case fxTonePorta: tonePortamento(c); break;
    case fxVibrato: c.vibratoPos = (c.vibratoPos + c.vibratoSpeed) & 63; break;
    case fxTonePortaVolumeSlide:
      tonePortamento(c);
      slideVolume(c.volume, c.volumeSlideMem, 64);
      break;
    case fxVibratoVolumeSlide:
      c.vibratoPos = (c.vibratoPos + c.vibratoSpeed) & 63;
      slideVolume(c.volume, c.volumeSlideMem, 64);
      break;
    case fxTremolo: c.tremoloPos = (c.tremoloPos + c.tremoloSpeed) & 63; break;
    case fxVolumeSlide: slideVolume(c.volume, c.volumeSlideMem, 64); break;
    case fxExtended:
      if ((p >> 4) == xeRetrigger && (p & 15) != 0 && ++c.retriggerCounter >= (p & 15)) {
        c.retriggerCounter = 0;
        restartSample(c);
      }
      break;
    // The global volume is shared, so each channel with this effect moves it once per tick.
    case fxGlobalVolumeSlide: slideVolume(globalVolume, c.globalVolumeSlideMem, 64); break;
    case fxKeyOff:
      if (tick == p) keyOff(c);
      break;
    case fxPanningSlide: slideVolume(c.panning, c.panningSlideMem, 255); break;
    case fxMultiRetrigger: {
      const int32_t every = c.multiRetriggerMem & 15;
      if (every != 0 && ++c.retriggerCounter >= every) {
        c.retriggerCounter = 0;
        restartSample(c);
        multiRetriggerVolume(c.volume, c.multiRetriggerMem >> 4);
      }
      break;
    }
    case fxTremor:
      c.tremorCounter++;
      // With 0x21 the sound is on for ticks 0 to 2 and off for ticks 3 and 4. The counter restarts
      // at each switch, and updateChannel, which runs afterwards, mutes the channel while tremorOn
      // is false.
      if (c.tremorOn && c.tremorCounter > (c.tremorMem >> 4)) {
        c.tremorOn = false;
        c.tremorCounter = 0;
      } else if (!c.tremorOn && c.tremorCounter > (c.tremorMem & 15)) {
        c.tremorOn = true;
        c.tremorCounter = 0;
      }
      break;
    default: break;
  }
}

}  // namespace dustup
