/*
 * Decodes LA96 audio into 16-bit stereo frames, either one frame at a time or as a whole sound.
 * Opening a stream fills the header and frame directory and ends in a seek to frame 0, after which
 * each readFrame() continues from the stream position the previous one left. The coding mode picks
 * the path: delta and predictive frames stand for one output block each, while a transform file
 * frame holds several overlapping blocks, so that mode keeps its own block tables and decoder
 * state. Any repositioning has to go through seek(), which brings the stream, currentFrame and the
 * transform overlap back into step.
 */
#include "audio/a96.h"

#include <algorithm>
#include <cstring>

#include "audio/a96_codec.h"
#include "audio/a96_v3.h"
#include "foundation/bits.h"
#include "foundation/debug.h"
#include "foundation/utils.h"

namespace dustup {

const tAudioCompressionProfile kAudioCompressionProfiles[3] = {
    {"low", 6, 4}, {"medium", 5, 1}, {"high", 4, 0}};

namespace {

// Sums of two scaled channels can leave the 16-bit range, so they are clamped rather than wrapped:
// 38400 becomes 32767.
int16_t saturate16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

// Minor version 8 is the one that admits two modes, so the version alone does not say how frames
// are coded; the decode path is chosen by codingMode.
bool supportedPair(int minor, int mode) {
  return (minor == 6 && mode == cmDelta) || (minor == 7 && mode == cmPredictive) ||
         (minor == 8 && (mode == cmDelta || mode == cmPredictive)) ||
         (minor == 9 && mode == cmTransform);
}

// Assembles from the highest byte down, independent of host byte order and alignment: the bytes
// 0x41, 0x01 give 0x0141, which is 321. The result holds 32 bits, so bytes may be at most 4.
uint32_t le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | p[i];
  return v;
}

void putLe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) p[i] = uint8_t(v >> (8 * i));
}

// The fewest payload bytes a transform file frame of `blocks` blocks can have: the block count
// and the three section lengths, two bits of block type a block, for each channel the first
// scale factor's five bits and two bits (an all-zero packed block) for each further run of up to
// 256 scale factors, and two coefficient sections of an initial state byte and eight guard bytes.
uint32_t transformPayloadAtLeast(int blocks) {
  // Rounds up the scale factors left after the first one to runs of 256. When one run suffices, a
  // single block needs 2 * (5 + 2) = 14 scale bits, so the minimum is 7 + 1 + 2 + 18 = 28 bytes.
  const uint32_t scaleRuns = uint32_t(kA96Bands * blocks - 1 + 255) / 256;
  const uint32_t scaleBits = 2 * (5 + 2 * scaleRuns);
  return 7 + uint32_t(2 * blocks + 7) / 8 + (scaleBits + 7) / 8 + 2 * (1 + 8);
}

// The fewest bytes of a delta or predictive frame: its header and a payload whose bits start
// every chunk (delta: two start values and eight two-bit blocks; predictive: a filter order for
// each channel, and in each of four chunks a shift, a mode and a two-bit block for each).
uint32_t frameAtLeast(int mode, int channels) {
  // 32 bits of payload make 4 bytes, so a delta frame takes at least 12.
  if (mode == cmDelta) return 8 + (16 + 8 * 2 + 7) / 8;
  // Stereo gives 6 + 72 = 78 bits, rounded up to 10 bytes, so 18 with the header; mono gives 39
  // bits, so 13. The independence bit of each stereo chunk is not counted, which keeps this a
  // lower bound.
  return 8 + uint32_t(3 * channels + 4 * channels * (4 + 3 + 2) + 7) / 8;
}

}  // namespace

// Reads the fields at fixed byte offsets, 22 bytes in all, so struct padding does not matter. No
// value is checked here; counts above the int32_t range turn negative and are refused by
// parseHeader() as an empty stream.
tA96Header decodeA96Header(const uint8_t* b) {
  tA96Header h{};
  std::memcpy(h.tag, b, 4);
  h.versionMinor = uint16_t(le(b + 4, 2));
  h.versionMajor = uint16_t(le(b + 6, 2));
  h.streamType = b[8];
  h.codingMode = b[9];
  h.frameCount = int32_t(le(b + 10, 4));
  h.sampleCount = int32_t(le(b + 14, 4));
  h.frameSize = int16_t(le(b + 18, 2));
  h.chunkSize = int16_t(le(b + 20, 2));
  return h;
}

// Mirrors decodeA96Header() offset for offset; a change to one layout needs the same change in the
// other.
void encodeA96Header(const tA96Header& h, uint8_t* b) {
  std::memcpy(b, h.tag, 4);
  putLe(b + 4, h.versionMinor, 2);
  putLe(b + 6, h.versionMajor, 2);
  b[8] = h.streamType;
  b[9] = h.codingMode;
  putLe(b + 10, uint32_t(h.frameCount), 4);
  putLe(b + 14, uint32_t(h.sampleCount), 4);
  putLe(b + 18, uint16_t(h.frameSize), 2);
  putLe(b + 20, uint16_t(h.chunkSize), 2);
}

tLA96Reader::tLA96Reader() = default;

tLA96Reader::~tLA96Reader() { close(); }

std::string tLA96Reader::displayName() const {
  if (fileName.empty()) return "A96";
  return "A96 \"" + fileName + "\"";
}

void tLA96Reader::open(const std::string& name) {
  if (isOpen() && name == fileName && stream != nullptr) {
    stream->seek(0);
    parseHeader();
    return;
  }
  // The previous stream is dropped before the new file is opened, so if opening throws, the reader
  // is left closed rather than on the old file.
  close();
  ownedStream = std::make_unique<tFileStream>(name, 0);
  stream = ownedStream.get();
  ownsStream = true;
  // Stored before parsing because the refusal messages quote it through displayName().
  fileName = name;
  parseHeader();
}

// Only a pointer is kept, so the caller's stream must outlive the reader's use of it. The header
// is read at the stream's current position, which need not be 0.
void tLA96Reader::attach(tStream& input) {
  close();
  stream = &input;
  parseHeader();
}

// Builds the header that the stream lacks: version 0.8, predictive, with the frame count worked
// out from the sample count. The first frame must begin at the input's current position and the
// others must follow without gaps, since there is no directory to find them by.
void tLA96Reader::openRaw(tStream& input, int streamType, int32_t sampleCount) {
  if (streamType != stJointStereo && streamType != stOneSlotMono) {
    throw tValueError::createFmt("LA96: frame type %d cannot stand without a header", {streamType});
  }
  // Both argument checks come before close(), so a refused call leaves whatever the reader had
  // open untouched.
  if (sampleCount <= 0) throw tValueError("LA96: empty stream");
  close();
  stream = &input;
  chunkCount = lpcChunkCount = 0;
  streamStart = input.position;
  std::memcpy(header.tag, "LA96", 4);
  header.versionMinor = 8;
  header.versionMajor = 0;
  header.streamType = uint8_t(streamType);
  header.codingMode = cmPredictive;
  header.sampleCount = sampleCount;
  // Rounds up to whole frames, so 1025 samples need 2. The 64-bit sum keeps a sample count near
  // the int32_t limit from overflowing.
  header.frameCount = int32_t((int64_t(sampleCount) + kA96FrameSize - 1) / kA96FrameSize);
  header.frameSize = kA96FrameSize;
  header.chunkSize = kA96ChunkSize;
  hasFramePtrs = false;
  prepare();
}

// Returns the reader to its unopened state and may be called repeatedly. Emptying bufferA matters
// beyond the memory: readFrame() takes an empty bufferA as the sign that nothing is open.
void tLA96Reader::close() {
  header = tA96Header{};
  ownedStream.reset();
  if (!ownsStream) {
    // A caller-owned stream stays with the caller.
  }
  stream = nullptr;
  ownsStream = false;
  bufferA.clear();
  bufferA.shrink_to_fit();
  bufferB.clear();
  bufferB.shrink_to_fit();
  frameBuffer.reset();
  framePtrs.clear();
  work[0].clear();
  work[1].clear();
  transformDecoder.reset();
  blockStart.clear();
  blockCount.clear();
  transformFrames = 0;
  nextFileFrame = 0;
  currentFrame = 0;
}

// Checks run from the general to the specific, and later ones rely on earlier ones: the version
// and mode pair is known to be supported before the mode decides which chunk size is right. On
// success the stream stands at the directory, where prepare() expects it.
void tLA96Reader::parseHeader() {
  chunkCount = 0;
  lpcChunkCount = 0;
  streamStart = stream->position;
  uint8_t bytes[kA96HeaderBytes];
  stream->readBlock(bytes, kA96HeaderBytes);
  const tA96Header h = decodeA96Header(bytes);
  header = h;
  const std::string name = displayName();
  if (std::memcmp(h.tag, "LA96", 4) != 0) {
    header = tA96Header{};
    throw tValueError::createFmt("%s: not an LA96 file, tag is \"%s\"",
                                 {name, std::string(h.tag, 4)});
  }
  // Clears the member header before throwing, so a refused file does not leave its counts behind.
  // The checks therefore read the local copy h, which stays valid for the message.
  auto fail = [this](tValueError e) {
    header = tA96Header{};
    throw e;
  };
  if (h.versionMinor > 9 || h.versionMajor != 0) {
    fail(tValueError::createFmt("%s: version %d.%d, this build reads up to %d.%d",
                                {name, int(h.versionMajor), int(h.versionMinor), 0, 9}));
  }
  if (h.versionMajor * 256 + h.versionMinor < 6) {
    fail(tValueError::createFmt(
        "%s: version %s is older than 0.6, which this build no longer reads",
        {name, format("%d.%d", {int(h.versionMajor), int(h.versionMinor)})}));
  }
  if (h.streamType >= 3) fail(tValueError::createFmt("Frame type %d not supported", {int(h.streamType)}));
  if (h.streamType == stOneSlotMono && h.codingMode != cmPredictive) {
    fail(tValueError("LA96: one-slot mono is a predictive (cmPredictive) frame type"));
  }
  if (!supportedPair(h.versionMinor, h.codingMode)) {
    fail(tValueError::createFmt("%s: unsupported version/mode pair v0.%d/%d",
                                {name, int(h.versionMinor), int(h.codingMode)}));
  }
  if (h.codingMode == cmTransform && h.streamType != stJointStereo) {
    fail(tValueError("LA96 transform: only joint stereo is supported"));
  }
  if (h.frameSize != kA96FrameSize) fail(tValueError::createFmt("Framesize must be %d", {kA96FrameSize}));
  if (h.codingMode == cmTransform && h.chunkSize != 64) {
    fail(tValueError::createFmt("LA96 transform: file frame holds at most %d blocks", {64}));
  }
  if (h.codingMode != cmTransform && h.chunkSize != kA96ChunkSize) {
    fail(tValueError::createFmt("Chunk size must be %d", {kA96ChunkSize}));
  }
  if (h.frameCount < 1 || h.sampleCount < 1) fail(tValueError("LA96: empty stream"));
  // Four bytes per frame must really be present, which also bounds the tables prepare() allocates
  // from frameCount. The sum is 64-bit because a large count times 4 does not fit in 32 bits.
  if (int64_t(streamStart) + kA96HeaderArea + 4 * int64_t(h.frameCount) > int64_t(stream->size)) {
    fail(tValueError("LA96: frame directory extends past the stream"));
  }
  stream->seek(streamStart + kA96HeaderArea);
  hasFramePtrs = true;
  prepare();
}

// Expects a filled header and the stream at the directory, or at the first frame for a raw stream.
// Allocates the buffers, loads the frame pointers and seeks to frame 0; the transform directory
// has to be validated before that seek, because seekTransform() walks the block tables it builds.
void tLA96Reader::prepare() {
  bufferA.assign(kA96FrameSize, 0);
  bufferB.assign(kA96FrameSize, 0);
  frameBuffer = std::make_unique<tMemoryStream>();
  frameBuffer->ensureCapacity(kA96FrameSize * 2);
  work[0].clear();
  work[1].clear();
  if (header.codingMode == cmPredictive) {
    work[0].assign(264, 0);
    work[1].assign(264, 0);
  }
  framePtrs.assign(size_t(header.frameCount), 0);
  if (hasFramePtrs) {
    for (auto& p : framePtrs) p = stream->readDWord();
  } else {
    // Only entry 0 is real in a raw stream. The others stay 0, and seek() refuses every frame but
    // the first so that they are not used.
    framePtrs[0] = stream->position;
  }
  transformDecoder.reset();
  if (header.codingMode != cmTransform) {
    seek(0);
    return;
  }
  try {
    transformDecoder = std::make_unique<tA96V3Decoder>(transformProfiles);
    validateTransformDirectory();
    seek(0);
  } catch (const Exception&) {
    // A half-checked directory must not be walked by a later seek or read: the reader closes.
    header = tA96Header{};
    transformDecoder.reset();
    throw;
  }
}

// Visits every file frame once, checking its position, length and block count, and records where
// its blocks fall in the whole stream. seekTransform() relies on the result: blockStart rises
// without gaps, and the blocks together cover every output frame.
void tLA96Reader::validateTransformDirectory() {
  const uint32_t directoryEnd = stream->position;
  const int32_t frames = header.frameCount;
  // Frame pointers are absolute stream positions, not offsets from streamStart. The first frame
  // may not begin before the end of the directory.
  uint64_t limit = uint64_t(streamStart) + kA96HeaderArea + 4 * uint64_t(frames);
  int64_t total = 0;
  blockStart.assign(size_t(frames), 0);
  blockCount.assign(size_t(frames), 0);
  for (int32_t i = 0; i < frames; i++) {
    const uint64_t ptr = framePtrs[size_t(i)];
    if (ptr < limit || ptr + 15 > stream->size) {
      throw tValueError::createFmt("LA96 transform: frame pointer %d is outside the stream", {i});
    }
    stream->seek(uint32_t(ptr));
    // Eight bytes of frame header, then the first payload byte, which is the block count.
    uint8_t fh[9];
    stream->readBlock(fh, 9);
    const uint32_t length = uint32_t(fh[2] | fh[3] << 8);
    if ((fh[0] | fh[1] << 8) != kA96FrameMagic || fh[4] != 0) {
      throw tValueError::createFmt("LA96 transform: invalid common frame header %d", {i});
    }
    if (ptr + 8 + length > stream->size) {
      throw tValueError::createFmt("LA96 transform: frame %d extends past the stream", {i});
    }
    // The next frame must start at or after this one's end, so frames are in order and cannot
    // overlap. A frame at 1000 with a 200-byte payload moves the limit to 1208.
    limit = ptr + 8 + length;
    blockStart[size_t(i)] = int32_t(total);
    blockCount[size_t(i)] = fh[8];
    if (fh[8] < 1 || fh[8] > kA96MaxTransformBlocks) {
      throw tValueError::createFmt("LA96 transform: invalid block count in frame %d", {i});
    }
    // The blocks a frame claims size the output: it must have the bytes their headers take.
    if (length < transformPayloadAtLeast(fh[8])) {
      throw tValueError::createFmt("LA96 transform: frame %d is too short for its %d blocks", {i, int(fh[8])});
    }
    total += fh[8];
  }
  // Rounds up without adding to sampleCount first, which could overflow: 2500 samples give 2499 /
  // 1024 + 1 = 3 frames.
  transformFrames = (header.sampleCount - 1) / kA96FrameSize + 1;
  // Two blocks more than output frames: block 0 only supplies the overlap for the first frame, and
  // the last block only completes the overlap at the end. Three output frames therefore need
  // exactly 5 blocks.
  if (total != int64_t(transformFrames) + 2) {
    throw tValueError::createFmt("LA96 transform: expected %d transform blocks, found %d",
                                 {transformFrames + 2, total});
  }
  stream->seek(directoryEnd);
}

// Reads file frame i from its directory position and hands its payload to the decoder. The header
// bytes were not kept from the directory check, so they are read and checked again.
void tLA96Reader::loadTransformFrame(int32_t i) {
  if (i < 0 || i >= header.frameCount) {
    throw tValueError::createFmt("LA96 transform: file frame %d is out of range", {i});
  }
  stream->seek(framePtrs[size_t(i)]);
  uint8_t fh[8];
  stream->readBlock(fh, 8);
  const uint32_t length = uint32_t(fh[2] | fh[3] << 8);
  if ((fh[0] | fh[1] << 8) != kA96FrameMagic) throw tValueError("LA96 transform: invalid frame magic");
  if (fh[4] != 0) throw tValueError("LA96 transform: invalid frame type");
  if (uint64_t(stream->position) + length > stream->size) {
    throw tValueError("LA96 transform: frame payload extends past stream");
  }
  auto* memory = dynamic_cast<tMemoryStream*>(stream);
  if (memory != nullptr) {
    // A memory stream is decoded in place, without a copy. Nothing has moved its position past the
    // payload, hence the explicit seek afterwards.
    transformDecoder->loadFrame(memory->data + memory->position, length, fh[5], fh[6], fh[7]);
    stream->seek(stream->position + length);
  } else {
    frameBuffer->clear();
    frameBuffer->ensureCapacity(length + 16);
    frameBuffer->setSize(length);
    stream->readBlock(frameBuffer->data, length);
    frameBuffer->seek(0);
    transformDecoder->loadFrame(frameBuffer->data, length, fh[5], fh[6], fh[7]);
  }
  // Lets readTransformFrame() carry on with the following file frame, whether this one was loaded
  // by a seek or by plain reading.
  nextFileFrame = i + 1;
}

// Finds the file frame holding the wanted block, then decodes and discards everything before that
// block so the next decodeBlock() yields output frame f. With 64 blocks in each file frame, f =
// 100 means block 101 in file frame 1: frame 0 is decoded whole, then blocks 64 to 100 are
// discarded.
void tLA96Reader::seekTransform(int32_t f) {
  if (loop) f = f % transformFrames;
  if (f < 0 || f >= transformFrames) raiseErrorFmt("Tried to seek to frame %d/%d", {f + 1, transformFrames});
  // Output frame f is completed by block f + 1, which needs the block before it for its overlap.
  const int32_t target = f + 1;
  // The search needs no bound on i: target is at most transformFrames, and the directory check
  // guaranteed transformFrames + 2 blocks.
  int32_t i = 0;
  while (blockStart[size_t(i)] + blockCount[size_t(i)] <= target) i++;
  tA96V3Decoder& decoder = *transformDecoder;
  if (i > 0) {
    decoder.restart();
    // The preceding file frame is needed even when target is the first block of frame i, since its
    // last block carries the overlap.
    loadTransformFrame(i - 1);
    while (decoder.blocksRemaining() > 0) decoder.decodeBlock(nullptr);
  } else {
    decoder.reset();
  }
  loadTransformFrame(i);
  for (int32_t b = blockStart[size_t(i)]; b < target; b++) decoder.decodeBlock(nullptr);
  currentFrame = f;
  chunkCount = 0;
  lpcChunkCount = 0;
}

// The index counts output frames for a transform stream and file frames otherwise. With loop set,
// an index past the end wraps, so frame 10 of 8 becomes 2; a negative one is still refused.
void tLA96Reader::seek(int32_t f) {
  if (!isOpen()) raiseError("Can not seek on file, as it is not loaded");
  if (header.codingMode == cmTransform) {
    seekTransform(f);
    return;
  }
  if (loop) f = f % header.frameCount;
  if (f < 0 || f >= header.frameCount) {
    raiseErrorFmt("Tried to seek to frame %d/%d", {f + 1, header.frameCount});
  }
  if (!hasFramePtrs && f != 0) {
    raiseErrorFmt("Can not seek to position %d, as file has no framePtrs.", {f});
  }
  // Only the start of the frame is checked here; readFrame() checks its magic word and length.
  if (framePtrs[size_t(f)] >= stream->size) {
    raiseErrorFmt("Frame pointer %d is outside the stream.", {f});
  }
  stream->seek(framePtrs[size_t(f)]);
  currentFrame = f;
  chunkCount = 0;
  lpcChunkCount = 0;
}

// Writes a full kA96FrameSize frames to dest, whatever the length of the last frame. Delta and
// predictive frames are read from the current stream position, not through framePtrs, so
// consecutive frames must be adjacent in the stream. Past the end it returns silence without
// calling onFrame or onEnd again.
void tLA96Reader::readFrame(tStereoFrame* dest) {
  if (bufferA.empty()) raiseError("Please call open on reader, before performing a readFrame");
  if (header.codingMode == cmTransform) {
    readTransformFrame(dest);
    return;
  }
  if (currentFrame >= header.frameCount) {
    std::memset(dest, 0, sizeof(tStereoFrame) * kA96FrameSize);
    return;
  }
  uint8_t fh[8];
  stream->readBlock(fh, 8);
  uint16_t magic = uint16_t(fh[0] | fh[1] << 8);
  uint32_t length = uint32_t(fh[2] | fh[3] << 8);
  if (magic != kA96FrameMagic) raiseErrorFmt("Expecting magic word 321, but found %d", {int(magic)});

  uint32_t remaining = stream->position < stream->size ? stream->size - stream->position : 0;
  // Checked before length is used to size a buffer or to compute payloadEnd, which therefore
  // cannot overflow.
  if (length > remaining) {
    raiseErrorFmt("Read over end of stream, requested, %d bytes but %d remain.",
                  {int64_t(length), int64_t(remaining)});
  }
  auto* memory = dynamic_cast<tMemoryStream*>(stream);
  tMemoryStream* payload = memory;
  const uint32_t payloadEnd = stream->position + length;
  if (memory == nullptr) {
    // A file stream: one payload at a time into the reused buffer. The bit reader never reads
    // past a stream's size (it sees zeros there and refuses a block that ends beyond it), so a
    // damaged payload cannot take it outside either buffer.
    frameBuffer->clear();
    frameBuffer->ensureCapacity(length + 16);
    frameBuffer->setSize(length);
    stream->readBlock(frameBuffer->data, length);
    frameBuffer->seek(0);
    payload = frameBuffer.get();
  }

  int n = kA96FrameSize;
  // Subtracting 1 before the remainder and adding it back keeps the result in 1 to 1024: 2500
  // samples leave 452 for the last frame, while 2048 leave 1024 rather than 0.
  if (currentFrame == header.frameCount - 1) n = (header.sampleCount - 1) % kA96FrameSize + 1;
  if (header.codingMode == cmDelta) {
    decodeDelta(*payload, fh, n, dest);
  } else {
    decodePredictive(*payload, fh, n, dest);
  }
  // Wherever the bit reader stopped inside the payload, the next frame header begins here. For a
  // file stream, readBlock() has already consumed exactly the payload.
  if (payload == memory) stream->seek(payloadEnd);
  // The short last frame is completed with silence, so a ring streamed into does not keep what
  // it held there a lap before.
  std::fill(dest + n, dest + kA96FrameSize, tStereoFrame{0, 0});

  // Called before currentFrame advances, so the callback gets the index of the frame just decoded,
  // and n excludes the silence that pads it.
  if (onFrame) onFrame(currentFrame, dest, n);
  currentFrame++;
  if (currentFrame == header.frameCount) {
    if (loop) {
      currentFrame = 0;
      seek(0);
    } else if (onEnd) {
      onEnd();
    }
  }
}

// Output frames and file frames advance separately here: a new file frame is loaded only when the
// decoder has run out of blocks. It relies on seekTransform() having already consumed the block
// before the first one wanted.
void tLA96Reader::readTransformFrame(tStereoFrame* dest) {
  if (currentFrame >= transformFrames) {
    std::memset(dest, 0, sizeof(tStereoFrame) * kA96FrameSize);
    return;
  }
  tA96V3Decoder& decoder = *transformDecoder;
  if (decoder.blocksRemaining() == 0) {
    if (nextFileFrame >= header.frameCount) throw tValueError("LA96 transform: transform stream ended early");
    loadTransformFrame(nextFileFrame);
  }
  decoder.decodeBlock(dest);
  const int n = currentFrame == transformFrames - 1 ? (header.sampleCount - 1) % kA96FrameSize + 1
                                                    : kA96FrameSize;
  if (onFrame) onFrame(currentFrame, dest, n);
  currentFrame++;
  if (currentFrame < transformFrames) return;
  // The stream's last block only completes the overlap; it is still decoded, so a damaged end
  // is reported rather than ignored.
  for (;;) {
    while (decoder.blocksRemaining() > 0) decoder.decodeBlock(nullptr);
    // Leaves only when the blocks and the file frames are both used up, so finish() comes after
    // the whole stream has been decoded.
    if (nextFileFrame >= header.frameCount) break;
    loadTransformFrame(nextFileFrame);
  }
  decoder.finish();
  if (loop) {
    // A plain reset of currentFrame would not do: the decoder has to be loaded again and block 0
    // decoded for its overlap.
    seek(0);
  } else if (onEnd) {
    onEnd();
  }
}

// Each channel is a running 8-bit sum of deltas from a start value, expanded to a wider range and
// then combined into left and right. The payload alternates one chunk of each channel, and all
// four pairs are read even when n is short.
void tLA96Reader::decodeDelta(tMemoryStream& payload, const uint8_t* fh, int n, tStereoFrame* dest) {
  tBitReader reader;
  initBitReader(reader, payload);
  int8_t a = zigzag8(uint8_t(readBits(reader, 8)));
  int8_t b = zigzag8(uint8_t(readBits(reader, 8)));
  for (int k = 0; k < 4; k++) {
    readPackedBlock(reader, bufferA.data() + k * kA96ChunkSize, kA96ChunkSize, true, 15);
    readPackedBlock(reader, bufferB.data() + k * kA96ChunkSize, kA96ChunkSize, true, 15);
  }
  const int sa = fh[6], sb = fh[7];
  for (int i = 0; i < n; i++) {
    // The sum wraps at 8 bits on purpose, going through uint8_t: 127 plus 1 becomes -128. The
    // delta is added before output, so the start value itself is not a sample.
    a = int8_t(uint8_t(a + uint8_t(bufferA[size_t(i)])));
    b = int8_t(uint8_t(b + uint8_t(bufferB[size_t(i)])));
    int32_t va = a96ExpandDelta(a), vb = a96ExpandDelta(b);
    dest[i].left = a96DeltaOutput(va, sa, vb, sb, true);
    dest[i].right = a96DeltaOutput(va, sa, vb, sb, false);
  }
  reader.stream = nullptr;
}

// Reads each channel's filter once for the frame, then four chunks with their own shift, mode and
// residuals. A chunk is rebuilt into 8-bit values, scaled by its shift and combined into left and
// right. Reserved field values raise an error rather than being decoded.
void tLA96Reader::decodePredictive(tMemoryStream& payload, const uint8_t* fh, int n,
                                   tStereoFrame* dest) {
  if (fh[5] != 0 || fh[6] != 0 || fh[7] != 0) {
    raiseError("LA96 predictive: reserved frame header fields must be 0");
  }
  const bool mono = header.streamType == stOneSlotMono;
  if (mono != (fh[4] == 2)) {
    raiseErrorFmt("LA96 predictive: frame type %d in a type %d stream",
                  {int(fh[4]), int(header.streamType)});
  }
  const int channels = mono ? 1 : 2;
  tBitReader reader;
  initBitReader(reader, payload);
  for (int c = 0; c < channels; c++) {
    int o = int(readBits(reader, 3));
    if (o > 4) raiseErrorFmt("LA96 predictive: reserved lpcOrder %d", {o});
    // The 3-bit field counts pairs of coefficients, so the values 0 to 4 mean orders 0, 2, 4, 6
    // and 8. Order 0 is followed by neither a shift nor coefficients, and reading them would
    // misalign everything after it.
    lpcOrder[size_t(c)] = 2 * o;
    lpcCoef[size_t(c)].fill(0);
    lpcShift[size_t(c)] = 0;
    if (o != 0) {
      lpcShift[size_t(c)] = int32_t(readBits(reader, 4));
      for (int k = 0; k < 2 * o; k++) lpcCoef[size_t(c)][size_t(k)] = lpcCoefFromField(readBits(reader, 12));
    }
  }
  // These members outlive the frame, and the reconstruction below runs for both channels even in
  // mono, so the second filter is cleared.
  if (mono) {
    lpcOrder[1] = 0;
    lpcShift[1] = 0;
    lpcCoef[1].fill(0);
  }
  uint8_t residual[2][kA96ChunkSize];
  int8_t x[2][kA96ChunkSize];
  for (int k = 0; k < 4; k++) {
    bool independent = false;
    // Chosen anew for each chunk: 1 means the two channels are left and right as they stand, 0
    // means they are combined as sum and difference. Mono has no such bit in its payload.
    if (!mono) independent = readBits(reader, 1) == 1;
    tA96ChunkParams params[2]{};
    for (int c = 0; c < channels; c++) {
      tA96ChunkParams& p = params[c];
      p.shift = int(readBits(reader, 4));
      if (p.shift == 15) raiseError("LA96 predictive: shift 15 is reserved");
      p.mode = int(readBits(reader, 3));
      if (p.mode > 4) raiseErrorFmt("LA96 predictive: reserved mode %d", {p.mode});
      // Modes 0 to 3 carry an 8-bit start value. Mode 4 has none and needs the frame's filter, so
      // it is refused for a channel of order 0.
      if (p.mode < 4) {
        p.init = zigzag8(uint8_t(readBits(reader, 8)));
      } else if (lpcOrder[size_t(c)] == 0) {
        raiseError("LA96 predictive: lpc chunk in a filterless group");
      }
      chunkCount++;
      if (p.mode == 4) lpcChunkCount++;
      readResidualBlock(reader, residual[c], kA96ChunkSize, true, 15);
    }
    if (mono) {
      std::memset(residual[1], 0, sizeof residual[1]);
      params[1] = tA96ChunkParams{};
    }
    // For n = 452 and chunks of 256, the counts are 256, 196 and then negative. Skipping comes
    // after the bits are read, so unused chunks are still checked and counted.
    int count = std::min(kA96ChunkSize, n - kA96ChunkSize * k);
    if (count <= 0) continue;
    bool bothIntegrate = !mono && params[0].mode == 1 && params[1].mode == 1;
    for (int c = 0; c < 2; c++) {
      a96Reconstruct(params[c], bothIntegrate, lpcOrder[size_t(c)], lpcShift[size_t(c)],
                     lpcCoef[size_t(c)].data(), reinterpret_cast<const int8_t*>(residual[c]), x[c]);
    }
    tStereoFrame* out = dest + kA96ChunkSize * k;
    const int32_t sa = params[0].shift, sb = params[1].shift;
    for (int i = 0; i < count; i++) {
      // Multiplying instead of shifting keeps negative samples well defined. With shift at most 14
      // the product stays within about 2.1 million, so the sum below fits too. For example a =
      // 25600 and b = 12800 give left 38400, clamped to 32767, and right 12800.
      int32_t a = int32_t(x[0][i]) * (1 << sa);
      int32_t b = int32_t(x[1][i]) * (1 << sb);
      if (independent) {
        out[i].left = saturate16(a);
        out[i].right = saturate16(b);
      } else {
        out[i].left = saturate16(a + b);
        out[i].right = saturate16(a - b);
      }
    }
  }
  reader.stream = nullptr;
}

// Decodes from where the reader stands, so call it straight after opening. framesDone and
// framesTotal show progress to an onFrame callback, and setting cancelled there stops the decode
// after the current frame; the sound keeps its full length either way.
std::unique_ptr<tSound> tLA96Reader::decodeAll() {
  const bool stereo = header.streamType == stJointStereo;
  const bool transform = header.codingMode == cmTransform;
  const int32_t samples = header.sampleCount;
  // Each frame holds at most 1024 sample frames: a header claiming more samples than its frames
  // can hold would only make us allocate memory no frame ever fills. (A transform stream's
  // directory check has already matched its blocks to the sample count.)
  if (!transform && int64_t(samples) > int64_t(header.frameCount) * kA96FrameSize) {
    throw tValueError::createFmt("%s: %d samples do not fit %d frames",
                                 {displayName(), samples, header.frameCount});
  }
  // Nor can more frames follow than the bytes left hold at their smallest. (The transform
  // directory check held every frame's blocks to its bytes.)
  const uint32_t left = stream->size > stream->position ? stream->size - stream->position : 0;
  if (!transform && int64_t(header.frameCount) * frameAtLeast(header.codingMode, stereo ? 2 : 1) > int64_t(left)) {
    throw tValueError::createFmt("%s: %d frames do not fit the %d bytes that follow",
                                 {displayName(), header.frameCount, int64_t(left)});
  }
  framesTotal = transform ? transformFrames : header.frameCount;
  framesDone = 0;
  // Decoded in pieces, so that memory follows what decodes rather than what the header claims;
  // the sound is put together once the frames are decoded.
  constexpr int32_t kPieceFrames = 256;
  std::vector<std::vector<tStereoFrame>> pieces;
  while (framesDone < framesTotal) {
    const int32_t at = framesDone % kPieceFrames;
    if (at == 0) {
      // The last piece is cut to what remains: 300 frames make pieces of 256 and 44. Each is sized
      // before use, so the pointer passed to readFrame() always has room for a whole frame.
      pieces.emplace_back(size_t(std::min(kPieceFrames, framesTotal - framesDone)) * kA96FrameSize);
    }
    readFrame(pieces.back().data() + size_t(at) * kA96FrameSize);
    framesDone++;
    if (cancelled) break;
  }
  auto sound = std::make_unique<tSound>(stereo ? sf16Stereo : sf16Mono, "", samples, false);
  int64_t filled = 0;
  for (std::vector<tStereoFrame>& piece : pieces) {
    // Drops the padding of the last frame: 2500 samples in 3 frames decode to 3072, of which 2500
    // are copied.
    const int64_t n = std::min<int64_t>(int64_t(piece.size()), samples - filled);
    if (stereo) {
      std::memcpy(reinterpret_cast<tStereoFrame*>(sound->data) + filled, piece.data(), size_t(n) * sizeof(tStereoFrame));
    } else {
      // Mono targets keep the left samples.
      int16_t* out = reinterpret_cast<int16_t*>(sound->data) + filled;
      for (int64_t i = 0; i < n; i++) out[i] = piece[size_t(i)].left;
    }
    filled += n;
    // Swapping with an empty vector frees the piece at once, so memory falls as the sound is
    // filled.
    std::vector<tStereoFrame>().swap(piece);
  }
  // What a cancelled decode did not reach is silence.
  std::memset(sound->data + filled * bytesPerFrame(sound->format), 0, sound->byteSize() - size_t(filled) * bytesPerFrame(sound->format));
  return sound;
}

std::unique_ptr<tResource> loadA96(const std::string& fileName) {
  try {
    // Declared before the reader so that it is destroyed after it, since the reader holds only a
    // pointer to this stream.
    tFileStream file(fileName, 0);
    tLA96Reader reader;
    reader.attach(file);
    std::unique_ptr<tSound> sound = reader.decodeAll();
    reader.close();
    return sound;
  } catch (Exception& e) {
    // The attached reader does not know the file name, so it is put in front here. Catching by
    // reference and rethrowing keeps the exception's own type.
    e.message = fileName + ": " + e.message;
    throw;
  }
}

void initA96() { registerLoader("a96", loadA96); }

}  // namespace dustup
