/*
 * Moves little-endian values and byte blocks to and from memory and files. The tStream helpers
 * build on readBlock and writeBlock. tMemoryStream keeps its content in one growing heap block;
 * tFileStream takes small reads from a ring buffer filled in chunks, reads large blocks straight
 * from the file and writes without buffering. In both, `position` is the next byte to read or
 * write; tFileStream also tracks in `filePosition` where the file's own pointer stands, with -1
 * for unknown.
 */
#include "foundation/stream.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/debug.h"
#include "platform/files.h"

namespace dustup {

// ---- tStream ----

void tStream::checkRemaining(uint32_t count) const {
  // Comparing with what is left avoids adding position and count, a sum that could wrap.
  if (remaining() < count)
    raiseErrorFmt("Read over end of stream, requested, %d bytes but %d remain.", {count, remaining()});
}

uint8_t tStream::readByte() {
  uint8_t v;
  readBlock(&v, 1);
  return v;
}

uint16_t tStream::readWord() {
  uint8_t b[2];
  readBlock(b, 2);
  // Putting the bytes together by hand gives the same value on any host: 0x34, 0x12 is 0x1234.
  return uint16_t(b[0] | b[1] << 8);
}

uint32_t tStream::readDWord() {
  uint8_t b[4];
  readBlock(b, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint64_t tStream::readQWord() {
  // The low half needs its own statement, because C++ does not fix which operand of | is evaluated
  // first.
  const uint64_t low = readDWord();
  return low | uint64_t(readDWord()) << 32;
}

void tStream::writeByte(uint8_t value) { writeBlock(&value, 1); }

void tStream::writeWord(uint16_t value) {
  const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  writeBlock(b, 2);
}

void tStream::writeDWord(uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  writeBlock(b, 4);
}

void tStream::writeToStream(tStream& target, uint32_t count) {
  // The whole count passes through memory, so the read is complete before the target is touched.
  std::vector<uint8_t> block(size_t(count) + 16);
  readBlock(block.data(), count);
  target.writeBlock(block.data(), count);
}

void tStream::readFromStream(tStream& source, uint32_t count) {
  std::vector<uint8_t> block(size_t(count) + 16);
  source.readBlock(block.data(), count);
  writeBlock(block.data(), count);
}

void tStream::readBytes(uint32_t count, tBytes& bytes) {
  bytes.clear();
  if (count == 0) return;
  // Checked before the resize, so an absurd count from a damaged file is refused before memory is
  // requested for it.
  checkRemaining(count);
  bytes.resize(count);
  readBlock(bytes.data(), count);
}

// ---- tMemoryStream ----

tMemoryStream::tMemoryStream(uint32_t initialCapacity) {
  if (initialCapacity > 0) ensureCapacity(initialCapacity);
}

tMemoryStream::tMemoryStream(const tBytes& bytes) {
  writeBlock(bytes.data(), uint32_t(bytes.size()));
  // The write above left the position at the end; reading is to begin at the first byte.
  position = 0;
}

tMemoryStream::~tMemoryStream() { std::free(data); }

std::unique_ptr<tMemoryStream> tMemoryStream::fromFile(const std::string& fileName) {
  auto stream = std::make_unique<tMemoryStream>();
  stream->loadFromFile(fileName, 4096, -1);
  return stream;
}

void tMemoryStream::ensureCapacity(uint32_t n) {
  if (n <= capacity) return;
  // Grows by 5 percent, or to n if that is more, so that many small writes do not each reallocate.
  // From 102400 bytes, a need of 102401 gives 107520. The product needs 64 bits, as it passes 32
  // bits at about 40 MB.
  const uint64_t grown = uint64_t(capacity) * 105 / 100;
  setCapacity(grown > n ? uint32_t(grown > 0xFFFFFC00u ? 0xFFFFFC00u : grown) : n);
}

void tMemoryStream::setCapacity(uint32_t n) {
  // Rounds up to whole KiB: 1025 bytes take two blocks, 0 takes none and frees the memory below.
  const uint64_t blocks = (uint64_t(n) + 1023) / 1024;
  if ((data == nullptr) != (capacity == 0)) raiseError("Looks like stream was not initialized.");
  if (blocks == 0) {
    std::free(data);
    data = nullptr;
  } else {
    // The result goes to a separate variable because a failed realloc leaves the old block
    // allocated, and `data` must still own it.
    void* grown = std::realloc(data, size_t(blocks * 1024));
    if (!grown) raiseError("Could not allocate memory block");
    data = static_cast<uint8_t*>(grown);
  }
  // The largest capacity is the last whole KiB below 4 GiB.
  capacity = uint32_t(blocks * 1024 > 0xFFFFFC00u ? 0xFFFFFC00u : blocks * 1024);
  if (n < size) size = n;
}

// Growing does not clear the added bytes; the caller has to fill them.
void tMemoryStream::setSize(uint32_t n) {
  ensureCapacity(n);
  size = n;
}

// The fixed-width reads check the end as readBlock does: decoders read untrusted data with them.
uint8_t tMemoryStream::readByte() {
  checkRemaining(1);
  return data[position++];
}

uint16_t tMemoryStream::readWord() {
  checkRemaining(2);
  const uint8_t* p = data + position;
  position += 2;
  return uint16_t(p[0] | p[1] << 8);
}

uint32_t tMemoryStream::readDWord() {
  checkRemaining(4);
  const uint8_t* p = data + position;
  position += 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void tMemoryStream::writeByte(uint8_t value) {
  ensureSize(position + 1);
  data[position++] = value;
}

void tMemoryStream::writeWord(uint16_t value) {
  ensureSize(position + 2);
  data[position] = uint8_t(value);
  data[position + 1] = uint8_t(value >> 8);
  position += 2;
}

void tMemoryStream::writeDWord(uint32_t value) {
  ensureSize(position + 4);
  for (int i = 0; i < 4; i++) data[position + uint32_t(i)] = uint8_t(value >> (8 * i));
  position += 4;
}

void tMemoryStream::seek(uint32_t offset) {
  // An offset equal to size is allowed: it stands at the end, where a write appends.
  if (offset > size) raiseErrorFmt("Seek past end of file (seek to %,/%,).", {offset, size});
  position = offset;
}

void tMemoryStream::reset() {
  std::free(data);
  data = nullptr;
  capacity = 0;
  position = 0;
  size = 0;
}

void tMemoryStream::readBlock(void* buffer, uint32_t count) {
  if (count == 0) return;
  checkRemaining(count);
  std::memcpy(buffer, data + position, count);
  position += count;
}

void tMemoryStream::writeBlock(const void* buffer, uint32_t count) {
  // An empty vector, as the constructor from bytes may pass, can have a null data pointer, which
  // memcpy must not get even for zero bytes.
  if (count == 0) return;
  // Added in 64 bits, since a 32-bit sum would wrap and pass the test.
  if (uint64_t(position) + count > 0xFFFFFFFFu) raiseError("Stream write would pass the 4GB file limit.");
  ensureSize(position + count);
  std::memcpy(data + position, buffer, count);
  position += count;
}

void tMemoryStream::loadFromFile(const std::string& fileName, uint32_t chunk, int64_t maxSize) {
  tFileHandle file = openFile(fileName, 0);
  uint64_t n = file.length();
  // A negative maxSize means no limit; otherwise only the first maxSize bytes are loaded.
  if (maxSize >= 0 && uint64_t(maxSize) < n) n = uint64_t(maxSize);
  if (n > 2147483647u) raiseErrorFmt("File \"%s\" is too large to load into memory.", {fileName});
  if (chunk == 0) chunk = 4096;
  setCapacity(uint32_t(n));
  // Set after setCapacity, which changes size itself when the new capacity request is smaller.
  size = uint32_t(n);
  position = 0;
  uint32_t left = uint32_t(n);
  while (left > 0) {
    const uint32_t asked = left < chunk ? left : chunk;
    const uint32_t got = file.read(data + position, asked);
    if (got != asked)
      raiseErrorFmt("Error reading from file \"%s\", expected to read %d bytes but read %d", {fileName, asked, got});
    position += got;
    left -= got;
  }
  // The loop used position as its write cursor, so it goes back to the start for the reader.
  seek(0);
}

// ---- files ----

tFileHandle& tFileHandle::operator=(tFileHandle&& other) noexcept {
  // Moving a handle onto itself would otherwise close the file it is to keep. Setting the other fd
  // to -1 leaves one owner.
  if (this != &other) {
    close();
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}

// Fewer bytes than asked is not an error here; callers compare the result with their request.
uint32_t tFileHandle::read(void* buffer, uint32_t count) {
  const int64_t n = platform::fileRead(fd, buffer, count);
  if (n < 0) reportRuntimeError(100, 0, {});
  return uint32_t(n);
}

uint32_t tFileHandle::write(const void* buffer, uint32_t count) {
  const int64_t n = platform::fileWrite(fd, buffer, count);
  if (n < 0) reportRuntimeError(101, 0, {});
  return uint32_t(n);
}

void tFileHandle::seek(uint32_t offset) {
  if (!platform::fileSeek(fd, offset)) reportRuntimeError(100, 0, {});
}

// A failed query counts as length 0.
uint64_t tFileHandle::length() const {
  const int64_t n = platform::fileLength(fd);
  return n < 0 ? 0 : uint64_t(n);
}

void tFileHandle::close() {
  platform::fileClose(fd);
  fd = -1;
}

tFileHandle openFile(const std::string& name, int32_t mode) {
  // The range is checked before the cast to tOpenMode below.
  if (mode < 0 || mode > 2) throw tGeneralError(format("Invalid fileMode %d", {mode}));
  int32_t error = 0;
  const int32_t fd = platform::fileOpen(name, platform::tOpenMode(mode), error);
  if (fd < 0) {
    if (error == platform::deFileNotFound) throw tFileNotFoundError(format("File not found \"%s\"", {name}));
    throw tIOError(format("Could not open file \"%s\", Error:%s", {name, ioErrorText(error)}));
  }
  return tFileHandle(fd);
}

bool fileExists(const std::string& name) {
  for (const platform::tDirEntry& e : platform::findFiles(name))
    if (!e.isDirectory) return true;
  return false;
}

uint64_t fileSize(const std::string& name) {
  const std::vector<platform::tDirEntry> found = platform::findFiles(name);
  // A missing file gives 0, the same as an empty one.
  return found.empty() ? 0 : found.front().size;
}

tStringList listFiles(const std::string& pattern, bool includeDirectories) {
  tStringList list;
  for (const platform::tDirEntry& e : platform::findFiles(pattern)) {
    if (e.name == "." || e.name == ".." || e.size == 0) continue;
    if (e.isDirectory && !includeDirectories) continue;
    list.add(lowerCase(e.name));
  }
  return list;
}

// ---- tFileStream ----

namespace {
// v & (v - 1) clears the lowest set bit: 8 & 7 is 0, while 12 & 11 leaves 8.
bool powerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
}  // namespace

tFileStream::tFileStream(const std::string& fileName, int32_t mode, uint32_t ringBytes, uint32_t chunkBytes)
    : ringSize(ringBytes), chunkSize(chunkBytes) {
  // Offsets are reduced with masks such as ringSize - 1, which work only for powers of two.
  if (!powerOfTwo(ringSize)) raiseError("The read-ahead ring must be a power of two");
  if (!powerOfTwo(chunkSize)) raiseError("The read chunk must be a power of two");
  // A chunk of at most half the ring guarantees that a buffered read fits: ringDrop leaves less
  // than one chunk before the position, and readBlock sends at most half a ring through here.
  if (ringSize / 2 < chunkSize) chunkSize = ringSize / 2;
  // Halves the request until memory is found. 8192 bytes is the smallest ring tried, so asking for
  // less ends in the error below.
  while (!ringBlock && ringSize >= 8192) {
    ringBlock.reset(new (std::nothrow) uint8_t[size_t(ringSize) + 4096]);
    if (ringBlock) break;
    logWarning(format("Could not get %dk for a read buffer; trying %dk", {ringSize / 1024, ringSize / 2048}));
    ringSize /= 2;
    if (ringSize / 2 < chunkSize) chunkSize = ringSize / 2;
  }
  if (!ringBlock) raiseError("Could not get memory for a file read buffer");
  // The 4096 spare bytes leave room to round the start up to a 4096-byte boundary: 0x12345 becomes
  // 0x13000.
  ring = reinterpret_cast<uint8_t*>((uintptr_t(ringBlock.get()) + 4095) & ~uintptr_t(4095));
  reset();
  switch (mode) {
    case 0: {
      if (!fileExists(fileName)) raiseError("Could not open \"" + fileName + "\" for reading");
      file = openFile(fileName, 0);
      const uint64_t length = file.length();
      if (length > 0xFFFFFFFFu) raiseErrorFmt("File \"%s\" is larger than a stream can hold.", {fileName});
      size = uint32_t(length);
      break;
    }
    case 1:
    // In these modes size stays at the 0 set by reset until writeBlock raises it.
    case 2: file = openFile(fileName, mode); break;
    default: raiseErrorFmt("Invalid fileMode %d", {mode});
  }
}

tFileStream::~tFileStream() {
  flush();
  file.close();
}

void tFileStream::reset() {
  position = 0;
  size = 0;
  ringStart = 0;
  ringFill = 0;
  filePosition = -1;
}

// With ringStart 4096, ringFill 8192 and position 5000, 7288 bytes lie ready.
uint32_t tFileStream::bufferedAhead() const { return inRing(position) ? ringStart + ringFill - position : 0; }

// Bytes already behind the position count as room, since ringDrop can give them up; the rest of
// the file caps the result.
uint32_t tFileStream::readAheadRoom() const {
  const uint32_t b = bufferedAhead();
  if (uint64_t(position) + b >= size) return 0;
  const uint32_t room = ringSize - b, left = size - (position + b);
  return room < left ? room : left;
}

void tFileStream::ringReset(uint32_t p) {
  // Rounds down to a chunk boundary: with 4096-byte chunks, 10000 gives 8192, so the bytes just
  // before p are loaded too.
  ringStart = p & ~(chunkSize - 1);
  ringFill = 0;
}

void tFileStream::ringDrop(uint32_t p) {
  if (!inRing(p)) {
    ringReset(p);
    return;
  }
  // Gives up whole chunks before p. With ringStart 0, 4096-byte chunks and p at 10000, k is 8192
  // and 1808 bytes before p stay. No data moves, because a byte's place in the ring depends on its
  // file offset alone.
  const uint32_t k = (p - ringStart) & ~(chunkSize - 1);
  ringStart += k;
  ringFill -= k;
}

void tFileStream::moveFilePointer(uint32_t p) {
  if (filePosition != int64_t(p)) {
    file.seek(p);
    filePosition = p;
  }
}

// Appends at most one chunk to the filled part and returns the bytes gained; 0 means the end of
// the file or a full ring. A limit of 0 means none.
uint32_t tFileStream::ringFillStep(uint32_t limit) {
  const uint64_t e = uint64_t(ringStart) + ringFill;
  if (e >= size) return 0;
  // Runs to the next chunk boundary: from 5000 with 4096-byte chunks that is 3192 bytes, ending at
  // 8192. The ring's size is a multiple of the chunk, so one read never crosses the ring's end.
  uint64_t n = chunkSize - (e & (chunkSize - 1));
  if (n > size - e) n = size - e;
  if (n > ringSize - ringFill) n = ringSize - ringFill;
  if (limit > 0 && n > limit) n = limit;
  if (n == 0) return 0;
  moveFilePointer(uint32_t(e));
  const uint32_t got = file.read(ring + (e & (ringSize - 1)), uint32_t(n));
  reads++;
  // Both counters advance by what arrived, not by what was asked, so they stay right after a short
  // read.
  filePosition += got;
  ringFill += got;
  return got;
}

void tFileStream::ringEnsure(uint32_t p, uint32_t count) {
  if (!inRing(p)) ringReset(p);
  // The span is measured from ringStart, not from p, because the bytes kept before p take up room
  // as well.
  if (uint64_t(p) + count - ringStart > ringSize) ringDrop(p);
  while (uint64_t(ringStart) + ringFill < uint64_t(p) + count) {
    if (ringFillStep(0) == 0) {
      if (ringFill >= ringSize) raiseError("read ring: a read did not fit the ring");
      // The file ended early (it shrank under us): nothing more can arrive.
      raiseErrorFmt("Read over end of stream, requested, %d bytes but %d remain.",
                    {count, uint32_t(ringStart + ringFill - p)});
    }
  }
}

void tFileStream::ringCopy(uint32_t p, void* buffer, uint32_t count) const {
  // A range that passes the ring's end is copied in two parts. In a ring of 65536, 1000 bytes at
  // 65000 are 536 from the end and 464 from the start.
  const uint32_t at = p & (ringSize - 1);
  const uint32_t first = count < ringSize - at ? count : ringSize - at;
  std::memcpy(buffer, ring + at, first);
  if (first < count) std::memcpy(static_cast<uint8_t*>(buffer) + first, ring, count - first);
}

void tFileStream::readBlock(void* buffer, uint32_t count) {
  if (count == 0) return;
  checkRemaining(count);
  // Large blocks skip the ring and the extra copy. The ring's content is left alone, and the next
  // fill seeks back if the file pointer has moved.
  if (count > ringSize / 2) {
    moveFilePointer(position);
    const uint32_t got = file.read(buffer, count);
    reads++;
    filePosition += got;
    if (got != count) raiseErrorFmt("Read over end of stream, requested, %d bytes but %d remain.", {count, got});
  } else {
    ringEnsure(position, count);
    ringCopy(position, buffer, count);
  }
  position += count;
}

// Fills the ring without moving `position`, so later small reads can be served from memory.
// Returns the bytes read, which may be fewer than maxBytes.
uint32_t tFileStream::readAhead(int32_t maxBytes) {
  if (maxBytes <= 0) return 0;
  if (!inRing(position)) ringReset(position);
  // Old chunks are given up only when less than one chunk is free; until then data behind the
  // position stays available.
  if (ringSize - ringFill < chunkSize) ringDrop(position);
  uint32_t total = 0;
  while (total < uint32_t(maxBytes)) {
    const uint32_t n = ringFillStep(uint32_t(maxBytes) - total);
    if (n == 0) break;
    total += n;
  }
  return total;
}

void tFileStream::writeBlock(const void* buffer, uint32_t count) {
  if (count == 0) return;
  // The write moves the file pointer, so the next read must seek. Marking it first covers a write
  // that fails.
  filePosition = -1;
  if (count > 0xFFFFFFFFu - position) raiseError("Stream write would pass the 4GB file limit.");
  file.seek(position);
  file.write(buffer, count);
  position += count;
  // Overwriting inside the file leaves size as it is; only writing past the end raises it.
  if (position > size) size = position;
}

}  // namespace dustup
