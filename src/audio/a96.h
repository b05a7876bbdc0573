#pragma once
// A96, our own compressed audio format: the container (header, frame directory, seeking, end
// of stream), the two predictive-family coding modes, companded delta and LPC prediction, and
// the transform mode, whose file frames the transform decoder (a96_v3.h) turns into blocks.
// Every output frame is 1024 sample frames of 16-bit stereo at 44,100 Hz.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/stream.h"

namespace dustup {

enum tA96CodingMode : uint8_t {
  cmDelta = 2,
  cmPredictive = 3,
  cmTransform = 4,
};

enum tA96StreamType : uint8_t {
  stJointStereo = 0,
  stTwoSlotMono = 1,
  stOneSlotMono = 2,
};

constexpr int kA96FrameSize = 1024;
constexpr int kA96ChunkSize = 256;
constexpr int kA96HeaderArea = 128;
constexpr int kA96HeaderBytes = 22;
constexpr uint16_t kA96FrameMagic = 321;

// The file header's fields; on disk they are 22 little-endian bytes in this order.
struct tA96Header {
  char tag[4];
  uint16_t versionMinor;
  uint16_t versionMajor;
  uint8_t streamType;
  uint8_t codingMode;
  int32_t frameCount;
  int32_t sampleCount;
  int16_t frameSize;
  int16_t chunkSize;
};
tA96Header decodeA96Header(const uint8_t* bytes);
void encodeA96Header(const tA96Header& header, uint8_t* bytes);

struct tAudioCompressionProfile {
  const char* name;
  uint8_t a;
  uint8_t b;
};
extern const tAudioCompressionProfile kAudioCompressionProfiles[3];

// Left/right signed 16-bit sample frame as it lies in memory.
struct tStereoFrame {
  int16_t left;
  int16_t right;
};

class tA96V3Decoder;

class tLA96Reader {
 public:
  using tFrameHook = void (*)(int32_t frameIndex, tStereoFrame* dest, int32_t sampleCount);
  using tEndHook = void (*)();

  tLA96Reader();
  ~tLA96Reader();
  tLA96Reader(const tLA96Reader&) = delete;
  tLA96Reader& operator=(const tLA96Reader&) = delete;

  void open(const std::string& fileName);
  // Reads from a caller-owned stream at its current position.
  void attach(tStream& input);
  // A header-less cmPredictive stream (stream type 0 or 2) at the stream's position.
  void openRaw(tStream& input, int streamType, int32_t sampleCount);
  bool isOpen() const { return header.frameCount > 0; }
  void close();
  void seek(int32_t frameIndex);
  // Decodes the next output frame into 1024 sample frames at dest (the last frame of a stream
  // is completed with silence; a transform stream's last frame writes all 1024).
  void readFrame(tStereoFrame* dest);
  std::unique_ptr<tSound> decodeAll();

  std::string displayName() const;

  tStream* stream = nullptr;
  std::unique_ptr<tMemoryStream> frameBuffer;
  bool ownsStream = false;
  uint32_t streamStart = 0;
  tA96Header header{};
  std::vector<uint16_t> bufferA, bufferB;
  std::vector<uint32_t> framePtrs;
  bool hasFramePtrs = false;
  int32_t currentFrame = 0;
  std::array<std::vector<int8_t>, 2> work;
  std::array<int32_t, 2> lpcOrder{};
  std::array<int32_t, 2> lpcShift{};
  std::array<std::array<int16_t, 8>, 2> lpcCoef{};
  std::unique_ptr<tA96V3Decoder> transformDecoder;
  int32_t nextFileFrame = 0;
  int32_t transformFrames = 0;
  std::vector<int32_t> blockStart, blockCount;
  // The transform profiles' tables for the decoders this reader creates; null takes the
  // program's built-in tables.
  const uint8_t* transformProfiles = nullptr;
  std::string fileName;
  bool loop = false;
  int32_t chunkCount = 0;
  int32_t lpcChunkCount = 0;
  bool cancelled = false;
  int32_t framesDone = 0;
  int32_t framesTotal = 0;
  tFrameHook onFrame = nullptr;
  tEndHook onEnd = nullptr;

 private:
  std::unique_ptr<tStream> ownedStream;
  void parseHeader();
  void prepare();
  void validateTransformDirectory();
  void seekTransform(int32_t frameIndex);
  void loadTransformFrame(int32_t fileFrame);
  void readTransformFrame(tStereoFrame* dest);
  void decodeDelta(tMemoryStream& payload, const uint8_t* frameHeader, int n, tStereoFrame* dest);
  void decodePredictive(tMemoryStream& payload, const uint8_t* frameHeader, int n,
                        tStereoFrame* dest);
};

// Registers the "a96" resource loader (whole-file decode into a tSound).
void initA96();
std::unique_ptr<tResource> loadA96(const std::string& fileName);

}  // namespace dustup
