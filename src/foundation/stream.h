#pragma once
// Byte streams: the abstract stream, a growable memory stream and a file stream read through a
// read-ahead ring; plus the file functions the loaders share. Values are little-endian;
// positions and sizes are 32-bit.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/list.h"
#include "foundation/types.h"

namespace dustup {

class tStream {
 public:
  uint32_t position = 0;
  uint32_t size = 0;

  virtual ~tStream() = default;
  tStream(const tStream&) = delete;
  tStream& operator=(const tStream&) = delete;

  virtual void setSize(uint32_t n) { size = n; }
  virtual uint8_t readByte();
  virtual uint16_t readWord();
  virtual uint32_t readDWord();
  virtual uint64_t readQWord();
  virtual void writeByte(uint8_t value);
  virtual void writeWord(uint16_t value);
  virtual void writeDWord(uint32_t value);
  virtual void writeToStream(tStream& target, uint32_t count);
  // Fetches up to maxBytes ahead of the position while the caller waits; bytes fetched.
  virtual uint32_t readAhead(int32_t /*maxBytes*/) { return 0; }
  virtual uint32_t bufferedAhead() const { return 0; }
  virtual uint32_t readAheadRoom() const { return 0; }
  virtual uint32_t ringCapacity() const { return 0; }
  virtual void readFromStream(tStream& source, uint32_t count);
  virtual void seek(uint32_t offset) { position = offset; }
  virtual void flush() {}
  virtual void reset() {
    position = 0;
    size = 0;
  }
  virtual void readBlock(void* buffer, uint32_t count) = 0;
  virtual void writeBlock(const void* buffer, uint32_t count) = 0;
  // Direct access to the bytes at the position, or null.
  virtual uint8_t* dataAtPosition() { return nullptr; }

  // Bytes left before the end; 0 when the position is at or past it.
  uint32_t remaining() const { return position < size ? size - position : 0; }
  void readBytes(uint32_t count, tBytes& bytes);
  void skip(int64_t delta) { seek(uint32_t(int64_t(position) + delta)); }
  void ensureSize(uint32_t n) {
    if (n > size) setSize(n);
  }

 protected:
  tStream() = default;
  // Raises the read-over-end error unless count bytes remain.
  void checkRemaining(uint32_t count) const;
};

class tMemoryStream : public tStream {
 public:
  uint8_t* data = nullptr;  // null exactly when capacity is 0
  uint32_t capacity = 0;    // bytes allocated, a multiple of 1024

  explicit tMemoryStream(uint32_t initialCapacity = 0);
  // A stream holding a copy of the bytes, positioned at 0.
  explicit tMemoryStream(const tBytes& bytes);
  ~tMemoryStream() override;
  static std::unique_ptr<tMemoryStream> fromFile(const std::string& fileName);

  void setSize(uint32_t n) override;
  uint8_t readByte() override;
  uint16_t readWord() override;
  uint32_t readDWord() override;
  void writeByte(uint8_t value) override;
  void writeWord(uint16_t value) override;
  void writeDWord(uint32_t value) override;
  void seek(uint32_t offset) override;
  void reset() override;
  void readBlock(void* buffer, uint32_t count) override;
  void writeBlock(const void* buffer, uint32_t count) override;
  uint8_t* dataAtPosition() override { return data ? data + position : nullptr; }

  void ensureCapacity(uint32_t n);
  void setCapacity(uint32_t n);
  void clear() {
    position = 0;
    size = 0;
  }
  // maxSize -1 means no limit.
  void loadFromFile(const std::string& fileName, uint32_t chunk, int64_t maxSize);
  // The valid bytes as an array.
  tBytes bytes() const { return data ? tBytes(data, data + size) : tBytes(); }
};

// An open file of the host, closed when the handle goes.
class tFileHandle {
 public:
  tFileHandle() = default;
  explicit tFileHandle(int32_t handle) : fd(handle) {}
  ~tFileHandle() { close(); }
  tFileHandle(tFileHandle&& other) noexcept : fd(other.fd) { other.fd = -1; }
  tFileHandle& operator=(tFileHandle&& other) noexcept;
  tFileHandle(const tFileHandle&) = delete;
  tFileHandle& operator=(const tFileHandle&) = delete;

  bool isOpen() const { return fd >= 0; }
  // Bytes moved; a failure of the host is a fatal fault.
  uint32_t read(void* buffer, uint32_t count);
  uint32_t write(const void* buffer, uint32_t count);
  void seek(uint32_t offset);
  uint64_t length() const;
  void close();

 private:
  int32_t fd = -1;
};

// Mode 0 opens an existing file for reading, 1 creates (or empties) it for writing, 2 creates
// (or empties) it for reading and writing.
tFileHandle openFile(const std::string& name, int32_t mode);
bool fileExists(const std::string& name);
uint64_t fileSize(const std::string& name);
// Lower-cased names matching the pattern; ".", "..", empty files and (unless asked for)
// directories are left out.
tStringList listFiles(const std::string& pattern, bool includeDirectories = false);

class tFileStream : public tStream {
 public:
  // ringSize and chunkSize must be powers of two.
  tFileStream(const std::string& fileName, int32_t mode, uint32_t ringSize = 16384, uint32_t chunkSize = 8192);
  ~tFileStream() override;

  uint32_t readAhead(int32_t maxBytes) override;
  uint32_t bufferedAhead() const override;
  uint32_t readAheadRoom() const override;
  uint32_t ringCapacity() const override { return ringSize; }
  void seek(uint32_t offset) override { position = offset; }
  void reset() override;
  void readBlock(void* buffer, uint32_t count) override;
  void writeBlock(const void* buffer, uint32_t count) override;

  // The ring's state, for tests and the music streamer's bookkeeping.
  uint32_t ringStartOffset() const { return ringStart; }
  uint32_t ringFillBytes() const { return ringFill; }
  uint32_t chunkBytes() const { return chunkSize; }
  // Disk reads issued so far.
  uint32_t diskReads() const { return reads; }

 private:
  tFileHandle file;
  uint32_t ringStart = 0;
  uint32_t ringFill = 0;
  uint32_t ringSize;
  uint32_t chunkSize;
  std::unique_ptr<uint8_t[]> ringBlock;  // the ring with room to start it on a 4 KiB boundary
  uint8_t* ring = nullptr;
  int64_t filePosition = -1;  // where the host's file pointer is; -1 unknown
  uint32_t reads = 0;

  bool inRing(uint32_t p) const { return p >= ringStart && uint64_t(p) <= uint64_t(ringStart) + ringFill; }
  void ringReset(uint32_t p);
  void ringDrop(uint32_t p);
  uint32_t ringFillStep(uint32_t limit);
  void ringEnsure(uint32_t p, uint32_t count);
  void ringCopy(uint32_t p, void* buffer, uint32_t count) const;
  void moveFilePointer(uint32_t p);
};

}  // namespace dustup
