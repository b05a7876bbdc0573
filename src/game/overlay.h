#pragma once
// What the port draws and hears over the game, after the game's own picture: which tank the
// player drives and how hurt every tank is, the aim of a ground tank, who won each battle and the
// score, the key table on F1, pause (P, or when the window loses the focus), mute (M) and the
// master volume (- and =). None of it changes a rule or a number of the game; the classic
// picture (--classic) has none of it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graph32.h"

namespace dustup {

class tController;
class tFont;
class tGlobalState;
struct tUserInterface;

constexpr int32_t kVolumeSteps = 8;

struct tOverlaySettings {
  int32_t volume = kVolumeSteps;  // 0..kVolumeSteps
  bool mute = false;
};

class tOverlay {
 public:
  tOverlay(const tOverlaySettings& settings, const tUserInterface& ui);

  // Once a frame, before the game moves: the port's keys and the window's focus, which may pause
  // or resume the game; a destroyed driven tank hands control on; a finished battle is scored.
  void input(tGlobalState& state, float dt);
  // A key the game should not take as "any key" at the title.
  static bool IsPortKey(uint8_t scanCode);
  // One of them is held, or the game is paused or shows the key table.
  bool AnyPortKeyHeld() const;
  // After the game's picture, fade included, into the screen's canvas view.
  void draw(const tGlobalState& state, const tView& canvas);

 private:
  bool pressed(uint8_t scanCode);  // held now and not at the last frame
  void applyVolume();
  void passControl();
  void drawTankMarks(const tView& world, const tController* player) const;
  void drawPanel(const tView& canvas, const tController* player);
  void drawCentred(const tView& canvas, int32_t y, const std::string& text, tColor colour) const;

  const tUserInterface& ui;
  const tFont* font = nullptr;
  std::array<uint8_t, 128> wasHeld{};
  bool paused = false;    // by P or by the lost focus
  bool help = false;      // the key table is up
  bool focused = true;
  bool mute = false;
  int32_t volumeStep = kVolumeSteps;
  float volumeShown = 0;  // seconds the volume stays on screen
  std::array<int32_t, 2> wins{};
  bool tallied = false;   // the ending battle is in the score
  int32_t winner = -1;    // team of the last battle's winner, -1 for none (both fell)
  bool scored = false;    // a battle has ended since the start
  // Texts kept between frames, so that drawing them allocates nothing.
  std::string scoreText, panelText, volumeText;
  std::vector<std::string> helpLines;
  std::unique_ptr<tPage> logo;  // the game's name, cut from the title picture at half size
};

}  // namespace dustup
