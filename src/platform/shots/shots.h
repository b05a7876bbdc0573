#pragma once
// Pictures of the run written as PNG files, by either backend: every `every`-th frame into a
// folder, and the last frame into one file when the run ends. They show video memory as the
// game left it, without the hardware cursor, which the adapter lays over the picture.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/display.h"

namespace dustup::platform {

struct tShotOptions {
  std::string screenshot;   // the last frame goes here at close; empty: none
  std::string shotsFolder;  // every `every`-th frame goes here as frameNNNNNN.png; empty: none
  uint32_t every = 1;
};

class tShotWriter {
 public:
  explicit tShotWriter(tShotOptions options);
  // A frame has ended (frames count from 0).
  void frame();
  // The picture was shown again between frames (a network game's wait): it is the last one so
  // far, for the screenshot of the run's end.
  void shown();
  // The run ends: the last frame's picture. Once.
  void close();
  // Files written so far.
  const std::vector<std::string>& written() const { return written_; }
  // The first picture that could not be written, as "could not write the screenshot NAME:
  // REASON"; empty while none failed. After a failed picture of the folder no more are tried.
  const std::string& failure() const { return failure_; }
  const tShotOptions& options() const { return options_; }

 private:
  tShotOptions options_;
  uint32_t frames_ = 0;
  tFrame last_;
  bool closed_ = false;
  std::vector<std::string> written_;
  std::string failure_;
  void write(const std::string& file);
};

}  // namespace dustup::platform
