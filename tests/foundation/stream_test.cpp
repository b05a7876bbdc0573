/*
 * Checks the memory stream, the file functions and the buffered file stream against exact bytes,
 * sizes and error texts. A stream has one position shared by reads and writes, so the tests write,
 * seek back and then read what they wrote. The file tests put known bytes on disk through tTempDir
 * and compare the result with the same bytes held in a string. The counters diskReads,
 * ringFillBytes and bufferedAhead tell whether the ring or the disk served a read, which the
 * returned bytes alone can't show.
 */
#include "foundation/stream.h"

#include <gtest/gtest.h>

#include <numeric>

#include "foundation/debug.h"
#include "foundation/temp_dir.h"

namespace dustup {
namespace {

using testing::tTempDir;

// Turns a raised Exception into "class: message", so one comparison checks both. When f returns
// normally the result is empty, so an expected error that does not come fails the comparison.
// Exceptions of other types pass through to the test framework.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.className() + ": " + e.message;
  }
  return "";
}

// Multiplying by 7 alone would repeat after 256 bytes, and a read from a wrong offset could then
// look right. The i / 251 term breaks that: byte 0 is 0, while byte 16384, one ring length on, is
// 65.
std::string pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) s[i] = char((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(MemoryStream, GrowsInWholeKiBAndNeverShrinks) {
  tMemoryStream s;
  EXPECT_EQ(s.data, nullptr);
  uint32_t lastCapacity = 0;
  // The capacity is checked after each one-byte write, so the growth steps between 0 and 5000
  // bytes are seen and not just the final state.
  for (uint32_t i = 0; i < 5000; i++) {
    s.writeByte(uint8_t(i));
    ASSERT_EQ(s.capacity % 1024, 0u);
    ASSERT_GE(s.capacity, lastCapacity);
    ASSERT_GE(s.capacity, s.size);
    lastCapacity = s.capacity;
  }
  EXPECT_EQ(s.size, 5000u);
  s.setSize(0);
  EXPECT_NE(s.data, nullptr) << "setSize(0) keeps the block";
  EXPECT_EQ(s.capacity, lastCapacity);
  // Unlike setSize(0), reset gives the block back, so the next setCapacity starts from nothing.
  s.reset();
  EXPECT_EQ(s.data, nullptr);
  EXPECT_EQ(s.capacity, 0u);
  s.setCapacity(1);
  EXPECT_EQ(s.capacity, 1024u);
}

TEST(MemoryStream, GrowthIsAtLeastFivePercent) {
  tMemoryStream s;
  s.setCapacity(100 * 1024);
  // One byte over 100 KiB would need just 101 KiB after rounding. Five percent on top of 102400 is
  // 107520, which is 105 KiB, so here the percentage decides.
  s.ensureCapacity(100 * 1024 + 1);
  EXPECT_EQ(s.capacity, 105u * 1024);
}

TEST(MemoryStream, LittleEndianRoundTrip) {
  tMemoryStream s;
  s.writeByte(0x12);
  s.writeWord(0x3456);
  s.writeDWord(0x789ABCDE);
  const uint8_t tail[3] = {1, 2, 3};
  s.writeBlock(tail, 3);
  EXPECT_EQ(s.bytes(), tBytes({0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78, 1, 2, 3}));
  s.seek(0);
  EXPECT_EQ(s.readByte(), 0x12);
  EXPECT_EQ(s.readWord(), 0x3456);
  EXPECT_EQ(s.readDWord(), 0x789ABCDEu);
  tBytes rest;
  s.readBytes(3, rest);
  EXPECT_EQ(rest, tBytes({1, 2, 3}));
  s.seek(0);
  tMemoryStream q;
  q.writeDWord(1);
  q.writeDWord(2);
  q.seek(0);
  // The first double word becomes the low half: 1 + 2 * 2^32 = 0x200000001.
  EXPECT_EQ(q.readQWord(), 0x200000001ull);
  s.seek(1);
  // Offset 1 holds the low byte of the word 0x3456, hence 0x56.
  EXPECT_EQ(*s.dataAtPosition(), 0x56);
}

TEST(MemoryStream, EndOfStreamErrors) {
  tMemoryStream s(tBytes{1, 2, 3});
  // Seeking to the size itself is allowed, since that is where appending starts; one further is
  // refused.
  s.seek(3);
  EXPECT_NO_THROW(s.readBlock(nullptr, 0)) << "count 0 at the end succeeds";
  EXPECT_EQ(errorOf([&] { s.seek(4); }), "tGeneralError: Seek past end of file (seek to 4/3).");
  s.seek(1);
  uint8_t buffer[8];
  EXPECT_EQ(errorOf([&] { s.readBlock(buffer, 3); }),
            "tGeneralError: Read over end of stream, requested, 3 bytes but 2 remain.");
  EXPECT_EQ(s.position, 1u) << "a refused read moves nothing";
  s.seek(2);
  EXPECT_EQ(errorOf([&] { s.readWord(); }), "tGeneralError: Read over end of stream, requested, 2 bytes but 1 remain.");
  EXPECT_EQ(errorOf([&] { s.readDWord(); }), "tGeneralError: Read over end of stream, requested, 4 bytes but 1 remain.");
  tBytes out;
  EXPECT_EQ(errorOf([&] { s.readBytes(5, out); }),
            "tGeneralError: Read over end of stream, requested, 5 bytes but 1 remain.");
  // Set directly, because seek would refuse 10 on a stream of 3 bytes.
  s.position = 10;  // a position past the end leaves 0 remaining
  EXPECT_EQ(errorOf([&] { s.readBytes(1, out); }),
            "tGeneralError: Read over end of stream, requested, 1 bytes but 0 remain.");
  EXPECT_EQ(errorOf([&] { s.readByte(); }), "tGeneralError: Read over end of stream, requested, 1 bytes but 0 remain.");
}

TEST(MemoryStream, CopiesBetweenStreams) {
  tMemoryStream a(tBytes{9, 8, 7, 6});
  tMemoryStream b;
  a.seek(1);
  a.writeToStream(b, 2);
  EXPECT_EQ(b.bytes(), tBytes({8, 7}));
  a.seek(0);
  // b still stands at 2 after the first copy, so the 9 lands behind 8 and 7. The count is taken
  // from the source's current position, which is why a was moved back to 0.
  b.readFromStream(a, 1);
  EXPECT_EQ(b.bytes(), tBytes({8, 7, 9}));
}

TEST(Files, OpenErrorsAndFunctions) {
  tTempDir dir;
  dir.write("one.bin", "abc");
  dir.write("Empty.BIN", "");
  // The directory matches the search pattern by name, so leaving it out has to come from a rule
  // other than the name.
  std::filesystem::create_directories(dir.path / "sub.bin");
  EXPECT_TRUE(fileExists(dir.file("one.bin")));
  EXPECT_TRUE(fileExists(dir.file("ONE.BIN"))) << "names match ignoring case";
  EXPECT_FALSE(fileExists(dir.file("sub.bin"))) << "a directory is no file";
  EXPECT_FALSE(fileExists(dir.file("none.bin")));
  EXPECT_EQ(fileSize(dir.file("one.bin")), 3u);
  // A missing file and an empty one both give size 0; fileExists tells them apart.
  EXPECT_EQ(fileSize(dir.file("none.bin")), 0u);

  const tStringList files = listFiles(dir.path.string() + "\\*.BIN");
  EXPECT_EQ(files.items, tStrings({"one.bin"})) << "empty files and directories are left out";
  // Directory entries have size 0, as a DOS search reports them, so the size rule leaves them out.
  EXPECT_EQ(listFiles(dir.path.string() + "/*", true).items, tStrings({"one.bin"}));

  const std::string missing = dir.file("none.bin");
  EXPECT_EQ(errorOf([&] { openFile(missing, 0); }), "tFileNotFoundError: File not found \"" + missing + "\"");
  // A missing directory raises tIOError, while a missing file in an existing directory raises
  // tFileNotFoundError.
  const std::string noDir = dir.file("nodir/x.bin");
  EXPECT_EQ(errorOf([&] { openFile(noDir, 0); }),
            "tIOError: Could not open file \"" + noDir + "\", Error:Path not found");
  const std::string directory = dir.file("sub.bin");
  EXPECT_EQ(errorOf([&] { openFile(directory, 1); }),
            "tIOError: Could not open file \"" + directory + "\", Error:Access Denied");
  const size_t logged = logHistory().size();
  // The same missing path gave a not-found error with mode 0, so a bad mode is reported ahead of
  // the state of the file.
  EXPECT_EQ(errorOf([&] { openFile(missing, 3); }), "tGeneralError: Invalid fileMode 3");
  EXPECT_EQ(logHistory().size(), logged) << "open errors are not logged";
}

TEST(Files, MemoryStreamFromFile) {
  tTempDir dir;
  const std::string data = pattern(10000);
  dir.write("data.bin", data);
  auto s = tMemoryStream::fromFile(dir.file("data.bin"));
  EXPECT_EQ(s->size, 10000u);
  EXPECT_EQ(s->position, 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s->data), s->size), data);
  tMemoryStream limited;
  // The result is the first 1000 bytes of the file: the last argument caps the load, and 333 is
  // not a start offset.
  limited.loadFromFile(dir.file("data.bin"), 333, 1000);
  EXPECT_EQ(limited.size, 1000u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(limited.data), 1000), data.substr(0, 1000));
}

// Gives each test a file of 100000 bytes, about six times the default ring of 16384, so that reads
// can run past the ring and force refills.
class FileStream : public ::testing::Test {
 protected:
  void SetUp() override {
    data = pattern(100000);
    path = dir.write("ring.bin", data);
  }
  std::string readAt(tFileStream& s, uint32_t at, uint32_t count) {
    std::string out(count, 0);
    s.seek(at);
    s.readBlock(out.data(), count);
    return out;
  }
  // Streams are locals of the test bodies and so are destroyed before this member removes the
  // directory.
  tTempDir dir;
  std::string data;
  std::string path;
};

TEST_F(FileStream, SmallReadsComeFromTheRingOneChunkPerDiskRead) {
  tFileStream s(path, 0);
  EXPECT_EQ(s.size, 100000u);
  EXPECT_EQ(s.ringCapacity(), 16384u);
  std::string got;
  for (int i = 0; i < 4096; i++) got += char(s.readByte());
  EXPECT_EQ(got, data.substr(0, 4096));
  EXPECT_EQ(s.diskReads(), 1u) << "a whole chunk is fetched at once";
  // The casts to uint8_t keep a negative char from spreading its sign into the high byte. Bytes
  // 4096 and 4097 are 0x10 and 0x17, so the word is 0x1710.
  EXPECT_EQ(s.readWord(), uint16_t(uint8_t(data[4096]) | uint8_t(data[4097]) << 8));
  EXPECT_EQ(s.diskReads(), 1u);
}

TEST_F(FileStream, ReadsBeyondHalfTheRingBypassIt) {
  tFileStream s(path, 0);
  EXPECT_EQ(readAt(s, 100, 8192), data.substr(100, 8192));
  EXPECT_GT(s.ringFillBytes(), 0u) << "8192 bytes go through the ring";
  // A new stream starts with an empty ring and zero counters, so the first read can't blur the
  // result.
  tFileStream t(path, 0);
  EXPECT_EQ(readAt(t, 100, 8193), data.substr(100, 8193));
  EXPECT_EQ(t.ringFillBytes(), 0u) << "8193 bytes bypass it";
  EXPECT_EQ(t.diskReads(), 1u);
}

TEST_F(FileStream, ReadAcrossTheRingWrapKeepsFileOrder) {
  tFileStream s(path, 0);
  std::string got = readAt(s, 0, 8000);
  // Sequential reads run the ring past its end and wrap to its start.
  for (uint32_t at = 8000; at < 40000; at += 6000) got += readAt(s, at, 6000);
  // After the first 8000 bytes come six reads of 6000, at 8000 to 38000, which makes 44000. They
  // stay below the bypass limit of 8192, and the one from 14000 to 20000 crosses offset 16384.
  EXPECT_EQ(got, data.substr(0, 44000));
  EXPECT_EQ(readAt(s, 16380, 10), data.substr(16380, 10)) << "straddles the wrap point";
  EXPECT_EQ(readAt(s, 99990, 10), data.substr(99990, 10));
  EXPECT_EQ(readAt(s, 5, 3), data.substr(5, 3)) << "backwards seek refills";
}

TEST_F(FileStream, ReadAheadFillsWholeChunksWithoutLosingThePosition) {
  tFileStream s(path, 0);
  s.seek(1000);
  EXPECT_EQ(s.bufferedAhead(), 0u);
  EXPECT_EQ(s.readAheadRoom(), 16384u);
  const uint32_t fetched = s.readAhead(5000);
  EXPECT_EQ(fetched, 5000u);
  EXPECT_EQ(s.ringStartOffset(), 0u) << "the ring starts at the position's chunk";
  // The fetch starts at offset 0, so 1000 of its bytes lie behind the position and at least 4000
  // lie ahead.
  EXPECT_GE(s.bufferedAhead(), 5000u - 1000u);
  s.readAhead(100000);
  EXPECT_EQ(s.ringFillBytes(), 16384u) << "read-ahead stops when the ring is full";
  EXPECT_EQ(s.bufferedAhead(), 16384u - 1000u);
  const uint32_t reads = s.diskReads();
  // Seeking within the buffered range must keep the ring; the read of 1000 to 9000 then lies
  // inside its 0 to 16384.
  s.seek(1000);
  std::string got(8000, 0);
  s.readBlock(got.data(), 8000);
  EXPECT_EQ(got, data.substr(1000, 8000));
  EXPECT_EQ(s.diskReads(), reads) << "buffered bytes cost no disk read";
  // Near the end only what is left of the file can be fetched.
  s.seek(99000);
  s.readAhead(50000);
  EXPECT_EQ(s.bufferedAhead(), 1000u);
  // The room is bounded by the end of the file as well as by the ring: 100000 - 99000 = 1000 bytes
  // are buffered and nothing is left to fetch.
  EXPECT_EQ(s.readAheadRoom(), 0u);
}

TEST_F(FileStream, ErrorsAndWriting) {
  EXPECT_EQ(errorOf([&] { tFileStream s(dir.file("none.bin"), 0); }),
            "tGeneralError: Could not open \"" + dir.file("none.bin") + "\" for reading");
  EXPECT_EQ(errorOf([&] { tFileStream s(path, 4); }), "tGeneralError: Invalid fileMode 4");
  EXPECT_EQ(errorOf([&] { tFileStream s(path, 0, 10000); }), "tGeneralError: The read-ahead ring must be a power of two");
  EXPECT_EQ(errorOf([&] { tFileStream s(path, 0, 16384, 3000); }), "tGeneralError: The read chunk must be a power of two");
  {
    tFileStream s(path, 0, 8192, 8192);
    EXPECT_EQ(s.chunkBytes(), 4096u) << "the chunk is at most half the ring";
    s.seek(99999);
    uint8_t b[2];
    EXPECT_EQ(errorOf([&] { s.readBlock(b, 2); }),
              "tGeneralError: Read over end of stream, requested, 2 bytes but 1 remain.");
  }
  {
    // The block ends the stream's life before the file is read back from disk below.
    tFileStream out(dir.file("out.bin"), 1);
    EXPECT_EQ(out.size, 0u);
    // Stored low byte first, this is "abcd". Overwriting offset 2 gives "abXd" and leaves the size
    // at 4.
    out.writeDWord(0x64636261);
    out.seek(2);
    out.writeByte('X');
    EXPECT_EQ(out.size, 4u);
  }
  EXPECT_EQ(dir.read("out.bin"), "abXd");
  {
    tFileStream rw(dir.file("out.bin"), 2);
    EXPECT_EQ(rw.size, 0u) << "mode 2 empties the file";
    rw.writeBlock("hello", 5);
    // Bytes just written must be visible to a read on the same stream, without reopening the file.
    rw.seek(1);
    EXPECT_EQ(rw.readByte(), 'e');
  }
}

}  // namespace
}  // namespace dustup
