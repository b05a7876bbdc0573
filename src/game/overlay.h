#pragma once
// What the port draws and hears over the game, after the game's own picture: which tanks the
// players drive and how hurt every tank is, each player's panel, who won each round and the
// match's score, the match's result, the key table on F1, pause (P, or when the window loses the
// focus), mute (M), the master volume (- and =), the title's choice of one or two players and the
// question before Escape leaves a match. None of it changes a rule or a number of the game; the
// classic picture (--classic) has none of it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/bindings.h"
#include "game/match.h"
#include "graphics/font.h"
#include "graphics/graph32.h"

namespace dustup {

class tController;
class tGlobalState;
struct tUserInterface;

constexpr int32_t kVolumeSteps = 8;
// Seconds a finished round stays in play, its winner shown, before the fade to the next one.
constexpr float kRoundHold = 2.0f;

struct tOverlaySettings {
  int32_t volume = kVolumeSteps;  // 0..kVolumeSteps
  bool mute = false;
  int32_t players = 1;            // the title's choice until a key makes another
  int32_t matchLength = kDefaultMatchLength;
  std::array<tKeySet, kMostPlayers> keys{defaultKeySet(1), defaultKeySet(2)};  // for the key table
  // Told the volume and the mute after a key changed them, to keep them.
  std::function<void(int32_t volume, bool mute)> soundChanged;
  // Told when the window went into or out of fullscreen.
  std::function<void(bool fullscreen)> fullscreenChanged;
};

class tOverlay {
 public:
  tOverlay(const tOverlaySettings& settings, const tUserInterface& ui);

  // Once a frame, before the game moves: the port's keys and the window's focus, which may pause
  // or resume the game; a destroyed driven tank hands control on; a finished round is scored; the
  // title's choice, the question before leaving and the match's result lead on to other modes.
  void input(tGlobalState& state, float dt);
  // A key the game should not take as "any key" at the title.
  static bool IsPortKey(uint8_t scanCode);
  // One of them is held, or the game is paused or shows the key table.
  bool AnyPortKeyHeld() const;
  // The players of the next battle: those the title's keys chose, or `current`.
  int32_t ChosenPlayers(int32_t current) const { return chosenPlayers > 0 ? chosenPlayers : current; }
  // Escape at the title: the program ends.
  bool QuitAsked() const { return quit; }
  // After the game's picture, fade included, into the screen's canvas view.
  void draw(const tGlobalState& state, const tView& canvas);
  // The lines of the key table, from the bindings, each in its four columns.
  const std::vector<std::array<std::string, 4>>& HelpLines() const { return helpLines; }

 private:
  void applyVolume();
  void soundKeys(float dt);
  void passControl();
  void scoreRound(tGlobalState& state);
  void drawTankMarks(const tView& world) const;
  void drawPanel(const tView& canvas, const tController* controller, tPoint at, std::string& text);
  void drawCentred(const tView& canvas, int32_t y, const std::string& text, tColor colour) const;
  void drawLarge(const tView& canvas, int32_t y, const tTextPicture& picture, tColor colour) const;
  void drawResult(const tView& canvas) const;

  const tUserInterface& ui;
  const tFont* font = nullptr;
  std::function<void(int32_t, bool)> soundChanged;
  std::function<void(bool)> fullscreenChanged;
  bool fullscreen = false;  // as the window was at the last frame
  bool paused = false;    // by P or by the lost focus
  bool help = false;      // the key table is up
  bool asking = false;    // "Leave the match?" is up
  bool result = false;    // the match's result is up, until a key
  bool quit = false;
  bool focused = true;
  bool mute = false;
  int32_t volumeStep = kVolumeSteps;
  float volumeShown = 0;  // seconds the volume stays on screen
  int32_t settingsPlayers = 1;
  int32_t chosenPlayers = 0;  // 0: none chosen at this title
  int32_t matchLength = kDefaultMatchLength;
  tMatch match;
  bool matchStarted = false;
  bool tallied = false;   // the ending battle is in the score
  int32_t winner = -1;    // team of the last battle's winner, -1 for none (both fell)
  bool scored = false;    // a round of this match has ended
  // Texts kept between frames, so that drawing them allocates nothing.
  std::string scoreText, panelText1, panelText2, volumeText;
  std::vector<std::array<std::string, 4>> helpLines;
  // The round's outcomes, drawn large: both fell, player 1, player 2, the computer wins.
  std::array<tTextPicture, 4> banners;
  const tTextPicture* banner = nullptr;  // the last round's
  std::unique_ptr<tPage> logo;  // the game's name, cut from the title picture at half size
};

}  // namespace dustup
