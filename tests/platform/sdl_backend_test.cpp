// Smoke test of the SDL backend with SDL's offscreen video driver and dummy audio driver.
#include "platform/sdl/sdl_backend.h"

#include <gtest/gtest.h>

#include "platform/pc/keyboard_controller.h"
#include "platform/pc/mouse_driver.h"
#include "platform/sdl/sdl_keys.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc/audio_out.h"
#include "platform/pc/dpmi.h"
#include "platform/pc/pc.h"
#include "platform/pc/ports.h"
#include "platform/pc/scan_codes.h"
#include "platform/pc/window_focus.h"
#include "hardware_cursor.h"

// The system's video and audio driver libraries keep allocations until the process ends.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

// SDL keeps a window's icon where no call reads it back, so this program stands between the
// backend and SDL's SDL_SetWindowIcon (SDL is a shared library, so this definition is the one the
// backend calls): it keeps what it was handed, in ARGB, then passes it on.
namespace {
struct tIconSeen {
  SDL_Window* window = nullptr;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
tIconSeen gIconSeen;
}  // namespace

void SDL_SetWindowIcon(SDL_Window* window, SDL_Surface* icon) {
  using tSetIcon = void (*)(SDL_Window*, SDL_Surface*);
  static const auto sdlSetIcon = reinterpret_cast<tSetIcon>(dlsym(RTLD_NEXT, "SDL_SetWindowIcon"));
  gIconSeen = {window, 0, 0, {}};
  if (SDL_Surface* argb = icon ? SDL_ConvertSurfaceFormat(icon, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr) {
    gIconSeen.width = argb->w;
    gIconSeen.height = argb->h;
    const auto* bytes = static_cast<const uint8_t*>(argb->pixels);
    for (int y = 0; y < argb->h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(bytes + y * argb->pitch);
      gIconSeen.pixels.insert(gIconSeen.pixels.end(), row, row + argb->w);
    }
    SDL_FreeSurface(argb);
  }
  if (sdlSetIcon) sdlSetIcon(window, icon);
}

namespace dustup::platform {
namespace {

int renderCalls = 0;
void countingRender(int16_t* out, uint32_t frames, void*) {
  ++renderCalls;
  for (uint32_t i = 0; i < frames * 2; ++i) out[i] = 0;
}

// SDL's offscreen and dummy drivers, a fresh machine in the game's mode 320 x 240 x 32 with its
// mouse driver reset.
void freshMachineInTheGamesMode() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  resetPC();
  tRegisters r;
  r.setAx(0x4F02);
  r.setBx(0x4154);
  simulateRealModeInterrupt(0x10, r);
  r = {};
  simulateRealModeInterrupt(0x33, r);
}

// The backend for the test's options, never paced; null, with the failure recorded, when SDL
// cannot open it.
std::unique_ptr<tBackend> openWindow(tSdlOptions o) {
  o.uncapped = true;
  std::string error;
  std::unique_ptr<tBackend> b = createSdlBackend(o, error);
  if (!b) ADD_FAILURE() << error;
  return b;
}

TEST(SdlBackend, OpensOffscreenSetsTheModeAndPresents) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  resetPC();
  std::vector<std::string> lines;
  tSdlOptions o;
  o.scale = 2;
  o.log = [&](const std::string& s) { lines.push_back(s); };
  std::unique_ptr<tBackend> b = openWindow(o);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name(), "sdl");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("SDL version 2.", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Video driver: offscreen, renderer: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("Audio driver: dummy", 0), 0u) << lines[2];
  EXPECT_TRUE(audioDeviceOpen());

  tRegisters r;
  r.setAx(0x4F02);
  r.setBx(0x4154);
  simulateRealModeInterrupt(0x10, r);
  ASSERT_EQ(r.ax(), 0x004F);
  for (int i = 0; i < 320 * 240; ++i) reinterpret_cast<uint32_t*>(videoMemory())[i] = 0x00FF8000;
  setAudioRender(countingRender, nullptr);
  for (int i = 0; i < 3; ++i) b->frame();
  EXPECT_FALSE(breakRequested());
  b->close();
  EXPECT_FALSE(audioDeviceOpen());
  setAudioRender(nullptr, nullptr);
}

TEST(SdlKeys, PhysicalKeysBecomeSet1Codes) {
  const std::pair<SDL_Scancode, uint16_t> cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},     {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_A, 0x1E},     {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
      {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F10, 0x44},   {SDL_SCANCODE_F12, 0x58},
      {SDL_SCANCODE_KP_8, 0x48},   {SDL_SCANCODE_UP, 0xE048},  {SDL_SCANCODE_RCTRL, 0xE01D},
      {SDL_SCANCODE_KP_ENTER, 0xE01C}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_F13, 0},
  };
  for (const auto& [sdl, set1] : cases) EXPECT_EQ(sdlToSet1(sdl), set1) << SDL_GetScancodeName(sdl);
}

std::vector<uint8_t> bytes;
void recordByte() { bytes.push_back(keyboardDataPort()); }

void pushKey(SDL_Scancode s, bool down, uint16_t mod = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = s;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat;
  SDL_PushEvent(&e);
}

void pushMotion(int32_t x, int32_t y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

void pushWindowEvent(uint8_t event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  SDL_PushEvent(&e);
}

TEST(SdlBackend, EventsReachTheEmulatedDevices) {
  freshMachineInTheGamesMode();
  tRegisters r;
  r.setAx(7);
  r.setDx(319);
  simulateRealModeInterrupt(0x33, r);
  r.setAx(8);
  r.setDx(239);
  simulateRealModeInterrupt(0x33, r);
  setProtectedVector(0x09, recordByte);
  bytes.clear();
  tSdlOptions o;
  o.scale = 2;
  std::unique_ptr<tBackend> b = openWindow(o);
  ASSERT_NE(b, nullptr);
  b->frame();  // the picture is 320 x 240 from now on

  pushKey(SDL_SCANCODE_UP, true);
  pushKey(SDL_SCANCODE_UP, true, 0, true);  // typematic repeat passes as a make code
  pushKey(SDL_SCANCODE_A, true);
  b->pumpEvents();
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0x48, 0x1E}));
  bytes.clear();
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  pushKey(SDL_SCANCODE_A, false);  // its release came after the focus went: not sent twice
  b->pumpEvents();
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x9E, 0xE0, 0xC8}));
  EXPECT_FALSE(windowFocused()) << "the game pauses in the background";
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  b->pumpEvents();
  EXPECT_TRUE(windowFocused());
  // 640 x 480 window, picture at scale 2 without bars: window (101, 61) is pixel (50, 30).
  pushMotion(101, 61);
  b->pumpEvents();
  EXPECT_EQ(mouseDriverState().x, 50);
  EXPECT_EQ(mouseDriverState().y, 30);
  pushMotion(5000, -20);
  b->pumpEvents();
  EXPECT_EQ(mouseDriverState().x, 319);
  EXPECT_EQ(mouseDriverState().y, 0);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_RIGHT;
  click.button.x = 21;
  click.button.y = 41;
  SDL_PushEvent(&click);
  b->pumpEvents();
  EXPECT_EQ(mouseDriverState().buttons, 2);
  EXPECT_EQ(mouseDriverState().x, 10) << "a click lands where the pointer is";
  EXPECT_EQ(mouseDriverState().y, 20);
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // focus lost with the button down: released
  b->pumpEvents();
  EXPECT_EQ(mouseDriverState().buttons, 0);

  bytes.clear();
  pushKey(SDL_SCANCODE_F11, true);
  pushKey(SDL_SCANCODE_F11, false);
  pushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);
  pushKey(SDL_SCANCODE_RETURN, false);
  b->pumpEvents();
  EXPECT_TRUE(bytes.empty()) << "the fullscreen keys stay with the backend";
  // Alt+Enter as typed: Alt first. At the title any key would start a battle, so the Alt of the
  // toggle must not reach the game either; Alt with another key does, in order.
  pushKey(SDL_SCANCODE_LALT, true);
  pushKey(SDL_SCANCODE_LALT, true, KMOD_LALT, true);
  pushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);
  pushKey(SDL_SCANCODE_RETURN, false, KMOD_LALT);
  pushKey(SDL_SCANCODE_LALT, false);
  b->pumpEvents();
  EXPECT_TRUE(bytes.empty()) << "Alt+Enter stays with the backend, Alt included";
  pushKey(SDL_SCANCODE_RALT, true);
  pushKey(SDL_SCANCODE_A, true, KMOD_RALT);
  pushKey(SDL_SCANCODE_A, false, KMOD_RALT);
  pushKey(SDL_SCANCODE_RALT, false);
  b->pumpEvents();
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xE0, 0x38, 0x1E, 0x9E, 0xE0, 0xB8}));

  EXPECT_FALSE(breakRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  b->pumpEvents();
  EXPECT_TRUE(breakRequested()) << "closing the window asks for the orderly stop";
  b->close();
}

// A gamepad of SDL's virtual joystick driver: its buttons and axes in the game-controller order.
struct tVirtualPad {
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
  SDL_Joystick* joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick, b, down); }
  void axis(SDL_GameControllerAxis a, int value) { SDL_JoystickSetVirtualAxis(joystick, a, Sint16(value)); }
  void unplug() {
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(index);
  }
};

// The pad for one player, as the game plans it: the arrows, Space, [ ], N, X, P, Escape, and Y to
// answer the question before leaving a match.
tPadPlan onePlayerPlan() {
  tPadPlan plan;
  for (tPadKeys& keys : plan.keys) {
    keys[pbUp] = kExtended | kScanUp;
    keys[pbDown] = kExtended | kScanDown;
    keys[pbLeft] = kExtended | kScanLeft;
    keys[pbRight] = kExtended | kScanRight;
    keys[pbSouth] = kScanSpace;
    keys[pbLeftShoulder] = kScanLeftBracket;
    keys[pbRightShoulder] = kScanRightBracket;
    keys[pbWest] = kScanN;
    keys[pbEast] = kScanX;
    keys[pbStart] = kScanP;
    keys[pbStartHeld] = kScanEscape;
    keys[pbNorth] = kScanY;
  }
  return plan;
}

// An offscreen window whose key bytes are recorded. It never has the keyboard focus, without
// which SDL holds pad events back unless told otherwise.
void padMachine() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  resetPC();
  setProtectedVector(0x09, recordByte);
}

TEST(SdlGamepad, PlaysAsTheKeyboard) {
  padMachine();
  std::vector<std::string> lines;
  tSdlOptions o;
  o.log = [&](const std::string& s) { lines.push_back(s); };
  std::unique_ptr<tBackend> b = openWindow(o);
  ASSERT_NE(b, nullptr);
  b->setPadPlan(onePlayerPlan());
  tVirtualPad pad;
  ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
  b->pumpEvents();
  ASSERT_EQ(lines.back().rfind("Gamepad connected: ", 0), 0u) << lines.back();
  const auto sent = [&] {
    b->pumpEvents();
    std::vector<uint8_t> got;
    got.swap(bytes);
    return got;
  };
  bytes.clear();

  using tBytes = std::vector<uint8_t>;
  const std::pair<SDL_GameControllerButton, tBytes> buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, {0x39}},           {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {0x1A}},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {0x1B}}, {SDL_CONTROLLER_BUTTON_X, {0x31}},
      {SDL_CONTROLLER_BUTTON_B, {0x2D}},           {SDL_CONTROLLER_BUTTON_START, {0x19}},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, {0xE0, 0x48}}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {0xE0, 0x50}},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {0xE0, 0x4B}}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {0xE0, 0x4D}},
      {SDL_CONTROLLER_BUTTON_BACK, {}},            {SDL_CONTROLLER_BUTTON_Y, {0x15}},
  };
  for (const auto& [button, make] : buttons) {
    tBytes release = make;
    if (!release.empty()) release.back() |= 0x80;
    pad.button(button, true);
    EXPECT_EQ(sent(), make) << SDL_GameControllerGetStringForButton(button);
    pad.button(button, false);
    EXPECT_EQ(sent(), release) << SDL_GameControllerGetStringForButton(button);
  }

  // The left stick: nothing inside the dead zone, the arrow past it; both axes at once.
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 6000);
  EXPECT_EQ(sent(), tBytes{});
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
  EXPECT_EQ(sent(), (tBytes{0xE0, 0x4B}));
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -20000);  // up, still left
  EXPECT_EQ(sent(), (tBytes{0xE0, 0x48}));
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);  // across to the right
  EXPECT_EQ(sent(), (tBytes{0xE0, 0xCB, 0xE0, 0x4D}));
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
  EXPECT_EQ(sent(), (tBytes{0xE0, 0xCD, 0xE0, 0xC8, 0xE0, 0x50}));
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  EXPECT_EQ(sent(), (tBytes{0xE0, 0xD0}));

  // A key held twice goes up with its last holder: stick and D-pad, keyboard and pad.
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -20000);
  EXPECT_EQ(sent(), (tBytes{0xE0, 0x4B}));
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  EXPECT_EQ(sent(), tBytes{});
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  EXPECT_EQ(sent(), (tBytes{0xE0, 0xCB}));
  pushKey(SDL_SCANCODE_SPACE, true);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(sent(), tBytes{0x39});
  pushKey(SDL_SCANCODE_SPACE, false);
  EXPECT_EQ(sent(), tBytes{});
  pad.button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(sent(), tBytes{0xB9});
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(sent(), tBytes{0x39});
  pushKey(SDL_SCANCODE_SPACE, true);  // a second make, as the keyboard's repeat sends
  EXPECT_EQ(sent(), tBytes{0x39});
  pad.button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(sent(), tBytes{});
  pushKey(SDL_SCANCODE_SPACE, false);
  EXPECT_EQ(sent(), tBytes{0xB9});

  // Start tapped is the pause key; held, Escape as well.
  pad.button(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(sent(), tBytes{0x19});
  SDL_Delay(1100);
  EXPECT_EQ(sent(), tBytes{0x01});
  pad.button(SDL_CONTROLLER_BUTTON_START, false);
  EXPECT_EQ(sent(), (tBytes{0x99, 0x81}));

  // Losing the focus lets go of the pad's keys too; the button's own release is then dropped.
  pad.button(SDL_CONTROLLER_BUTTON_B, true);
  EXPECT_EQ(sent(), tBytes{0x2D});
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(sent(), tBytes{0xAD});
  pad.button(SDL_CONTROLLER_BUTTON_B, false);
  EXPECT_EQ(sent(), tBytes{});

  // Unplugged with a button down: its key goes up. Plugged in again: it plays again.
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(sent(), tBytes{0x39});
  pad.unplug();
  EXPECT_EQ(sent(), tBytes{0xB9});
  EXPECT_EQ(lines.back(), "Gamepad disconnected");
  tVirtualPad again;
  ASSERT_NE(again.joystick, nullptr) << SDL_GetError();
  EXPECT_EQ(sent(), tBytes{});
  EXPECT_EQ(lines.back().rfind("Gamepad connected: ", 0), 0u) << lines.back();
  again.button(SDL_CONTROLLER_BUTTON_X, true);
  EXPECT_EQ(sent(), tBytes{0x31});
  b->close();  // closes the pad, its key let go
  EXPECT_EQ(bytes, tBytes{0xB1});
  again.unplug();
}

TEST(SdlGamepad, WithTwoPlayersALonePadIsPlayerTwosAndOfTwoPadsEachDrivesOne) {
  padMachine();
  tSdlOptions o;
  std::unique_ptr<tBackend> b = openWindow(o);
  ASSERT_NE(b, nullptr);
  tPadPlan plan = onePlayerPlan();
  plan.players = 2;
  plan.keys[1][pbSouth] = kScanLeftCtrl;  // player 2 fires with Left Ctrl
  plan.keys[1][pbLeft] = kScanA;
  b->setPadPlan(plan);
  using tBytes = std::vector<uint8_t>;
  const auto sent = [&] {
    b->pumpEvents();
    std::vector<uint8_t> got;
    got.swap(bytes);
    return got;
  };
  tVirtualPad first;
  ASSERT_NE(first.joystick, nullptr) << SDL_GetError();
  sent();
  first.button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(sent(), tBytes{0x1D}) << "a lone pad is player 2's";
  // A second pad: the first one plugged in becomes player 1's, letting go of player 2's key and
  // holding player 1's in its place; the new one is player 2's.
  tVirtualPad second;
  ASSERT_NE(second.joystick, nullptr) << SDL_GetError();
  EXPECT_EQ(sent(), (tBytes{0x9D, 0x39}));
  second.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  EXPECT_EQ(sent(), tBytes{0x1E});
  second.button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(sent(), tBytes{0x1D}) << "both players fire at once";
  // The second pad goes: only its own keys go up; the first stays player 1's... until it is the
  // lone pad again, which is player 2's.
  second.unplug();
  EXPECT_EQ(sent(), (tBytes{0x9D, 0x9E, 0xB9, 0x1D}));
  first.button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(sent(), tBytes{0x9D});
  // Back to one player: every pad is player 1's.
  plan.players = 1;
  b->setPadPlan(plan);
  first.button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(sent(), tBytes{0x39});
  b->close();
  first.unplug();
}

TEST(SdlBackend, AScaleLargerThanTheDesktopTakesTheLargestThatFits) {
  freshMachineInTheGamesMode();
  tSdlOptions o;
  o.scale = 5;  // 1600 x 1200 on a desktop of 1024 x 768
  std::unique_ptr<tBackend> b = openWindow(o);
  ASSERT_NE(b, nullptr);
  b->frame();
  // A window of 960 x 720 without bars: window (3 * 50 + 1, 3 * 30 + 1) is pixel (50, 30).
  pushMotion(151, 91);
  b->pumpEvents();
  EXPECT_EQ(mouseDriverState().x, 50);
  EXPECT_EQ(mouseDriverState().y, 30);
  const uint32_t icon[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0};
  b->setIcon(2, 2, icon);  // taken without complaint
  b->close();
}

TEST(SdlBackend, FullscreenShowsThePictureBetweenBars) {
  freshMachineInTheGamesMode();
  tSdlOptions o;
  o.fullscreen = true;
  std::unique_ptr<tBackend> b = openWindow(o);
  ASSERT_NE(b, nullptr);
  b->frame();
  // The offscreen desktop is 1024 x 768: scale 3 leaves bars of 32 and 24 pixels.
  pushMotion(32 + 3 * 50 + 2, 24 + 3 * 30);
  b->pumpEvents();
  EXPECT_EQ(mouseDriverState().x, 50);
  EXPECT_EQ(mouseDriverState().y, 30);
  pushMotion(10, 24 + 3 * 30);  // on the left bar: clamped to the picture's edge
  b->pumpEvents();
  EXPECT_EQ(mouseDriverState().x, 0);
  b->close();
}

// A program that shows its picture before its first frame (a network game waiting for the other
// side) has its window in fullscreen from that picture on.
TEST(SdlBackend, FullscreenFromTheStartBeginsWithAPictureShownBeforeTheFirstFrame) {
  freshMachineInTheGamesMode();
  tSdlOptions o;
  o.fullscreen = true;
  std::unique_ptr<tBackend> b = openWindow(o);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->fullscreen());
  b->present();
  EXPECT_TRUE(b->fullscreen());
  b->close();
}

// The backend's window: SDL lists no windows, but numbers them from 1.
SDL_Window* backendWindow() {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

// The pixel at (x, y) of what the window shows, read back from its renderer: 0xRRGGBB.
uint32_t shownPixel(int x, int y) {
  SDL_Renderer* renderer = SDL_GetRenderer(backendWindow());
  const SDL_Rect at{x, y, 1, 1};
  uint32_t pixel = 0;
  EXPECT_NE(renderer, nullptr);
  EXPECT_EQ(SDL_RenderReadPixels(renderer, &at, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0) << SDL_GetError();
  return pixel & 0xFFFFFF;
}

TEST(SdlBackend, ThePointerHidesWhenTheMouseRestsAndShowsWhenItMoves) {
  freshMachineInTheGamesMode();
  for (int i = 0; i < 320 * 240; ++i) reinterpret_cast<uint32_t*>(videoMemory())[i] = 0x00102030;
  // The hardware cursor: a white 64 x 64 square at (100, 50).
  showWhiteCursorSquare(100, 50);

  double seconds = 0;
  tSdlOptions o;
  o.scale = 1;  // window pixels are picture pixels
  o.clock = [&] { return seconds; };
  std::unique_ptr<tBackend> b = openWindow(o);
  ASSERT_NE(b, nullptr);
  // The mouse moves at 5 s: the pointer shows for two seconds after the opening and after that.
  const struct {
    double at;
    bool moves;
    bool shown;
  } steps[] = {
      {0.0, false, true}, {1.9, false, true}, {2.1, false, false}, {4.9, false, false},
      {5.0, true, true},  {6.9, false, true}, {7.1, false, false},
  };
  for (const auto& step : steps) {
    seconds = step.at;
    if (step.moves) {
      pushMotion(200, 100);
      b->pumpEvents();
    }
    b->frame();
    EXPECT_EQ(shownPixel(120, 70), step.shown ? 0xFFFFFFu : 0x102030u)
        << "at " << step.at << " s (16777215, white, is the pointer)";
    EXPECT_EQ(shownPixel(20, 20), 0x102030u) << "the picture around it, at " << step.at << " s";
  }
  b->close();
}

// Alt+Enter three times, then F11: after each the window, the renderer's output and the picture
// inside it are what that state shows (on the 1024 x 768 offscreen desktop fullscreen is scale 3
// between bars of 32 and 24 pixels; the window is 960 x 720 without them). The software renderer
// draws into the window's own surface, which the offscreen driver resizes with the window; its
// OpenGL one keeps the drawable the window was opened with.
TEST(SdlBackend, FullscreenTogglesBackAndForthWithThePictureWhereItBelongs) {
  freshMachineInTheGamesMode();
  for (int i = 0; i < 320 * 240; ++i) reinterpret_cast<uint32_t*>(videoMemory())[i] = 0x00406080;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  tSdlOptions o;
  std::unique_ptr<tBackend> b = openWindow(o);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, nullptr);
  ASSERT_NE(b, nullptr);
  SDL_Window* window = backendWindow();
  ASSERT_NE(window, nullptr);
  b->frame();
  int startX = 0, startY = 0;
  SDL_GetWindowPosition(window, &startX, &startY);
  struct tShown {
    int w, h;     // window and output
    int x, y;     // the picture's top left
  };
  const tShown windowed{960, 720, 0, 0}, full{1024, 768, 32, 24};
  const struct {
    SDL_Scancode key;
    tShown shown;
  } steps[] = {{SDL_SCANCODE_RETURN, full}, {SDL_SCANCODE_RETURN, windowed}, {SDL_SCANCODE_RETURN, full},
               {SDL_SCANCODE_F11, windowed}};
  int step = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("toggle " + std::to_string(++step));
    pushKey(s.key, true, s.key == SDL_SCANCODE_RETURN ? KMOD_LALT : 0);
    pushKey(s.key, false);
    b->pumpEvents();
    b->frame();
    int w = 0, h = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetRendererOutputSize(SDL_GetRenderer(window), &ow, &oh);
    EXPECT_EQ(w, s.shown.w);
    EXPECT_EQ(h, s.shown.h);
    EXPECT_EQ(ow, s.shown.w);
    EXPECT_EQ(oh, s.shown.h);
    // The picture's corners are its colour, the pixels just outside them the bars' black.
    const int x0 = s.shown.x, y0 = s.shown.y, x1 = x0 + 959, y1 = y0 + 719;
    EXPECT_EQ(shownPixel(x0, y0), 0x406080u);
    EXPECT_EQ(shownPixel(x1, y1), 0x406080u);
    if (x0 > 0) {
      EXPECT_EQ(shownPixel(x0 - 1, y0), 0u);
      EXPECT_EQ(shownPixel(x1 + 1, y1), 0u);
      EXPECT_EQ(shownPixel(x0, y0 - 1), 0u);
      EXPECT_EQ(shownPixel(x1, y1 + 1), 0u);
    } else {
      int x = 0, y = 0;
      SDL_GetWindowPosition(window, &x, &y);
      EXPECT_EQ(x, startX) << "back where it was";
      EXPECT_EQ(y, startY);
    }
  }
  b->close();
}

TEST(SdlBackend, TheWindowIsNeverSmallerThanThePicture) {
  freshMachineInTheGamesMode();
  tSdlOptions o;
  o.scale = 2;
  std::unique_ptr<tBackend> b = openWindow(o);
  ASSERT_NE(b, nullptr);
  SDL_Window* window = backendWindow();
  ASSERT_NE(window, nullptr);
  int w = 0, h = 0;
  SDL_GetWindowMinimumSize(window, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  SDL_SetWindowSize(window, 200, 100);  // as a user dragging its corner inwards
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  b->close();
}

TEST(SdlBackend, TheWindowTakesTheGamesIcon) {
  freshMachineInTheGamesMode();
  tSdlOptions o;
  std::unique_ptr<tBackend> b = openWindow(o);
  ASSERT_NE(b, nullptr);
  // Three by two, every channel different, alpha from opaque to clear.
  const std::vector<uint32_t> icon = {0xFFFF0000, 0x8000FF00, 0x000000FF,
                                      0xFF123456, 0x7F654321, 0xFFFFFFFF};
  b->setIcon(3, 2, icon.data());
  EXPECT_NE(gIconSeen.window, nullptr);
  EXPECT_EQ(gIconSeen.window, backendWindow());
  EXPECT_EQ(gIconSeen.width, 3);
  EXPECT_EQ(gIconSeen.height, 2);
  EXPECT_EQ(gIconSeen.pixels, icon);
  b->close();
}

}  // namespace
}  // namespace dustup::platform
