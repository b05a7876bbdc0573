#pragma once
// The game's side of the frame loop: input, music, the world, the terrain, the controllers, the
// user interface, the title's scan lines and the fades, all drawn into the screen's canvas.

#include <memory>
#include <string>

#include "game/battle.h"
#include "game/hud.h"
#include "game/mode_music.h"
#include "game/overlay.h"
#include "graphics/screen_layer.h"
#include "graphics/screen_note.h"
#include "game/frame_loop.h"

namespace dustup {

class tGameFrameParts : public tGameParts {
 public:
  // Call after the resources, the video mode and the world exist: paints the sky, shows the
  // background and builds the user interface.
  // Without settings, the classic picture: no overlay.
  explicit tGameFrameParts(const tOverlaySettings* overlaySettings = nullptr);
  ~tGameFrameParts() override;

  void updateInput() override;
  void fillMusic() override;
  bool anyKeyHeld() override;
  bool keyHeld(uint8_t scanCode) override;
  bool quitAsked() override;
  void showFrameRate(const std::string& text) override;
  void setUpTitle() override;
  void setUpBattle() override;
  void setTitleColour(tColor colour) override;
  void debugKeys(float dt) override;
  void clearScreen() override;
  void updateWorld(float dt) override;
  void updateTerrain(float dt) override;
  void updateGui(float dt) override;
  void updateControllers(float dt) override;
  void drawWorld() override;
  void drawTerrain() override;
  void drawScanLines() override;
  void drawGui() override;
  void drawFade(float factor) override;
  void portKeys(tGlobalState& state, float dt) override;
  void drawOverlay(const tGlobalState& state) override;
  void flip() override;
  int32_t liveTanks(int32_t team) override;
  bool stopRequested() override;

  // The tracks of the title and of the battles, the title's playing now: each mode's set-up
  // switches to its own track (fading it in), unless that track plays already. Until this is
  // called the music is left alone.
  void setModeMusic(const std::string& title, const std::string& battle);
  // Who plays the battles from now on (the title's choice may change the count).
  void setPlayers(const tPlayers& p) { players = p; }
  const tPlayers& battlePlayers() const { return players; }

  // A value and what it is, in the bottom corner below the frame rate, as that is shown: the
  // input delay of a network game. It goes over the picture the window shows after each flip,
  // never into the canvas the fingerprints read; the classic picture has none.
  void setCornerNote(std::string value, std::string label);

  const tUserInterface& ui() const { return userInterface; }
  // What the screen presents while the title runs, or none.
  const tPage* TitleLayer() const { return titleLayer.Page(); }

 private:
  // The canvas view with its origin at the world's top-left, screen x = 32.
  tView gameView;
  tUserInterface userInterface;
  // The title's picture: the canvas with the scan lines over the world, then the user
  // interface (its children the layer's pieces) and the fades over them. Composed again only
  // where the canvas changed, it is what the screen sends while the title runs; the canvas
  // itself keeps the world without them.
  tScreenLayer titleLayer;
  bool hitMasks = false;  // F5 was held at this frame's debug keys
  std::unique_ptr<tOverlay> overlay;  // none in the classic picture
  std::unique_ptr<tModeMusic> modeMusic;  // none: the music is left alone
  tPlayers players;
  std::string cornerValue, cornerLabel;
  tScreenNote cornerNote;

  void pointPanels();
  void showCornerNote();
  // Where the user interface and the fades are drawn: the title layer while shown, else the canvas.
  tView topView();
};

}  // namespace dustup
