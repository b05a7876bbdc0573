/*
 * Renders pictures of the generated assets for checking by eye, and a WAV of each music track for
 * checking by ear. writePreviews drives it: one helper per subject returns a tImage, which goes
 * out as a PNG. Most helpers draw straight from the assets in memory, but the font picture loads
 * the written font files back through the engine, so the resource folder must be filled before the
 * call. The particle stamps are likewise built and drawn by the engine's own template code.
 */
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <stdexcept>
#include <cstdio>
#include <iterator>
#include <memory>

#include "assets.h"
#include "audio/sound.h"
#include "audio/wave.h"
#include "foundation/stream.h"
#include "graphics/font.h"
#include "graphics/graph32.h"
#include "graphics/graph8.h"
#include "graphics/template.h"
#include "blob.h"
#include "page_convert.h"
#include "platform/files.h"
#include "png_writer.h"
#include "scene.h"
#include "sprites.h"
#include "synth.h"

namespace dustup::mkres {

namespace {

std::string intText(int v) { return std::to_string(v); }

// Text with a one-pixel dark shadow so it reads on anything.
void label(tImage& img, int x, int y, const std::string& text, tRGBA colour, int scale = 1) {
  // The shadow goes down first; drawn second, it would cover parts of the text.
  drawText(img, x + scale, y + scale, text, rgba(10, 8, 16), scale);
  drawText(img, x, y, text, colour, scale);
}

tImage skyBackdrop(int w, int h) {
  tImage bg(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bg.put(x, y, mix(rgba(45, 25, 41), rgba(206, 131, 99), float(y) / float(h)));
  return bg;
}

// The sheet at 4x over the game's sky, with the cell grid and the number of every cell
// that holds art.
tImage sheetPreview(const tImage& sheet) {
  constexpr int kScale = 4;
  tImage out = skyBackdrop(sheet.width * kScale, sheet.height * kScale);
  out.paste(sheet.scaled(kScale), 0, 0);
  // One index walks both the horizontal and the vertical lines, which suits a square sheet.
  for (int i = 0; i < out.width; ++i)
    for (int c = 0; c <= 16; ++c) {
      int at = std::min(c * kCell * kScale, out.width - 1);
      out.blend(i, at, rgba(255, 255, 255, 60));
      out.blend(at, i, rgba(255, 255, 255, 60));
    }
  for (int frame = 0; frame < 256; ++frame) {
    // Frames are numbered row by row, sixteen to a row: frame 163 is column 3 of row 10.
    int cx = (frame % 16) * kCell, cy = (frame / 16) * kCell;
    bool used = false;
    for (int y = 0; y < kCell && !used; ++y)
      for (int x = 0; x < kCell && !used; ++x) used = alphaOf(sheet.at(cx + x, cy + y)) != 0;
    // Cells from the HUD strip's row downwards get no number; the strip has a single label of its
    // own.
    if (used && cy < kHudY) label(out, cx * kScale + 2, cy * kScale + 2, intText(frame), rgba(255, 255, 160));
  }
  label(out, kHudX * kScale + 2, (kHudY + kHudHeight) * kScale + 2, "HUD strip", rgba(255, 255, 160));
  return out;
}

// The two player panels as the game composes them: strip, weapon icon at (9, 9), name at
// (20, 5) in white.
tImage hudPreview(const tImage& sheet) {
  struct tPanel {
    int icon;
    const char* name;
  };
  static const tPanel kPanels[] = {{160, "Tracer"},     {161, "Blast"},      {162, "Mega Blast"},
                                   {163, "Micro Nuke"}, {167, "Mini Nuke"},  {168, "Small Dirt"},
                                   {169, "Large Dirt"}, {162, "Lava Bomb"},  {173, "Plasma"},
                                   {172, "Pulse Laser"}};
  // Two panels to a row, rounded up so that an odd last panel still gets a row: ten panels give 11
  // / 2 = 5.
  const int rows = int(std::size(kPanels) + 1) / 2;
  tImage out = skyBackdrop(2 * kHudWidth + 12, rows * (kHudHeight + 4) + 4);
  for (size_t i = 0; i < std::size(kPanels); ++i) {
    int ox = 4 + int(i % 2) * (kHudWidth + 4), oy = 4 + int(i / 2) * (kHudHeight + 4);
    // Pasted without overlay, the strip replaces the backdrop even where it is transparent. The
    // icon after it uses overlay, so the strip shows around it.
    out.paste(sheet.crop(kHudX, kHudY, kHudWidth, kHudHeight), ox, oy, false);
    int f = kPanels[i].icon;
    // paste takes a top-left corner, so half a cell is subtracted to centre the icon on (9, 9).
    out.paste(sheet.crop((f % 16) * kCell, (f / 16) * kCell, kCell, kCell), ox + 9 - kCell / 2, oy + 9 - kCell / 2);
    drawText(out, ox + 20, oy + 5, kPanels[i].name, rgba(255, 255, 255));
  }
  return out.scaled(3);
}

// Both font files as the game loads and draws them, markup included.
tImage fontPreview(const std::string& resDir) {
  std::unique_ptr<tFont> grid = LoadGridFont(resDir + "/netfont2.p96");
  std::unique_ptr<tFont> fnt = LoadFont(resDir + "/font", false);
  tPage page(340, 136);
  page.Fill(tColor{64, 44, 40, 255});
  tView view = MakeView(page, dmBlend);
  static const char* const kLines[] = {
      "The quick brown fox jumps over the lazy dog.",
      "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG!",
      "0123456789 +-*/=\\<\\>()[]{} @#$%&? ,.;:'\"`^~_|",
      "Tracer  Blast  Mega Blast  Micro Nuke  Mini Nuke",
      "Small Dirt  Large Dirt  Lava Bomb  Plasma  Pulse Laser",
      "<shadow><rgb(255,200,60)>Press any key to start</rgb></shadow>   <bold>0.4a (16/03/1996)</bold>",
  };
  const tColor white{255, 255, 255, 255}, gold{120, 220, 255, 255};
  RenderText(grid.get(), view, 4, 4, "netfont2.p96 (grid font, the game's font):", gold);
  int y = 14;
  for (const char* line : kLines) {
    RenderText(grid.get(), view, 4, y, line, white);
    y += 8;
  }
  // The first block leaves y at 14 + 6 * 8 = 62, so this heading sits at 68 and the second block
  // runs from 78 to 118, inside the page's 136 rows. More lines need a taller page.
  RenderText(fnt.get(), view, 4, y + 6, "font.fnt + font.p96 (descriptor font, the default):", gold);
  y += 16;
  for (const char* line : kLines) {
    RenderText(fnt.get(), view, 4, y, line, white);
    y += 8;
  }
  return fromPage(page).scaled(3);
}

// The sixteen particle stamps the engine resamples from the template source, and a few of
// them stamped in blend mode on the sky as particles are.
tImage templatePreview(const std::vector<uint8_t>& blob) {
  tTemplate t;
  t.source = std::make_unique<tPage8>(kBlobSize, kBlobSize, 0);
  for (int y = 0; y < kBlobSize; ++y)
    for (int x = 0; x < kBlobSize; ++x) t.source->PutPixel(x, y, blob[size_t(y) * kBlobSize + size_t(x)]);
  // The stamps are resampled from the source page, so it must be filled completely before this.
  BuildShapes(t);
  constexpr int kScale = 4, kBox = 34;
  // Two rows of eight boxes, 34 stamp pixels wide and high, with a 40-row strip of sky below, all
  // at 4x: 1088 by 432.
  tImage out(16 * kBox * kScale / 2, 2 * kBox * kScale + 40 * kScale, rgba(18, 20, 30));
  for (int i = 0; i < tTemplate::kShapes; ++i) {
    const tPage8& s = *t.shapes[size_t(i)];
    // Stamp i is 2i + 1 pixels square, so the sizes run 1, 3, 5 and so on; the sixteenth is 31 and
    // still fits its box of 34.
    int n = 2 * i + 1;
    int ox = (i % 8) * kBox * kScale + (kBox - n) / 2 * kScale, oy = (i / 8) * kBox * kScale + (kBox - n) / 2 * kScale;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        int v = s.GetPixel(x, y);
        out.fillRect(ox + x * kScale, oy + y * kScale, kScale, kScale, rgba(v, v, v));
      }
  }
  tPage sky(out.width / kScale, 40);
  for (int y = 0; y < sky.height; ++y)
    for (int x = 0; x < sky.width; ++x) sky.pixels[size_t(y) * sky.width + size_t(x)] = tColor{64, 44, 40, 255};
  tNoise n(7);
  static const tColor kParticles[] = {{255, 126, 54, 255}, {60, 200, 255, 255}, {90, 130, 200, 255}, {40, 60, 240, 255}};
  for (int k = 0; k < 90; ++k) {
    tRect changed;
    // Positions span the full width but only rows 6 to 33 of the strip's 40.
    int x = int(n.next() % uint32_t(sky.width)), y = 6 + int(n.next() % 28u);
    DrawTemplate(t, sky, x, y, uint16_t(n.next() % 8u), kParticles[k % 4], tmBlend, changed);
  }
  out.paste(fromPage(sky).scaled(kScale), 0, 2 * kBox * kScale, false);
  return out;
}

tImage blobPreview(const std::vector<uint8_t>& blob) {
  constexpr int kScale = 4;
  tImage out(kBlobSize * kScale, kBlobSize * kScale);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      // Integer division maps each 4 x 4 block of output pixels to one source level.
      int g = blob[size_t(y / kScale) * kBlobSize + size_t(x / kScale)];
      out.put(x, y, rgba(g, g, g));
    }
  return out;
}

// Peak envelope per column, mirrored around the centre line; a scale of seconds below.
tImage waveform(const std::string& name, const int16_t* samples, size_t frames, int channels, int width) {
  constexpr int kHeight = 90, kMid = 45;
  tImage out(width, kHeight + 12, rgba(18, 20, 30));
  for (int x = 0; x < width; ++x) out.put(x, kMid, rgba(60, 64, 84));
  for (int c = 0; c < channels; ++c) {
    // The second channel is drawn over the first, so it is more transparent to let the first show
    // through.
    tRGBA colour = c == 0 ? rgba(120, 220, 160, 200) : rgba(240, 150, 110, 140);
    for (int x = 0; x < width; ++x) {
      // A column covers at least one frame, even when there are fewer frames than columns: with
      // 100 frames over 640 columns, column 5 gets a = 0 and b = 1 instead of an empty range.
      size_t a = frames * size_t(x) / size_t(width), b = std::max(a + 1, frames * size_t(x + 1) / size_t(width));
      // Starting both at zero ties the bar to the centre line, even if the column's samples all
      // lie on one side of it.
      int lo = 0, hi = 0;
      for (size_t i = a; i < b && i < frames; ++i) {
        int v = samples[i * size_t(channels) + size_t(c)];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      // Rows grow downwards, so the highest sample gives the upper end: a peak of 16384 reaches
      // row 45 - 22 = 23.
      int y0 = kMid - hi * kMid / 32768, y1 = kMid - lo * kMid / 32768;
      for (int y = y0; y <= y1; ++y) out.blend(x, y, colour);
    }
  }
  float seconds = float(frames) / kRate;
  // Tick spacing follows the length: a 1.7 s effect is marked each quarter second, from 0 to 1.5.
  float tick = seconds > 10 ? 5.0f : seconds > 1 ? 0.25f : 0.05f;
  for (float t = 0; t <= seconds; t += tick) {
    int x = int(t / seconds * float(width - 1));
    for (int y = kHeight; y < kHeight + 3; ++y) out.put(x, y, rgba(140, 140, 160));
  }
  char text[96];
  std::snprintf(text, sizeof text, "%s  %.2f s  %s", name.c_str(), double(seconds), channels == 2 ? "stereo" : "mono");
  label(out, 3, 2, text, rgba(255, 255, 255));
  return out;
}

// In-place radix-2 FFT of n = 2^k complex values.
void fft(std::vector<std::complex<float>>& v) {
  const size_t n = v.size();
  // Puts the input into bit-reversed order, which the in-place passes below need. j counts along
  // with i but carries from the top bit downwards: for n = 8, i = 1, 2, 3, 4 gives j = 4, 2, 6, 1.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    // Swapping only when i < j moves each pair once; without the test the second visit would undo
    // the first.
    if (i < j) std::swap(v[i], v[j]);
  }
  // Each pass joins neighbouring transforms of len / 2 values into one of len, until a single
  // transform covers the whole vector.
  for (size_t len = 2; len <= n; len <<= 1) {
    const float angle = -2.0f * float(M_PI) / float(len);
    const std::complex<float> w(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      // The rotation factor is built up by repeated multiplication and restarts at 1 for each
      // block, so rounding errors do not carry from block to block.
      std::complex<float> t(1.0f, 0.0f);
      for (size_t k = 0; k < len / 2; ++k, t *= w) {
        // Both inputs are read before either slot is overwritten.
        const std::complex<float> a = v[i + k], b = v[i + k + len / 2] * t;
        v[i + k] = a + b;
        v[i + k + len / 2] = a - b;
      }
    }
  }
}

// Time across, frequency up on a logarithmic scale from 30 Hz to 20 kHz, level in colour from
// -90 dB (black) to full scale (pale yellow): the left and right channels mixed, a 2048-point
// Hann-windowed transform per column.
tImage spectrogram(const std::string& name, const std::vector<int16_t>& stereo, int width) {
  constexpr int kHeight = 256, kSize = 2048;
  const size_t frames = stereo.size() / 2;
  tImage out(width, kHeight + 12, rgba(0, 0, 0));
  std::vector<std::complex<float>> v(kSize);
  std::vector<float> level(kSize / 2);
  for (int x = 0; x < width; ++x) {
    const size_t centre = frames * size_t(x) / size_t(width);
    for (int i = 0; i < kSize; ++i) {
      // Adding frames before subtracting half a window keeps the unsigned sum from wrapping below
      // zero, given at least 1024 frames. The first column thus begins 1024 frames before the end
      // of the track.
      const size_t at = (centre + frames - kSize / 2 + size_t(i)) % frames;  // the track loops
      const float hann = 0.5f - 0.5f * std::cos(2.0f * float(M_PI) * float(i) / kSize);
      // Dividing the sum of both channels by 65536 averages them and scales full level to 1.
      v[size_t(i)] = (float(stereo[2 * at]) + float(stereo[2 * at + 1])) * (hann / 65536.0f);
    }
    fft(v);
    // A sine of amplitude A peaks at A * kSize / 4, since half its strength goes to the mirrored
    // negative frequency and the Hann window averages one half. The factor 4 / kSize therefore
    // puts full scale at 0 dB. The small addend holds silence at -180 dB instead of minus
    // infinity.
    for (size_t k = 0; k < level.size(); ++k) level[k] = 20.0f * std::log10(std::abs(v[k]) * 4.0f / kSize + 1e-9f);
    for (int y = 0; y < kHeight; ++y) {
      const float hz = 30.0f * std::pow(20000.0f / 30.0f, float(kHeight - 1 - y) / float(kHeight - 1));
      // Takes the nearest bin: at 44,100 Hz, 1000 Hz gives 46.4 and so bin 46. Bins are about 21.5
      // Hz apart, so neighbouring rows near the bottom share one.
      const float db = level[std::min(level.size() - 1, size_t(hz * kSize / kRate + 0.5f))];
      const float u = std::clamp((db + 90.0f) / 90.0f, 0.0f, 1.0f);
      // Two ramps meet at purple, where u is 0.5, which is -45 dB.
      const tRGBA c = u < 0.5f ? mix(rgba(0, 0, 0), rgba(130, 30, 140), u * 2) : mix(rgba(130, 30, 140), rgba(255, 240, 150), u * 2 - 1);
      out.put(x, y, c);
    }
  }
  char text[96];
  std::snprintf(text, sizeof text, "%s  30 Hz - 20 kHz", name.c_str());
  label(out, 3, kHeight + 2, text, rgba(255, 255, 255));
  return out;
}

void writeTrackWave(const std::string& path, const std::vector<int16_t>& stereo) {
  // The sound is sized in stereo frames, half the number of samples, while the copy below counts
  // bytes of all samples.
  tSound sound(sf16Stereo, "", int32_t(stereo.size() / 2));
  std::memcpy(sound.data, stereo.data(), stereo.size() * sizeof(int16_t));
  // The WAV is composed in memory first, so the file is written in a single call.
  tMemoryStream out;
  writeWave(sound, out);
  std::string error;
  if (!platform::writeWholeFile(path, out.data, out.size, error)) throw std::runtime_error("cannot write " + path + ": " + error);
}

}  // namespace

// The result counts pictures only, not the WAV files. With thirteen effects and two tracks it is 7
// + 13 + 1 + 4 = 25.
int writePreviews(const tAssets& a, const std::string& dir, const std::string& resDir) {
  int count = 0;
  auto put = [&](const std::string& file, const tImage& img) {
    writePng(dir + "/" + file, img);
    ++count;
  };
  put("sprites.png", sheetPreview(a.sheet));
  put("hud.png", hudPreview(a.sheet));
  put("scene.png", buildScene(a.sheet, a.blob).scaled(3));
  put("fonts.png", fontPreview(resDir));
  put("title.png", a.title.scaled(2));
  put("template_source.png", blobPreview(a.blob));
  put("template_shapes.png", templatePreview(a.blob));
  // One picture per sound, and all effects stacked in one for comparing them.
  tImage sounds(640, int(a.effects.size()) * 104);
  int y = 0;
  for (const tEffect& e : a.effects) {
    tImage wave = waveform(e.name, e.samples.data(), e.samples.size(), 1, 640);
    put("wave_" + e.name + ".png", wave);
    sounds.paste(wave, 0, y, false);
    // A waveform is 102 rows high, so the step of 104 leaves a two-row gap; the height of the
    // stacked picture uses the same 104.
    y += 104;
  }
  put("sounds.png", sounds);
  // Each track: its waveform, its spectrogram and the rendering itself, to listen to.
  for (const tMusicTrack& t : a.music) {
    // Interleaved stereo holds two samples per frame, hence the halved size.
    put("wave_" + t.name + ".png", waveform(t.name, t.pcm.data(), t.pcm.size() / 2, 2, 1200));
    put("spectrum_" + t.name + ".png", spectrogram(t.name, t.pcm, 1200));
    writeTrackWave(dir + "/" + t.name + ".wav", t.pcm);
  }
  return count;
}

}  // namespace dustup::mkres
