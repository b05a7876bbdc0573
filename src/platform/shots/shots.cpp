/*
 * Captures the adapter's picture into one reused frame and writes it out as PNG files. The
 * numbered pictures and the closing screenshot share that frame, so close() writes whatever
 * frame() or shown() captured last.
 */
#include "platform/shots/shots.h"

#include <cstdio>
#include <filesystem>

#include "platform/shots/png_writer.h"

namespace dustup::platform {

tShotWriter::tShotWriter(tShotOptions options) : options_(std::move(options)) {
  // Zero would make the modulo in frame() divide by zero.
  if (options_.every == 0) options_.every = 1;
  if (!options_.shotsFolder.empty()) {
    std::error_code ignored;  // a folder that cannot be made shows as shots not written
    std::filesystem::create_directories(options_.shotsFolder, ignored);
  }
}

void tShotWriter::frame() {
  const uint32_t index = frames_++;
  // With `every` at 3, frames 0, 3 and 6 are written; a recorded failure ends the folder's
  // pictures, not the counting.
  const bool shot = !options_.shotsFolder.empty() && index % options_.every == 0 && failure_.empty();
  if (shot || !options_.screenshot.empty()) captureDisplay(last_, false);
  if (!shot) return;
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06u.png", unsigned(index));
  write(options_.shotsFolder + name);
}

void tShotWriter::shown() {
  if (!options_.screenshot.empty()) captureDisplay(last_, false);
}

void tShotWriter::write(const std::string& file) {
  std::string error;
  if (writePng(file, last_.width, last_.height, last_.pixels.data(), error)) {
    written_.push_back(file);
  } else if (failure_.empty()) {
    failure_ = "could not write the screenshot " + file + ": " + error;
  }
}

void tShotWriter::close() {
  if (closed_) return;
  closed_ = true;
  if (options_.screenshot.empty()) return;
  // Nothing is captured yet when the run ends before its first frame.
  if (last_.pixels.empty()) captureDisplay(last_, false);
  write(options_.screenshot);
}

}  // namespace dustup::platform
