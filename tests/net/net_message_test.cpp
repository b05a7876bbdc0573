/*
 * Pins down the byte format of the network messages through encodeNetMessage and decodeNetMessage.
 * Small builders make one valid message of a kind; the tests send these through both functions,
 * compare them with bytes written out by hand, or spoil them by cutting, lengthening or patching.
 * The decoder has to use up its input exactly and to give a reason when it refuses. Player names
 * are also checked on their own through validPlayerName.
 */
#include "net/net_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dustup {
namespace {

tNetMessage hello() {
  tNetMessage m;
  m.type = ntHello;
  m.versions = {kNetProtocol, 1, "Dustup 0.4a, port 0.1.0"};
  m.name = "ann";
  return m;
}

tNetMessage welcome() {
  tNetMessage m = hello();
  m.type = ntWelcome;
  m.name = "bo";
  // The seed's eight bytes all differ, so a lost or swapped byte changes the value read back.
  m.settings = {0x1122334455667788ull, 1.0f / 60, 3, true, 4};
  return m;
}

tNetMessage input(uint32_t frame, std::vector<uint8_t> keys) {
  tNetMessage m;
  m.type = ntInput;
  m.frame = frame;
  m.keys = std::move(keys);
  return m;
}

tNetMessage hash(uint32_t frame, uint64_t h) {
  tNetMessage m;
  m.type = ntHash;
  m.frame = frame;
  m.hash = h;
  return m;
}

tNetMessage ping(tNetMessageType type, uint32_t stamp) {
  tNetMessage m;
  m.type = type;
  m.stamp = stamp;
  return m;
}

std::vector<tNetMessage> everyKind() {
  tNetMessage refuse = hello();
  refuse.type = ntRefuse;
  refuse.name.clear();  // a refusal carries only the versions
  return {hello(), welcome(), refuse, input(7, {}), input(123456, {nkLeft, nkFire | kNetRelease, nkPause}),
          hash(59, 0xFEDCBA9876543210ull), ping(ntPing, 99), ping(ntPong, 0xFFFFFFFFu)};
}

TEST(NetMessage, EveryKindReadsBackAsWritten) {
  for (const tNetMessage& m : everyKind()) {
    const std::vector<uint8_t> bytes = encodeNetMessage(m);
    // A fresh message for each kind: fields that the kind does not carry are compared too, and
    // match because both sides still hold their defaults.
    tNetMessage back;
    std::string error;
    ASSERT_TRUE(decodeNetMessage(bytes.data(), bytes.size(), back, error)) << int(m.type) << ": " << error;
    EXPECT_EQ(back.type, m.type);
    EXPECT_EQ(back.versions, m.versions);
    EXPECT_EQ(back.name, m.name);
    EXPECT_EQ(back.frame, m.frame);
    EXPECT_EQ(back.keys, m.keys);
    EXPECT_EQ(back.hash, m.hash);
    EXPECT_EQ(back.stamp, m.stamp);
    if (m.type == ntWelcome) {
      EXPECT_EQ(back.settings.seed, m.settings.seed);
      EXPECT_EQ(back.settings.frameTime, m.settings.frameTime);
      EXPECT_EQ(back.settings.matchLength, m.settings.matchLength);
      EXPECT_EQ(back.settings.classic, m.settings.classic);
      EXPECT_EQ(back.settings.delay, m.settings.delay);
    }
  }
}

TEST(NetMessage, TheBytesAreLittleEndianAsTheDocumentSays) {
  // Type 4, the frame with its low byte first, the key count 2, then the keys: 3 for up, and 4 for
  // down with the release bit 0x80, giving 0x84.
  EXPECT_EQ(encodeNetMessage(input(0x01020304, {nkUp, nkDown | kNetRelease})),
            (std::vector<uint8_t>{4, 0x04, 0x03, 0x02, 0x01, 2, 3, 0x84}));
  EXPECT_EQ(encodeNetMessage(hash(59, 0x0807060504030201ull)),
            (std::vector<uint8_t>{5, 59, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(encodeNetMessage(ping(ntPong, 0xA0B0C0D0)), (std::vector<uint8_t>{7, 0xD0, 0xC0, 0xB0, 0xA0}));
}

TEST(NetMessage, EveryMessageCutShortOrWithABytePastItsEndIsRefused) {
  for (const tNetMessage& m : everyKind()) {
    std::vector<uint8_t> bytes = encodeNetMessage(m);
    tNetMessage back;
    std::string error;
    for (size_t n = 0; n < bytes.size(); n++)
      EXPECT_FALSE(decodeNetMessage(bytes.data(), n, back, error)) << "type " << int(m.type) << " cut to " << n;
    // The opposite case: a whole message is refused if even one byte is left over.
    bytes.push_back(0);
    EXPECT_FALSE(decodeNetMessage(bytes.data(), bytes.size(), back, error)) << "type " << int(m.type);
  }
}

TEST(NetMessage, FieldsOutsideWhatTheProtocolAllowsAreRefused) {
  // Changes one byte of a valid message, so that a single field is wrong. at() throws if an offset
  // misses the message.
  auto patched = [](const tNetMessage& m, size_t at, uint8_t value) {
    std::vector<uint8_t> bytes = encodeNetMessage(m);
    bytes.at(at) = value;
    return bytes;
  };
  // Counted from the end, the delay is at -1, the flags at -2 and the match length in the four
  // bytes from -6. Its low byte comes first, so patching -6 alone turns 3 rounds into 0.
  const size_t welcomeTail = encodeNetMessage(welcome()).size();  // flags, then the delay, at the end
  tNetMessage badName = hello();
  badName.name = "a\x01z";
  tNetMessage noName = hello();
  noName.name.clear();
  tNetMessage slow = welcome();
  slow.settings.frameTime = 0.5f;
  tNetMessage never = welcome();
  // This is NaN, for which every ordered comparison is false: a check that only asks whether the
  // value is too small or too large would let it through.
  never.settings.frameTime = 0.0f / 0.0f;
  // Offset 5 in an input is the key count, after one byte of type and four of frame. Raising it
  // past kNetMostKeys also leaves the message a key short, so the expected text shows that the
  // count is checked before the keys are read.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {"an unknown type", {9, 0, 0, 0, 0}, "a message of the unknown type 9"},
      {"type zero", {0}, "a message of the unknown type 0"},
      {"an unknown key", {4, 1, 0, 0, 0, 1, nkCount}, "an input with the unknown key 10"},
      {"an unknown key let go", {4, 1, 0, 0, 0, 1, kNetRelease | 0x7F}, "an input with the unknown key 255"},
      {"more keys than a frame holds", patched(input(1, std::vector<uint8_t>(kNetMostKeys, nkFire)), 5, kNetMostKeys + 1),
       "an input with too many keys"},
      {"a name with a control character", encodeNetMessage(badName), "a hello without a valid name"},
      {"no name", encodeNetMessage(noName), "a hello without a valid name"},
      {"a frame time too long", encodeNetMessage(slow), "a welcome with a frame time out of range"},
      {"a frame time that is no number", encodeNetMessage(never), "a welcome with a frame time out of range"},
      {"unknown flags", patched(welcome(), welcomeTail - 2, 2), "a welcome with unknown flags"},
      {"a match of no rounds", patched(welcome(), welcomeTail - 6, 0), "a welcome with a match length out of range"},
      {"a match too long", patched(welcome(), welcomeTail - 6, kNetLongestMatch + 1),
       "a welcome with a match length out of range"},
      {"an input delay of 1", patched(welcome(), welcomeTail - 1, 1), "a welcome with an input delay out of range"},
      {"an input delay too long", patched(welcome(), welcomeTail - 1, kNetMostDelay + 1),
       "a welcome with an input delay out of range"},
  };
  for (const auto& c : cases) {
    tNetMessage back;
    std::string error;
    EXPECT_FALSE(decodeNetMessage(c.bytes.data(), c.bytes.size(), back, error)) << c.what;
    // Comparing the text proves that the message was refused for the intended field and not for
    // some other fault.
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(NetMessage, ABuildStringTooLongForTheProtocolIsRefused) {
  // The type, then protocol 1 and replay format 1 as two bytes each, then a build length one over
  // the limit. The build text and a valid one-letter name follow in full, so the message is not
  // refused for being cut short.
  std::vector<uint8_t> bytes = {ntHello, 1, 0, 1, 0, uint8_t(kNetBuildLength + 1)};
  bytes.resize(bytes.size() + kNetBuildLength + 1, 'x');
  bytes.push_back(1);
  bytes.push_back('a');
  tNetMessage back;
  std::string error;
  EXPECT_FALSE(decodeNetMessage(bytes.data(), bytes.size(), back, error));
}

TEST(NetMessage, PlayerNamesArePrintableAndShort) {
  EXPECT_TRUE(validPlayerName("Ann Smith-2"));
  EXPECT_TRUE(validPlayerName(std::string(kNetNameLength, 'z')));
  EXPECT_FALSE(validPlayerName(""));
  EXPECT_FALSE(validPlayerName(std::string(kNetNameLength + 1, 'z')));
  EXPECT_FALSE(validPlayerName("tab\there"));
  // The last letter is two UTF-8 bytes, 0xC3 and 0xA9, both outside printable ASCII.
  EXPECT_FALSE(validPlayerName("caf\xc3\xa9"));
}

}  // namespace
}  // namespace dustup
