#include "platform/browser/browser_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/browser/browser_keys.h"
#include "platform/pc/audio_out.h"
#include "platform/pc/display.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pc.h"
#include "platform/pc/window_focus.h"

namespace {

// The output stage's samples for one block of the page's audio node, interleaved stereo.
std::vector<int16_t> audioBlock;

// The frames begun so far: everything the page does between two frames happens while the game
// waits at the end of one, so this names the moment of an audio pull or an event exactly.
uint32_t framesBegun = 0;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE uint32_t dustupFrameCount() { return framesBegun; }

// Called by the page's audio node for `frames` frames; the samples are at the address returned.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t* dustupRenderAudio(int frames) {
  audioBlock.resize(size_t(frames) * dustup::platform::kAudioChannels);
  dustup::platform::renderAudio(audioBlock.data(), uint32_t(frames));
  return audioBlock.data();
}

// The picture, 0x00RRGGBB pixels, onto the page's canvas; the page fits the canvas to the
// window when the picture's size changes.
EM_JS(void, showPicture, (const uint32_t* pixels, int width, int height), {
  var canvas = Module['canvas'];
  if (canvas.width != width || canvas.height != height || !Module.picture) {
    canvas.width = width;
    canvas.height = height;
    Module.picture = canvas.getContext('2d').createImageData(width, height);
    if (Module['fitCanvas']) Module['fitCanvas']();
  }
  var out = Module.picture.data;
  var from = HEAPU8.subarray(pixels, pixels + width * height * 4);
  for (var i = 0; i < out.length; i += 4) {
    out[i] = from[i + 2];
    out[i + 1] = from[i + 1];
    out[i + 2] = from[i];
    out[i + 3] = 255;
  }
  canvas.getContext('2d').putImageData(Module.picture, 0, 0);
});

// The browser's turn: until the next animation frame, or the next task when uncapped.
EM_ASYNC_JS(void, yieldToBrowser, (int uncapped), {
  await new Promise(function(resume) {
    if (uncapped || document.hidden) setTimeout(resume, 0);
    else requestAnimationFrame(function() { resume(); });
  });
});

// The page's clock in milliseconds.
EM_JS(double, pageNow, (), { return performance.now(); });

// A page that sets Module.audioTap hears of every pull of the output stage: the samples
// (interleaved 16-bit, valid during the call; for Web Audio's pulls those it was handed), the
// frame it happened in, and the audio clock in seconds when Web Audio pulled (null for the
// pulls of the muted stage, whose samples nobody hears).
EM_JS(void, tapMuted, (const int16_t* samples, int frames, int frame), {
  if (Module['audioTap']) Module['audioTap'](HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2), frame, null);
});

// Web Audio, pulling the output stage; browsers start sound only after a key or a click.
EM_JS(int, startAudio, (int rate, int channels), {
  if (Module.audio) return 1;
  try {
    var context = new AudioContext({sampleRate: rate});
    var node = context.createScriptProcessor(1024, 0, channels);
    node.onaudioprocess = function(e) {
      var frames = e.outputBuffer.length;
      var at = Module['_dustupRenderAudio'](frames) >> 1;
      for (var c = 0; c < channels; c++) {
        var out = e.outputBuffer.getChannelData(c);
        for (var i = 0; i < frames; i++) out[i] = HEAP16[at + i * channels + c] / 32768;
      }
      if (Module['audioTap']) {
        // What the browser was given, back in 16-bit (the division by 32768 is exact).
        var given = new Int16Array(frames * channels);
        for (var c = 0; c < channels; c++) {
          var out = e.outputBuffer.getChannelData(c);
          for (var i = 0; i < frames; i++) given[i * channels + c] = out[i] * 32768;
        }
        Module['audioTap'](given, Module['_dustupFrameCount'](), context.currentTime);
      }
    };
    node.connect(context.destination);
    context.resume();
    Module.audio = {context: context, node: node};
    return 1;
  } catch (e) {
    return 0;
  }
});

// The page hears that the run is over.
EM_JS(void, reportEnd, (), {
  if (Module['onGameEnd']) Module['onGameEnd']();
});

EM_JS(void, stopAudio, (), {
  if (!Module.audio) return;
  Module.audio.node.disconnect();
  Module.audio.context.close();
  Module.audio = null;
});

namespace dustup::platform {

namespace {

constexpr const char* kCanvas = "#canvas";

class tBrowserBackend : public tBackend {
 public:
  explicit tBrowserBackend(const tBrowserOptions& options) : options_(options), shots_(options.shots) {}
  ~tBrowserBackend() override { close(); }

  void open();
  std::string name() const override { return "browser"; }
  void frame() override;
  void pumpEvents() override { yieldToBrowser(1); }
  void close() override;
  tShotWriter* shotWriter() override { return &shots_; }

 private:
  tBrowserOptions options_;
  tShotWriter shots_;
  tFrame frame_;
  std::set<uint16_t> held_;
  uint16_t buttons_ = 0;
  bool closed_ = false;
  bool audio_ = false;      // a key or click has allowed sound
  bool webAudio_ = false;   // Web Audio pulls the output stage
  double mutedSince_ = -1;  // the muted stage's clock, in ms; negative before its first pull

  void log(const std::string& line) {
    if (options_.log) options_.log(line);
  }
  void allowSound();
  void pullMuted();
  void releaseHeldKeys();
  void focusChanged(bool focused) {
    if (!focused) releaseHeldKeys();
    windowFocusChanged(focused);
  }
  bool key(const EmscriptenKeyboardEvent& e, bool down);
  void pointerAt(const EmscriptenMouseEvent& e);
  bool mouse(int type, const EmscriptenMouseEvent& e);

  static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* self) {
    return static_cast<tBrowserBackend*>(self)->key(*e, type == EMSCRIPTEN_EVENT_KEYDOWN);
  }
  static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* self) {
    return static_cast<tBrowserBackend*>(self)->mouse(type, *e);
  }
  static EM_BOOL onFocus(int type, const EmscriptenFocusEvent*, void* self) {
    static_cast<tBrowserBackend*>(self)->focusChanged(type == EMSCRIPTEN_EVENT_FOCUS);
    return false;
  }
  static EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    static_cast<tBrowserBackend*>(self)->focusChanged(!e->hidden);
    return false;
  }
};

void tBrowserBackend::open() {
  framesBegun = 0;
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, this, true, onKey);
  emscripten_set_keyup_callback(window, this, true, onKey);
  emscripten_set_mousemove_callback(kCanvas, this, true, onMouse);
  emscripten_set_mousedown_callback(kCanvas, this, true, onMouse);
  emscripten_set_mouseup_callback(kCanvas, this, true, onMouse);
  emscripten_set_blur_callback(window, this, true, onFocus);
  emscripten_set_focus_callback(window, this, true, onFocus);
  emscripten_set_visibilitychange_callback(this, true, onVisibility);
  setAudioDeviceOpen(true);
}

void tBrowserBackend::allowSound() {
  if (audio_) return;
  audio_ = true;
  if (startAudio(int(kAudioRate), int(kAudioChannels))) {
    webAudio_ = true;
    log("Sound: Web Audio, " + std::to_string(kAudioRate) + " Hz, " + std::to_string(kAudioChannels) + " channels");
  } else {
    log("Sound: Web Audio could not start: running silent");
  }
}

bool tBrowserBackend::key(const EmscriptenKeyboardEvent& e, bool down) {
  if (down) allowSound();
  const uint16_t code = browserCodeToSet1(e.code);
  if (!code) return false;
  if (down) {
    held_.insert(code);
  } else if (!held_.erase(code)) {
    return true;  // its press went to someone else (before the page had the focus)
  }
  // Key repeats go through as repeated make codes, as the keyboard's typematic does.
  keyEvent(code, down);
  return true;
}

void tBrowserBackend::pointerAt(const EmscriptenMouseEvent& e) {
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
  if (cssWidth <= 0 || cssHeight <= 0 || frame_.width == 0 || frame_.height == 0) return;
  const int x = int(double(e.targetX) * frame_.width / cssWidth);
  const int y = int(double(e.targetY) * frame_.height / cssHeight);
  mouseMovedTo(std::clamp(x, 0, int(frame_.width) - 1), std::clamp(y, 0, int(frame_.height) - 1));
}

bool tBrowserBackend::mouse(int type, const EmscriptenMouseEvent& e) {
  pointerAt(e);
  if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) return false;
  allowSound();
  const uint16_t bit = e.button == 0 ? 1 : e.button == 2 ? 2 : e.button == 1 ? 4 : 0;
  buttons_ = uint16_t(type == EMSCRIPTEN_EVENT_MOUSEDOWN ? buttons_ | bit : buttons_ & ~bit);
  mouseButtonsChanged(buttons_);
  return true;
}

void tBrowserBackend::releaseHeldKeys() {
  for (const uint16_t code : held_) keyEvent(code, false);
  held_.clear();
  if (buttons_) {
    buttons_ = 0;
    mouseButtonsChanged(0);
  }
}

// Until the page may sound, the output stage is pulled at the audio rate and its samples are
// dropped, as a device with its volume at zero would play them: the music moves on with the
// clock and effects end on time, so the first key or click is heard at the music's present,
// not after what the decoder ran ahead while nothing played (or, past the ring's length, ring
// contents it has overwritten), with every effect of the title at once.
void tBrowserBackend::pullMuted() {
  constexpr uint32_t kMostFrames = 4096;  // after a hidden tab's long pause, time is not made up
  static int16_t dropped[kMostFrames * kAudioChannels];
  const double now = pageNow();
  if (mutedSince_ < 0) {
    // The first pull reports an empty device, so that the decoder fills ahead of the stage.
    mutedSince_ = now;
    renderAudio(dropped, 0);
    tapMuted(dropped, 0, int(framesBegun));
    return;
  }
  const uint32_t due = uint32_t(std::min((now - mutedSince_) * kAudioRate / 1000.0, double(kMostFrames)));
  if (due == 0) return;
  mutedSince_ += due == kMostFrames ? now - mutedSince_ : due * 1000.0 / kAudioRate;
  renderAudio(dropped, due);
  tapMuted(dropped, int(due), int(framesBegun));
}

void tBrowserBackend::frame() {
  framesBegun++;
  if (!webAudio_) pullMuted();
  // The game draws its own pointer with the hardware cursor.
  captureDisplay(frame_, true);
  if (frame_.width > 0 && frame_.height > 0) showPicture(frame_.pixels.data(), int(frame_.width), int(frame_.height));
  shots_.frame();
  yieldToBrowser(options_.uncapped ? 1 : 0);
}

void tBrowserBackend::close() {
  if (closed_) return;
  closed_ = true;
  shots_.close();
  releaseHeldKeys();
  emscripten_html5_remove_all_event_listeners();
  setAudioDeviceOpen(false);
  if (webAudio_) stopAudio();
  reportEnd();
}

}  // namespace

std::unique_ptr<tBackend> createBrowserBackend(const tBrowserOptions& options) {
  auto backend = std::make_unique<tBrowserBackend>(options);
  backend->open();
  return backend;
}

}  // namespace dustup::platform
