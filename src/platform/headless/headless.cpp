/*
 * Runs the program without a window, feeding it input from a timed script. parseInputScript turns
 * the text into events sorted by frame, and the backend walks through them with a cursor that only
 * moves forward. Each frame call takes the picture, then the sound, then delivers the input due,
 * so input acts on the following frame. close ends the screenshots and marks the audio device
 * closed.
 */
#include "platform/headless/headless.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "platform/pc/audio_out.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/pc/mouse_driver.h"
#include "platform/pc/pc.h"
#include "platform/pc/scan_codes.h"

namespace dustup::platform {

namespace {

// A word of the script as a message quotes it: at most a few dozen characters of it, so that a
// line of megabytes does not come back whole.
std::string quoted(const std::string& word) {
  constexpr size_t kShown = 32;
  if (word.size() <= kShown) return "\"" + word + "\"";
  return "\"" + word.substr(0, kShown) + "...\" (" + std::to_string(word.size()) + " characters)";
}

// The whole word must be a number that fits: "12x", "+5" and an empty word are refused.
bool toInt(const std::string& s, int32_t& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

// On failure `events` still holds what was parsed before the bad line, not yet sorted.
bool parseInputScript(const std::string& text, std::vector<tScriptEvent>& events,
                      std::string& error) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  events.clear();
  while (std::getline(in, line)) {
    ++lineNo;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    const auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    int32_t frame = 0;
    if (!toInt(w[0], frame) || frame < 0) return fail("frame number expected");
    if (w.size() < 2) return fail("event expected");
    tScriptEvent e;
    e.frame = uint32_t(frame);
    const std::string& what = w[1];
    if (what == "down" || what == "up" || what == "tap") {
      if (w.size() != 3) return fail("one key expected");
      if (!scanCodeByName(w[2], e.code)) return fail("unknown key " + quoted(w[2]));
      e.kind = what == "up" ? tScriptEvent::seKeyUp : tScriptEvent::seKeyDown;
      events.push_back(e);
      // "10 tap Space" becomes a press at 10 and a release at 11.
      if (what == "tap") {
        e.kind = tScriptEvent::seKeyUp;
        e.frame += 1;
        events.push_back(e);
      }
    } else if (what == "mouse") {
      if (w.size() != 4 || !toInt(w[2], e.x) || !toInt(w[3], e.y)) return fail("x and y expected");
      e.kind = tScriptEvent::seMouse;
      events.push_back(e);
    } else if (what == "buttons") {
      int32_t mask = 0;
      if (w.size() != 3 || !toInt(w[2], mask) || mask < 0 || mask > 7) {
        return fail("button mask 0..7 expected");
      }
      e.kind = tScriptEvent::seButtons;
      e.code = uint16_t(mask);
      events.push_back(e);
    } else if (what == "quit") {
      if (w.size() != 2) return fail("nothing expected after quit");
      e.kind = tScriptEvent::seQuit;
      events.push_back(e);
    } else {
      return fail("unknown event " + quoted(what));
    }
  }
  // Lines may come in any order, and deliver relies on the sorting. Stability keeps script order
  // within a frame: after "5 tap A" and "6 down A", the release at 6 still comes before the new
  // press.
  std::stable_sort(events.begin(), events.end(),
                   [](const tScriptEvent& a, const tScriptEvent& b) { return a.frame < b.frame; });
  return true;
}

// The shot options are read from options_, not from the parameter, which has been moved from by
// then; this needs options_ to be declared before shots_.
tHeadlessBackend::tHeadlessBackend(tHeadlessOptions options)
    : options_(std::move(options)),
      shots_(tShotOptions{options_.screenshot, options_.shotsFolder, options_.every}) {
  if (options_.sound) setAudioDeviceOpen(true);
}

void tHeadlessBackend::deliver(uint32_t upToFrame) {
  const auto& ev = options_.events;
  // The <= lets the first call, with frame 1, also take the events of frame 0.
  for (; next_ < ev.size() && ev[next_].frame <= upToFrame; ++next_) {
    const tScriptEvent& e = ev[next_];
    switch (e.kind) {
      case tScriptEvent::seKeyDown: keyEvent(e.code, true); break;
      case tScriptEvent::seKeyUp: keyEvent(e.code, false); break;
      case tScriptEvent::seMouse: mouseMovedTo(e.x, e.y); break;
      case tScriptEvent::seButtons: mouseButtonsChanged(e.code); break;
      // The loop goes on after a quit, so later events of the same frame are still delivered.
      case tScriptEvent::seQuit: requestBreak(); break;
    }
  }
}

void tHeadlessBackend::frame() {
  shots_.frame();
  if (options_.sound) {
    const auto& pulls = options_.soundPulls;
    // Without a list of pulls each frame takes 44100 / 60 = 735 sample frames.
    if (pulls.empty()) pullSound(kAudioRate / 60);
    // frames_ is raised only below, so frames_ + 1 is the number of the current call. Several
    // pulls may fall due in one call.
    for (; nextPull_ < pulls.size() && pulls[nextPull_].first <= frames_ + 1; ++nextPull_) pullSound(pulls[nextPull_].second);
  }
  deliver(++frames_);
}

void tHeadlessBackend::pullSound(uint32_t frames) {
  // 735 sample frames need 1470 samples, as each holds a left and a right one.
  std::vector<int16_t> block(size_t(std::max(frames, 1u)) * kAudioChannels);  // an empty pull too has a buffer
  renderAudio(block.data(), frames);
  // renderAudio has released the platform lock by now, so the receiver runs outside it.
  options_.sound(block.data(), frames);
}

// Nothing to poll: scripted input arrives through frame alone.
void tHeadlessBackend::pumpEvents() {}

void tHeadlessBackend::close() {
  shots_.close();
  if (options_.sound) setAudioDeviceOpen(false);
}

}  // namespace dustup::platform
