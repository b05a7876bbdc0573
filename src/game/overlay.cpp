/*
 * Lays the port's own keys, texts and marks over a running game, steering it only through the
 * state it is handed. Early in a frame, input turns key presses and window focus into a few flags
 * and folds them into one stopped flag; while that holds, no round is scored and no tank handed
 * on. Otherwise it follows the battle's phases, and a battle that ends with another to follow is
 * tallied once, which sets the score text and banner. After the game's picture, draw reads those
 * same flags and texts and changes no game state. Resources must be loaded before construction,
 * which takes the font and title page from them.
 */
#include "game/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/mixer.h"
#include "game/backend_setup.h"
#include "game/controller.h"
#include "game/game.h"
#include "game/hud.h"
#include "game/game_mode.h"
#include "game/resources.h"
#include "game/tank.h"
#include "input/keyboard.h"
#include "platform/pc/backend.h"
#include "platform/pc/scan_codes.h"
#include "platform/pc/window_focus.h"

namespace dustup {

namespace {

const char* const kTeamNames[2] = {"Blue", "Red"};
const tColor kTeamColours[2] = {RGBA(96, 176, 255, 255), RGBA(255, 96, 72, 255)};
const tColor kHeadingColour = RGBA(255, 255, 128, 255);
const tColor kQuietColour = RGBA(200, 200, 210, 255);
const tColor kFrameRateColour = RGBA(170, 170, 180, 255);
constexpr int32_t kBarWidth = 12;
constexpr int32_t kBannerScale = 3;
// The title picture's name, and where its half-size copy stands at the title.
constexpr tRect kLogoSource{32, 12, 256, 80};
// The half-size copy is 128 pixels wide, so (320 - 128) / 2 = 96 centres it on the canvas.
constexpr tPoint kLogoAt{96, 28};
// The key table's columns: what a key does, player 1's key (or everyone's), player 2's, the pad's.
const int32_t kHelpColumns[] = {6, 150, 206, 262};
constexpr int32_t kHelpLineHeight = 10;

const uint8_t kPause = uint8_t(sharedKey(acPause)), kMute = uint8_t(sharedKey(acMute));
const uint8_t kVolumeDown = uint8_t(sharedKey(acVolumeDown)), kVolumeUp = uint8_t(sharedKey(acVolumeUp));
const uint8_t kHelpKey = uint8_t(sharedKey(acHelp)), kLeave = uint8_t(sharedKey(acLeave));
const uint8_t kLeaveYes = uint8_t(sharedKey(acLeaveYes));

// Gives null for a computer's controller and also for an empty pointer, so callers test the result
// before using it.
tHumanController* human(const std::unique_ptr<tController>& c) { return dynamic_cast<tHumanController*>(c.get()); }

// The limits are strict: exactly half health is already yellow, and exactly a quarter is already
// red.
tColor healthColour(float f) {
  if (f > 0.5f) return RGBA(64, 220, 64, 255);
  if (f > 0.25f) return RGBA(240, 200, 48, 255);
  return RGBA(240, 64, 48, 255);
}

// A half-size copy of the name, each pixel the mean of four.
std::unique_ptr<tPage> cutLogo(const tPage* title) {
  // The cut reaches column 32 + 256 = 288 and row 12 + 80 = 92, so a smaller picture would be read
  // past its edge. With null returned, draw leaves the logo out.
  if (!title || title->width < kLogoSource.x + kLogoSource.w || title->height < kLogoSource.y + kLogoSource.h) return nullptr;
  auto page = std::make_unique<tPage>(kLogoSource.w / 2, kLogoSource.h / 2);
  for (int32_t y = 0; y < page->height; y++)
    for (int32_t x = 0; x < page->width; x++) {
      int32_t r = 0, g = 0, b = 0;
      // k walks a 2 by 2 block: k % 2 is the column and k / 2 the row. Pixel (5, 3) of the copy
      // averages columns 42 and 43 of rows 18 and 19. The source's alpha is ignored and the copy
      // is opaque.
      for (int32_t k = 0; k < 4; k++) {
        const tColor c = title->GetPixel(kLogoSource.x + 2 * x + k % 2, kLogoSource.y + 2 * y + k / 2);
        r += c.r, g += c.g, b += c.b;
      }
      *page->PixelAddr(x, y) = RGBA(r / 4, g / 4, b / 4, 255);
    }
  return page;
}

// The key table: a heading, a line per binding in four columns, the debug keys.
std::vector<std::array<std::string, 4>> helpText(const std::array<tKeySet, kMostPlayers>& keys) {
  std::vector<std::array<std::string, 4>> lines = {{"Keys", "Player 1", "Player 2", "Pad"}};
  for (const tKeyRow& row : keyRows(keys)) lines.push_back({row.help, row.player1, row.player2, row.pad});
  // A line given as one string leaves its other three columns empty, so the long text can run
  // across them.
  lines.push_back({"Debug (battle, at the mouse): 1 dig  2 sand  3 lava"});
  lines.push_back({"4 spray  8 blast  9 sparks  B bounds  F4 F5 G"});
  lines.push_back({"Any key to go back"});
  return lines;
}

}  // namespace

tOverlay::tOverlay(const tOverlaySettings& settings, const tUserInterface& u)
    : ui(u), font(GameFont()), soundChanged(settings.soundChanged), fullscreenChanged(settings.fullscreenChanged) {
  // Taking the window's present state here keeps the first input from reporting a change that no
  // one made.
  if (const platform::tBackend* backend = platform::currentBackend()) fullscreen = backend->fullscreen();
  mute = settings.mute;
  volumeStep = std::clamp(settings.volume, 0, kVolumeSteps);
  settingsPlayers = std::clamp(settings.players, 1, kMostPlayers);
  matchLength = std::clamp(settings.matchLength, 1, kLongestMatch);
  applyVolume();
  // The panel and volume texts are formatted in buffers of 48 and 16 characters, terminator
  // included, so these reserves hold their longest text. Enlarge both together.
  scoreText.reserve(64);
  panelText1.reserve(48);
  panelText2.reserve(48);
  volumeText.reserve(16);
  helpLines = helpText(settings.keys);
  // Made once: drawing them allocates nothing at a round's end.
  const char* const outcomes[4] = {"Both sides fell", "Player 1 wins", "Player 2 wins", "Computer wins"};
  for (size_t i = 0; i < banners.size(); i++) MakeTextPicture(banners[i], font, outcomes[i]);
  logo = cutLogo(TitlePage());
}

bool tOverlay::IsPortKey(uint8_t s) {
  return s == kHelpKey || s == kPause || s == kMute || s == kVolumeDown || s == kVolumeUp;
}

// The question before leaving and the match's result count too, not only the keys, the pause and
// the key table.
bool tOverlay::AnyPortKeyHeld() const {
  for (uint8_t s : {kHelpKey, kPause, kMute, kVolumeDown, kVolumeUp})
    if (KeyHeld(s) || KeyPressed(s)) return true;
  return help || paused || asking || result;
}

// Muting sends 0 but leaves volumeStep alone, so unmuting returns to the old level. Step 4 of 8
// gives 0.5.
void tOverlay::applyVolume() {
  setMasterVolume(mute ? 0.0f : float(volumeStep) / float(kVolumeSteps));
}

void tOverlay::soundKeys(float dt) {
  bool changed = false;
  if (KeyPressed(kMute)) {
    mute = !mute;
    changed = true;
  }
  const bool down = KeyPressed(kVolumeDown), up = KeyPressed(kVolumeUp);
  // If both keys go down in one frame, up wins. At step 8 another press up changes no level, yet
  // still unmutes, shows the volume and calls soundChanged.
  if (down || up) {
    volumeStep = std::clamp(volumeStep + (up ? 1 : -1), 0, kVolumeSteps);
    mute = false;
    changed = true;
  }
  if (changed) {
    applyVolume();
    volumeShown = 1;
    if (soundChanged) soundChanged(volumeStep, mute);
  }
  // Runs while the game is stopped as well, because input calls soundKeys before it returns early;
  // the volume text therefore times out during a pause.
  volumeShown = std::max(0.0f, volumeShown - dt);
}

void tOverlay::passControl() {
  const tWorld& w = World();
  for (tHumanController* player : {human(w.controller1), human(w.controller2)}) {
    // Computer controllers come through as null and are skipped. The check is repeated on frames
    // of the running phase, so a tank lost in one frame is replaced at the start of the next that
    // is not stopped.
    if (!player || player->CurrentTank()->IsAlive()) continue;
    // As the next-tank key would: the next live tank of the team, at once.
    player->tankCooldown = 0;
    player->ChangeTank();
  }
}

void tOverlay::scoreRound(tGlobalState& state) {
  // Set at once so that the remaining frames of the ending phase do not score the round again;
  // input clears it when a battle is running.
  tallied = true;
  const int32_t live0 = CountLiveTanks(0), live1 = CountLiveTanks(1);
  // A side wins only if it has live tanks and the other has none: 2 against 0 gives team 0, 0
  // against 1 gives team 1. Equal fates give -1.
  winner = live0 > 0 && live1 == 0 ? 0 : live1 > 0 && live0 == 0 ? 1 : -1;
  match.roundEnded(winner);
  scored = true;
  match.writeScore(scoreText);
  // The index follows the order of the outcomes in the constructor. Team 0 takes banner 1; team 1
  // takes banner 2 with two players and 3 against the computer.
  banner = winner < 0 ? &banners[0] : &banners[1 + (winner == 1 ? 0 : match.players() >= 2 ? 1 : 2)];
  // The round stays in play a while, its winner named, before the fade.
  state.phaseCountdown += kRoundHold;
}

void tOverlay::input(tGlobalState& state, float dt) {
  // Keys other than the port's own close the key table; they reach the game as well.
  bool other = false;
  for (uint8_t s = 1; s < 0x59; s++) {
    // Escape is not among the port's keys here, so it counts as another key and closes the key
    // table; helpWasUp then stops the same press from also raising the question or quitting.
    if (IsPortKey(s)) continue;
    other |= KeyPressed(s);
  }
  quit = false;
  const bool helpWasUp = help;  // a key that closes the key table does nothing else of the port's
  if (help && other) help = false;
  else if (KeyPressed(kHelpKey)) help = !help;
  if (KeyPressed(kPause) && !asking && !result) paused = !paused;
  soundKeys(dt);
  if (const platform::tBackend* backend = platform::currentBackend()) {
    const bool full = backend->fullscreen();
    if (full != fullscreen && fullscreenChanged) fullscreenChanged(full);
    fullscreen = full;
  }
  const bool nowFocused = platform::windowFocused();
  // Only the loss of focus acts, and its return does not resume: P does. If the question was up at
  // the time, the game is still paused after it is answered.
  if (focused && !nowFocused) paused = true;  // minimised or in the background
  focused = nowFocused;

  const bool battle = state.mode == gmBattle;
  if (asking) {
    // Y leaves for the title; N or Escape again stays.
    if (KeyPressed(kLeaveYes)) {
      asking = false;
      state.nextMode = gmTitle;
      // Must come before the phase is set, since it reads the old one. A fade already under way is
      // shortened but never lengthened: 2.5 seconds left become 1, while 0.4 stay 0.4.
      state.phaseCountdown = state.phase == gpEnding ? std::min(state.phaseCountdown, 1.0f) : 1.0f;
      state.phase = gpEnding;
    } else if (KeyPressed(kScanN) || KeyPressed(kLeave)) {
      asking = false;
    }
  } else if (result) {
    if (other) {
      // The phase is still the ending one from when the result came up, so changing the next mode
      // is enough. It also makes the test at the bottom false, which keeps the result from
      // reopening.
      result = false;
      state.nextMode = gmTitle;
    }
  } else if (KeyPressed(kLeave) && !helpWasUp) {
    // A battle already on its way to the title does not ask again.
    if (battle && !(state.phase == gpEnding && state.nextMode == gmTitle)) asking = true;
    else if (state.mode == gmTitle) quit = true;
  }

  const bool stopped = paused || help || asking || result;
  // The sound is told only when the state changes, not on every frame.
  if (stopped != state.paused) setSoundPaused(stopped);
  state.paused = stopped;
  if (stopped) return;

  if (state.mode == gmTitle) {
    // Back at the title, the old match is forgotten: the next battle starts a new one, and the old
    // score leaves the corner.
    matchStarted = false;
    scored = false;
    if (state.phase == gpRunning) {
      if (KeyPressed(kScan1)) chosenPlayers = 1;
      if (KeyPressed(kScan2)) chosenPlayers = 2;
    }
    return;
  }
  if (!battle) return;
  if (!matchStarted) {
    matchStarted = true;
    // The choice is moved into settingsPlayers before chosenPlayers is cleared, so a later match
    // started without pressing 1 or 2 keeps the same number of players.
    settingsPlayers = ChosenPlayers(settingsPlayers);  // any key starts this kind again
    match.start(settingsPlayers, matchLength);
    chosenPlayers = 0;
  }
  if (state.phase == gpRunning) {
    tallied = false;
    passControl();
  }
  // A battle left for the title has another next mode and is not scored.
  if (state.phase == gpEnding && !tallied && state.nextMode == gmBattle) scoreRound(state);
  // The match is won: its result stays up from the fade's start until a key.
  if (match.over() && tallied && state.phase == gpEnding && state.nextMode == gmBattle && state.phaseCountdown <= 1.0f) {
    // The stopped flag was worked out earlier in this frame, so the pause is applied by hand here.
    // The next frame finds it already set and does not pause the sound twice.
    result = true;
    state.paused = true;
    setSoundPaused(true);
  }
}

void tOverlay::drawCentred(const tView& canvas, int32_t y, const std::string& text, tColor colour) const {
  // The canvas is 320 wide, so text 40 wide starts at 160 - 20 = 140. The black copy goes first,
  // one pixel down and right, as a shadow.
  const tRect box = MeasureText(font, text);
  RenderText(font, canvas, 160 - box.w / 2 + 1, y + 1, text, colorBlack());
  RenderText(font, canvas, 160 - box.w / 2, y, text, colour);
}

void tOverlay::drawLarge(const tView& canvas, int32_t y, const tTextPicture& picture, tColor colour) const {
  if (!picture.page) return;
  const tPage& page = *picture.page;
  const int32_t w = page.width * kBannerScale, h = page.height * kBannerScale;
  const int32_t x = 160 - w / 2;
  // The dark band leaves 6 pixels above and below the text: a picture 8 high becomes 24, and its
  // band 36.
  canvas.FillRect(Rect(0, y - 6, 320, h + 12), RGBA(0, 0, 0, 150));
  // Each pixel of the text a square block, its shadow first, one block down and right.
  for (const bool shadow : {true, false})
    for (int32_t py = 0; py < page.height; py++)
      for (int32_t px = 0; px < page.width; px++) {
        const tColor p = page.GetPixel(px, py);
        if (p.a == 0) continue;
        const tColor c = shadow ? RGBA(0, 0, 0, p.a)
                                : RGBA(colour.r * p.r / 255, colour.g * p.g / 255, colour.b * p.b / 255, p.a);
        const int32_t d = shadow ? kBannerScale : 0;
        canvas.FillRect(Rect(x + px * kBannerScale + d, y + py * kBannerScale + d, kBannerScale, kBannerScale), c);
      }
}

void tOverlay::drawTankMarks(const tView& world) const {
  const tWorld& w = World();
  const tTank* driven[2] = {nullptr, nullptr};
  tColor colour[2] = {};
  int32_t n = 0;
  for (const tHumanController* player : {human(w.controller1), human(w.controller2)}) {
    if (!player) continue;
    driven[n] = player->CurrentTank();
    colour[n] = kTeamColours[driven[n]->team & 1];
    n++;
  }
  const tTankList& tanks = *w.tanks;
  for (int32_t i = 0; i < tanks.Count(); i++) {
    const auto* t = static_cast<const tTank*>(tanks.Get(i));
    // The hit point test also protects the division below.
    if (!t->IsAlive() || t->chassis.hitPoints <= 0) continue;
    const int32_t x = t->RoundX() - kBarWidth / 2, y = t->RoundY() - 10;
    const float f = std::clamp(t->health / float(t->chassis.hitPoints), 0.0f, 1.0f);
    world.FillRect(Rect(x - 1, y - 1, kBarWidth + 2, 4), RGBA(0, 0, 0, 200));
    // Health 30 of 100 gives 3.6, drawn as 4 of the 12 pixels. Very low health can round to an
    // empty bar.
    world.FillRect(Rect(x, y, int32_t(std::lrint(f * kBarWidth)), 2), healthColour(f));
    // The rows are 7, 5, 3 and 1 pixels long, each starting one further right, so the point lies
    // over the tank's centre.
    for (int32_t k = 0; k < n; k++) {
      if (t != driven[k]) continue;
      // A small arrow above the bar, in the player's colour, points at the tank they drive.
      for (int32_t r = 0; r < 4; r++) world.HLine(tPoint{t->RoundX() - 3 + r, y - 7 + r}, 7 - 2 * r, r == 0 ? colorBlack() : colour[k]);
    }
  }
}

void tOverlay::drawPanel(const tView& canvas, const tController* controller, tPoint at, std::string& text) {
  const tTank* tank = controller ? controller->CurrentTank() : nullptr;
  if (!tank) return;
  const uint8_t team = tank->team & 1;
  const tHumanController* player = dynamic_cast<const tHumanController*>(controller);
  char line[48];
  std::snprintf(line, sizeof line, "%s %s", player ? (player->player == 2 ? "Player 2" : "Player 1") : "Computer",
                kTeamNames[team]);
  text.assign(line);
  RenderText(font, canvas, at.x + 3, at.y + 18, text, colorBlack());
  RenderText(font, canvas, at.x + 2, at.y + 17, text, kTeamColours[team]);
  // Rounded up, so a tank with 0.2 health left shows 1 and not 0.
  const int32_t health = int32_t(std::ceil(std::max(tank->health, 0.0f)));
  if (tank->IsAir())
    std::snprintf(line, sizeof line, "Health %d", int(health));
  else
    std::snprintf(line, sizeof line, "Health %d  Angle %d  Power %d", int(health), int(std::lrint(tank->aimAngle)),
                  int(std::lrint(tank->power)));
  text.assign(line);
  RenderText(font, canvas, at.x + 3, at.y + 28, text, colorBlack());
  RenderText(font, canvas, at.x + 2, at.y + 27, text, colorWhite());
}

void tOverlay::drawResult(const tView& canvas) const {
  canvas.FillRect(Rect(0, 0, 320, 240), RGBA(0, 0, 0, 210));
  const int32_t w = match.winner();
  drawCentred(canvas, 70, "Match over", kHeadingColour);
  if (banner) drawLarge(canvas, 92, *banner, w >= 0 ? kTeamColours[w] : colorWhite());
  drawCentred(canvas, 140, scoreText, colorWhite());
  drawCentred(canvas, 170, "Press a key", kQuietColour);
}

void tOverlay::draw(const tGlobalState& state, const tView& canvas) {
  if (state.mode == gmBattle) {
    const tWorld& w = World();
    tView world = canvas;
    // Only this copy of the view is shifted, so the marks can use the tanks' world positions while
    // the panels keep canvas positions.
    world.origin = tPoint{32, 0};
    drawTankMarks(world);
    drawPanel(canvas, w.controller1.get(), ui.hud1->pos, panelText1);
    drawPanel(canvas, w.controller2.get(), ui.hud2->pos, panelText2);
    // The banner gives way once the result is up, because drawResult draws it itself.
    if (state.phase == gpEnding && tallied && !result && banner)
      drawLarge(canvas, 96, *banner, winner < 0 ? colorWhite() : kTeamColours[winner]);
  }
  {
    // The number in the corner is the frame rate: said so under it, in the margin beside the world.
    const tRect rate = ui.fpsLabel->AbsoluteRect();
    RenderText(font, canvas, rate.x, rate.y + 9, "fps", kFrameRateColour);
  }
  if (state.mode == gmTitle) {
    if (logo) canvas.DrawPage(*logo, kLogoAt);
    drawCentred(canvas, 206, "1  one player    2  two players    F1  keys", kQuietColour);
  }
  if (scored) {
    // Aligned to the right: the text ends at column 316 whatever its width.
    const tRect box = MeasureText(font, scoreText);
    RenderText(font, canvas, 316 - box.w, 230, scoreText, RGBA(230, 230, 230, 255));
  }
  if (volumeShown > 0) {
    char text[16];
    if (mute)
      std::snprintf(text, sizeof text, "Muted");
    else
      std::snprintf(text, sizeof text, "Volume %d/%d", int(volumeStep), int(kVolumeSteps));
    volumeText.assign(text);
    drawCentred(canvas, 40, volumeText, colorWhite());
  }
  // Several flags can be set together, but one screen shows at a time, in this order. With the
  // window in the background during the question, the question stays visible and "Paused" appears
  // after it.
  if (result) {
    drawResult(canvas);
  } else if (help) {
    canvas.FillRect(Rect(0, 0, 320, 240), RGBA(0, 0, 0, 210));
    for (size_t i = 0; i < helpLines.size(); i++)
      for (size_t column = 0; column < 4; column++)
        RenderText(font, canvas, kHelpColumns[column], 6 + kHelpLineHeight * int32_t(i), helpLines[i][column],
                   i == 0 ? kHeadingColour : colorWhite());
  } else if (asking) {
    canvas.FillRect(Rect(0, 0, 320, 240), RGBA(0, 0, 0, 150));
    drawCentred(canvas, 108, "Leave the match? Y / N", colorWhite());
  } else if (paused) {
    canvas.FillRect(Rect(0, 0, 320, 240), RGBA(0, 0, 0, 128));
    drawCentred(canvas, 108, "Paused", colorWhite());
    drawCentred(canvas, 122, "P to go on", kQuietColour);
  }
}

}  // namespace dustup
