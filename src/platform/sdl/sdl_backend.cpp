#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "platform/pc/audio_out.h"
#include "platform/pc/display.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pacing.h"
#include "platform/pc/pc.h"
#include "platform/pc/scan_codes.h"
#include "platform/files.h"
#include "platform/shots/png_writer.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/pc/vga_ports.h"
#include "platform/pc/window_focus.h"

namespace dustup::platform {

namespace {

constexpr int kBaseWidth = 320;
constexpr int kBaseHeight = 240;
// Seconds without mouse movement after which the pointer hides.
constexpr double kPointerRest = 2.0;

// A gamepad plays as the keyboard: each of its inputs holds the key the game's pad plan gives its
// button, for the player the pad drives. Start held for a second is an input of its own, so that
// a thumb slipping onto Start only pauses.
enum tPadInput : uint8_t {
  kPadUp, kPadDown, kPadLeft, kPadRight,                  // the D-pad
  kStickUp, kStickDown, kStickLeft, kStickRight,          // the left stick, past the dead zone
  kPadSouth, kPadLeftShoulder, kPadRightShoulder, kPadWest, kPadEast, kPadNorth,
  kPadStart, kPadStartHeld, kPadInputs
};
constexpr tPadButton kPadButtons[kPadInputs] = {
    pbUp, pbDown, pbLeft, pbRight, pbUp, pbDown, pbLeft, pbRight,
    pbSouth, pbLeftShoulder, pbRightShoulder, pbWest, pbEast, pbNorth, pbStart, pbStartHeld,
};
// A quarter of the stick's travel: worn sticks rest well inside it.
constexpr int kStickDeadZone = 8192;
constexpr Uint32 kStartHoldMs = 1000;

int padInputOfButton(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return kPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kPadRight;
    case SDL_CONTROLLER_BUTTON_A: return kPadSouth;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return kPadLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return kPadRightShoulder;
    case SDL_CONTROLLER_BUTTON_X: return kPadWest;
    case SDL_CONTROLLER_BUTTON_B: return kPadEast;
    case SDL_CONTROLLER_BUTTON_Y: return kPadNorth;
    case SDL_CONTROLLER_BUTTON_START: return kPadStart;
    default: return -1;
  }
}

struct tPad {
  SDL_GameController* controller = nullptr;
  uint32_t inputs = 0;  // bit per tPadInput
  tPadKeys keys{};      // what its buttons hold: its player's keys
  Uint32 startDown = 0;  // SDL_GetTicks() when Start went down
};

// SDL gives the length in bytes, while renderAudio is given sample frames of two bytes per
// channel. With two channels, 4096 bytes make 1024 frames. SDL calls this from its own audio
// thread.
void audioCallback(void*, Uint8* stream, int length) {
  renderAudio(reinterpret_cast<int16_t*>(stream), uint32_t(length) / (kAudioChannels * 2));
}

class tSdlBackend : public tBackend {
 public:
  // The pacer assumes 60 Hz until open() learns the display's refresh rate.
  tSdlBackend(const tSdlOptions& options) : options_(options), pacer_(1.0 / 60.0), shots_(options.shots) {}
  ~tSdlBackend() override { close(); }

  bool open(std::string& error);
  std::string name() const override { return "sdl"; }
  void frame() override;
  void pumpEvents() override;
  void present() override;
  void close() override;
  void setIcon(int width, int height, const uint32_t* pixels) override;
  tShotWriter* shotWriter() override { return &shots_; }
  bool fullscreen() const override {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  }
  void setPadPlan(const tPadPlan& plan) override {
    plan_ = plan;
    assignPads();
  }

 private:
  // The adapter's picture into the window.
  void show();
  void log(const std::string& line) {
    if (options_.log) options_.log(line);
  }
  void notice(const std::string& line) {
    if (options_.notice)
      options_.notice(line);
    else
      log(line);
  }
  void openAudio();
  void handle(const SDL_Event& e);
  void key(const SDL_KeyboardEvent& k, bool down);
  void padAdded(int deviceIndex);
  void padRemoved(SDL_JoystickID id);
  void padInputs(tPad& pad, uint32_t inputs);
  bool padsHold(uint16_t code) const;
  // Gives every pad its player's keys by the plan, letting go of keys that change.
  void assignPads();
  void watchStartHeld();
  void releaseHeldKeys();
  void passPendingAlt();
  void toggleFullscreen();
  void pointerAt(int wx, int wy);
  void screenshot();
  SDL_Rect pictureRect() const;

  // The pointer's rest time and the pacer both use this clock, which the options may replace. The
  // hold time of Start does not: it is counted in SDL_GetTicks.
  double now() const {
    if (options_.clock) return options_.clock();
    return double(SDL_GetPerformanceCounter()) / double(SDL_GetPerformanceFrequency());
  }

  tSdlOptions options_;
  tPacer pacer_;
  tShotWriter shots_;
  double pointerMoved_ = 0;  // when the mouse last moved, in seconds of now()
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  bool vsync_ = false;
  bool fullscreen_ = false;
  bool startedFullscreen_ = false;
  bool coversDisplay_ = false;     // fullscreen made by sizing the window to the display
  SDL_Rect windowed_{};            // the window's place and size before that
  bool closed_ = false;
  int textureW_ = 0, textureH_ = 0;
  std::set<uint16_t> held_;        // set-1 codes the keyboard holds down
  std::map<SDL_JoystickID, tPad> pads_;  // in the order they were plugged in: ids only grow
  tPadPlan plan_;
  std::set<SDL_Scancode> eaten_;   // keys the backend kept for itself; their release is dropped
  SDL_Scancode pendingAlt_ = SDL_SCANCODE_UNKNOWN;  // an Alt pressed and not yet passed down
  uint16_t buttons_ = 0;           // mouse buttons down: bit 0 left, 1 right, 2 middle
};

bool tSdlBackend::open(std::string& error) {
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    SDL_Quit();
    return false;
  }
  SDL_version v;
  SDL_GetVersion(&v);
  log("SDL version " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
      std::to_string(v.patch));
  // A window larger than the desktop cannot be seen whole: the largest scale that fits instead.
  int scale = std::max(1, options_.scale);
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    const int fits = std::max(1, std::min(usable.w / kBaseWidth, usable.h / kBaseHeight));
    if (scale > fits) {
      log("Scale " + std::to_string(scale) + " does not fit the desktop: scale " + std::to_string(fits));
      scale = fits;
    }
  }
  window_ = SDL_CreateWindow("Dustup", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kBaseWidth * scale, kBaseHeight * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kBaseWidth, kBaseHeight);
  const Uint32 sync = options_.uncapped ? 0 : SDL_RENDERER_PRESENTVSYNC;
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | sync);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | sync);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    error = SDL_GetError();
    return false;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer_, &info);
  vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) {
    pacer_ = tPacer(1.0 / mode.refresh_rate);
  }
  log(std::string("Video driver: ") + SDL_GetCurrentVideoDriver() + ", renderer: " + info.name +
      (vsync_ ? " (vsync)" : ""));
  openAudio();
  // Pads already plugged in arrive as added devices with the first events.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    log(std::string("No gamepads (") + SDL_GetError() + ")");
  }
  pointerMoved_ = now();
  return true;
}

void tSdlBackend::openAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    notice(std::string("No audio driver found (") + SDL_GetError() + "): running silent");
    return;
  }
  SDL_AudioSpec want{};
  want.freq = int(kAudioRate);
  want.format = AUDIO_S16SYS;
  want.channels = uint8_t(kAudioChannels);
  want.samples = 1024;
  want.callback = audioCallback;
  SDL_AudioSpec have{};
  // The final zero permits no changes to the format, so SDL converts for the device if necessary
  // and the callback can rely on the rate, sample type and channels asked for.
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!audio_) {
    notice(std::string("Audio driver: ") + SDL_GetCurrentAudioDriver() + ", no device (" +
           SDL_GetError() + "): running silent");
    return;
  }
  // A newly opened device is paused. The flag is therefore set before the first callback can run.
  setAudioDeviceOpen(true);
  SDL_PauseAudioDevice(audio_, 0);
  log(std::string("Audio driver: ") + SDL_GetCurrentAudioDriver() + ", " +
      std::to_string(have.freq) + " Hz, " + std::to_string(have.channels) + " channels");
}

// May be called more than once, by the owner and again by the destructor; the flag makes later
// calls do nothing.
void tSdlBackend::close() {
  if (closed_) return;
  closed_ = true;
  shots_.close();
  // Has to come before the pads are cleared, because their held inputs are needed to send the key
  // releases.
  releaseHeldKeys();
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
  pads_.clear();
  if (audio_) {
    // Mirrors the opening order in reverse: the flag drops first, then the device goes.
    setAudioDeviceOpen(false);
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
  }
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  SDL_Quit();
}

void tSdlBackend::setIcon(int width, int height, const uint32_t* pixels) {
  // The surface borrows the caller's pixels instead of copying them, and the cast only satisfies
  // SDL's signature. SDL keeps its own copy of the icon, so the surface can be freed here and the
  // pixels need not outlive the call.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                         width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

// Centres the picture at the largest whole scale, so that all pixels stay the same size. An output
// of 1000 by 700 with a 320 by 240 picture gives scale 2: 640 by 480 at (180, 110). If the output
// is smaller than the picture, the scale stays 1 and the offsets go negative, which crops the
// edges evenly.
SDL_Rect tSdlBackend::pictureRect() const {
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  const int fw = std::max(1, textureW_), fh = std::max(1, textureH_);
  const int scale = std::max(1, std::min(ow / fw, oh / fh));
  return SDL_Rect{(ow - fw * scale) / 2, (oh - fh * scale) / 2, fw * scale, fh * scale};
}

void tSdlBackend::present() {
  show();
  shots_.shown();
}

void tSdlBackend::show() {
  // Fullscreen from the start goes there as Alt+Enter does, once the window is on the screen:
  // then leaving it gives the window its own size and place.
  if (options_.fullscreen && !startedFullscreen_) {
    startedFullscreen_ = true;
    toggleFullscreen();
  }
  // The pointer hides itself when the mouse has rested for a while, and shows when it moves.
  const bool withCursor = now() - pointerMoved_ < kPointerRest;
  // The picture goes straight into the texture, in video memory's own 32-bit layout (its fourth
  // byte ignored); a mode set between the size and the copy makes a texture of the new size.
  for (int attempt = 0; attempt < 2; ++attempt) {
    uint32_t width = 0, height = 0;
    displaySize(width, height);
    if (!texture_ || textureW_ != int(width) || textureH_ != int(height)) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, int(width),
                                   int(height));
      textureW_ = int(width);
      textureH_ = int(height);
      if (texture_) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (!texture_ || SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) break;
    const bool copied =
        captureDisplayInto(static_cast<uint32_t*>(pixels), size_t(pitch) / 4, width, height, withCursor);
    SDL_UnlockTexture(texture_);
    if (copied) break;
  }
  // The game draws its own pointer with the hardware cursor; the host's would be a second one.
  SDL_ShowCursor(hardwareCursor().enabled ? SDL_DISABLE : SDL_ENABLE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect dst = pictureRect();
  if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

void tSdlBackend::frame() {
  show();
  shots_.frame();
  pumpEvents();
  if (!vsync_ && !options_.uncapped) {
    const double wait = pacer_.delay(now());
    if (wait > 0) SDL_Delay(Uint32(wait * 1000.0));
  }
}

void tSdlBackend::pumpEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  // Holding a button still produces no events, so the hold time has to be checked on every pump.
  // Coming after the queue, it sees a release that has already arrived.
  watchStartHeld();
}

void tSdlBackend::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: requestBreak(); break;
    case SDL_KEYDOWN: key(e.key, true); break;
    case SDL_KEYUP: key(e.key, false); break;
    case SDL_CONTROLLERDEVICEADDED: padAdded(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: padRemoved(e.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const auto pad = pads_.find(e.cbutton.which);
      const int input = padInputOfButton(e.cbutton.button);
      if (pad == pads_.end() || input < 0) break;
      uint32_t inputs = pad->second.inputs;
      if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        inputs |= 1u << input;
        if (input == kPadStart) pad->second.startDown = SDL_GetTicks();
      } else {
        inputs &= ~(1u << input);
        if (input == kPadStart) inputs &= ~(1u << kPadStartHeld);
      }
      padInputs(pad->second, inputs);
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      const auto pad = pads_.find(e.caxis.which);
      if (pad == pads_.end()) break;
      const auto bits = [&](int negative, int positive) {
        return (e.caxis.value < -kStickDeadZone ? 1u << negative : 0u) |
               (e.caxis.value > kStickDeadZone ? 1u << positive : 0u);
      };
      uint32_t inputs = pad->second.inputs;
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        inputs = (inputs & ~(1u << kStickLeft | 1u << kStickRight)) | bits(kStickLeft, kStickRight);
      } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {  // down is positive
        inputs = (inputs & ~(1u << kStickUp | 1u << kStickDown)) | bits(kStickUp, kStickDown);
      }
      padInputs(pad->second, inputs);
      break;
    }
    case SDL_MOUSEMOTION: pointerAt(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      pointerAt(e.button.x, e.button.y);
      const uint16_t bit = e.button.button == SDL_BUTTON_LEFT     ? 1
                           : e.button.button == SDL_BUTTON_RIGHT  ? 2
                           : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                  : 0;
      buttons_ = uint16_t(e.type == SDL_MOUSEBUTTONDOWN ? buttons_ | bit : buttons_ & ~bit);
      mouseButtonsChanged(buttons_);
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
        releaseHeldKeys();
        windowFocusChanged(false);
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        windowFocusChanged(true);
      }
      break;
    default: break;
  }
}

// Sorts a key event between the backend's own shortcuts and the game. Fullscreen and screenshot
// keys are kept here together with their releases; an Alt press is held back until the next key
// shows whom it was meant for. What is left is translated to set-1 and passed on.
void tSdlBackend::key(const SDL_KeyboardEvent& k, bool down) {
  const SDL_Scancode s = k.keysym.scancode;
  const bool isAlt = s == SDL_SCANCODE_LALT || s == SDL_SCANCODE_RALT;
  if (down) {
    // A waiting Alt counts as well as the modifier state, so Alt+Enter is recognised either way.
    const bool alt = (k.keysym.mod & KMOD_ALT) != 0 || pendingAlt_ != SDL_SCANCODE_UNKNOWN;
    const bool toggle = s == SDL_SCANCODE_F11 || (alt && (s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER));
    if (toggle || s == SDL_SCANCODE_PRINTSCREEN) {
      // Holding the shortcut must not flip the window or write pictures at the repeat rate, but
      // the repeats are still kept from the game.
      if (!k.repeat) {
        if (toggle) {
          toggleFullscreen();
        } else {
          screenshot();
        }
      }
      eaten_.insert(s);
      // The Alt of Alt+Enter was the backend's too: the game never hears of it.
      if (pendingAlt_ != SDL_SCANCODE_UNKNOWN) eaten_.insert(pendingAlt_);
      pendingAlt_ = SDL_SCANCODE_UNKNOWN;
      return;
    }
    // An Alt press waits for the next key: with Enter it is the backend's, else the game's.
    if (isAlt && !held_.count(sdlToSet1(s))) {
      // Only the first Alt waits. An Alt the game already knows as held skips this branch, so its
      // repeats go through.
      if (pendingAlt_ == SDL_SCANCODE_UNKNOWN) pendingAlt_ = s;
      return;
    }
    // The game gets the delayed Alt before the key that followed it, in the order they were
    // pressed.
    passPendingAlt();
  } else if (eaten_.erase(s)) {
    return;
  } else if (s == pendingAlt_) {
    pendingAlt_ = SDL_SCANCODE_UNKNOWN;  // Alt alone, pressed and let go: nothing for the game
    return;
  }
  const uint16_t code = sdlToSet1(s);
  // Zero means the key has no set-1 code.
  if (!code) return;
  if (down) {
    held_.insert(code);
  } else if (!held_.erase(code)) {
    return;  // its press went to someone else (before the window had the focus)
  } else if (padsHold(code)) {
    return;  // a pad holds it still
  }
  // Key repeats go through as repeated make codes, as the keyboard's typematic does.
  keyEvent(code, down);
}

void tSdlBackend::padAdded(int deviceIndex) {
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (!controller) {
    log(std::string("Gamepad ") + std::to_string(deviceIndex) + " cannot be opened: " + SDL_GetError());
    return;
  }
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  if (pads_.count(id)) {  // already open: the added event of a pad present at start
    SDL_GameControllerClose(controller);
    return;
  }
  pads_[id].controller = controller;
  const char* name = SDL_GameControllerName(controller);
  log(std::string("Gamepad connected: ") + (name ? name : "unnamed"));
  assignPads();
}

void tSdlBackend::padRemoved(SDL_JoystickID id) {
  const auto pad = pads_.find(id);
  if (pad == pads_.end()) return;
  padInputs(pad->second, 0);
  SDL_GameControllerClose(pad->second.controller);
  pads_.erase(pad);
  log("Gamepad disconnected");
  assignPads();
}

void tSdlBackend::assignPads() {
  int32_t order = 0;
  for (auto& [id, pad] : pads_) {
    const tPadKeys& keys = plan_.keys[size_t(padPlayer(plan_, order++, int32_t(pads_.size())))];
    if (keys == pad.keys) continue;
    const uint32_t inputs = pad.inputs;
    padInputs(pad, 0);
    pad.keys = keys;
    padInputs(pad, inputs);
  }
}

bool tSdlBackend::padsHold(uint16_t code) const {
  for (const auto& [id, pad] : pads_)
    for (int i = 0; i < kPadInputs; ++i)
      if ((pad.inputs >> i & 1) && pad.keys[kPadButtons[i]] == code) return true;
  return false;
}

// A key goes down when its first holder takes it and up when its last one lets go, whether the
// holders are the keyboard or inputs of any pad.
void tSdlBackend::padInputs(tPad& pad, uint32_t inputs) {
  for (int i = 0; i < kPadInputs; ++i) {
    const uint32_t bit = 1u << i;
    if (((pad.inputs ^ inputs) & bit) == 0) continue;
    pad.inputs &= ~bit;  // this input aside, does anyone hold its key?
    const uint16_t code = pad.keys[kPadButtons[i]];
    if (code && !held_.count(code) && !padsHold(code)) keyEvent(code, (inputs & bit) != 0);
    pad.inputs |= inputs & bit;
  }
}

void tSdlBackend::passPendingAlt() {
  if (pendingAlt_ == SDL_SCANCODE_UNKNOWN) return;
  const uint16_t code = sdlToSet1(pendingAlt_);
  pendingAlt_ = SDL_SCANCODE_UNKNOWN;
  // Entered as held, so that the later release of Alt is recognised and passed on too.
  held_.insert(code);
  keyEvent(code, true);
}

void tSdlBackend::releaseHeldKeys() {
  pendingAlt_ = SDL_SCANCODE_UNKNOWN;
  // Pads go first, while held_ is still filled: a code shared with the keyboard is skipped here
  // and released once by the loop below.
  for (auto& [id, pad] : pads_) padInputs(pad, 0);
  for (const uint16_t code : held_) keyEvent(code, false);
  held_.clear();
  eaten_.clear();
  if (buttons_) {
    buttons_ = 0;
    mouseButtonsChanged(0);
  }
}

void tSdlBackend::watchStartHeld() {
  for (auto& [id, pad] : pads_) {
    constexpr uint32_t start = 1u << kPadStart, held = 1u << kPadStartHeld;
    // Adds Escape once Start has been down for a second: pressed at tick 5000, it fires at the
    // first check from 6000 on. The pause key went down with the press itself and stays down.
    // Testing both bits keeps this from firing twice, and the unsigned subtraction stays right
    // when the tick counter wraps.
    if ((pad.inputs & (start | held)) == start && SDL_GetTicks() - pad.startDown >= kStartHoldMs)
      padInputs(pad, pad.inputs | held);
  }
}

// Fullscreen is the desktop's, which SDL asks of the window manager. Without one (a bare X
// server: kiosks, a plain startx) the request leaves the real window as it was while SDL takes it
// for the display's size, and the picture is drawn for a size the window does not have. A window
// that no window manager frames is therefore first moved and sized to cover the display itself
// (the X server does that at once when nobody stands between), and given its own place and size
// back when fullscreen ends. A framed window is left to its window manager, which restores it
// better than a move could (a move places the frame, not the window, and would creep). The state
// is the backend's own: without a window manager SDL's idea of it is no guide.
void tSdlBackend::toggleFullscreen() {
  if (!fullscreen_) {
    int top = 0, left = 0, bottom = 0, right = 0;
    const bool framed = SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
                        (top | left | bottom | right) != 0;
    coversDisplay_ = false;
    SDL_Rect display;
    if (!framed && SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) == 0) {
      SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
      SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
      SDL_SetWindowPosition(window_, display.x, display.y);
      SDL_SetWindowSize(window_, display.w, display.h);
      coversDisplay_ = true;
    }
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    if (coversDisplay_) {
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
  }
  fullscreen_ = !fullscreen_;
}

// Take a 640 by 480 window with a 1280 by 960 output and a 320 by 240 picture. Window point (100,
// 50) becomes output pixel (200, 100), and then picture point (50, 25).
void tSdlBackend::pointerAt(int wx, int wy) {
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  const SDL_Rect r = pictureRect();
  if (r.w <= 0 || r.h <= 0 || ww <= 0 || wh <= 0) return;
  // Window points to output pixels (they differ on high-density displays), then into the picture.
  const double px = double(wx) * ow / ww;
  const double py = double(wy) * oh / wh;
  // Points in the black border are moved to the nearest picture edge. Before the first frame the
  // picture size is zero and the result is 0.
  const int x = std::clamp(int((px - r.x) * textureW_ / r.w), 0, std::max(0, textureW_ - 1));
  const int y = std::clamp(int((py - r.y) * textureH_ / r.h), 0, std::max(0, textureH_ - 1));
  mouseMovedTo(x, y);
  pointerMoved_ = now();
}

void tSdlBackend::screenshot() {
  tFrame shot;
  captureDisplay(shot, false);  // the pointer is the adapter's overlay, not part of the picture
  const std::string folder = outputFolder() + "screenshots/";
  std::error_code ec;
  // The error code keeps this from throwing. It is not examined, so a folder that could not be
  // made is left to show up when the picture is written.
  std::filesystem::create_directories(folder, ec);
  const std::time_t t = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&t));
  std::string name = folder + "dustup-" + stamp + ".png";
  // The stamp has a resolution of one second, so further pictures within the same second get -2,
  // -3 and so on instead of overwriting the first.
  for (int n = 2; std::filesystem::exists(name); ++n) {
    name = folder + "dustup-" + stamp + "-" + std::to_string(n) + ".png";
  }
  std::string error;
  if (writePng(name, shot.width, shot.height, shot.pixels.data(), error)) log("Screenshot " + name);
  else log("Could not write the screenshot " + name + ": " + error);
}

}  // namespace

// The macro gives the version of the headers at compile time, the call that of the library loaded
// now. Both are named only when they differ.
std::string sdlVersionText() {
  SDL_version built, running;
  SDL_VERSION(&built);
  SDL_GetVersion(&running);
  const auto text = [](const SDL_version& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  };
  std::string result = "SDL " + text(running);
  if (text(running) != text(built)) result += " (built against " + text(built) + ")";
  return result;
}

std::unique_ptr<tBackend> createSdlBackend(const tSdlOptions& options, std::string& error) {
  auto backend = std::make_unique<tSdlBackend>(options);
  // On failure the error text has been set by open(), and destroying the backend closes whatever
  // part of it was opened.
  if (!backend->open(error)) return nullptr;
  return backend;
}

}  // namespace dustup::platform
