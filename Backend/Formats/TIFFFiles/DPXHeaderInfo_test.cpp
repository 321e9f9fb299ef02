/*
 * Writes small header files to a scratch folder, reads them back through readDPXHeaderInfo and
 * compares the comment text, time code and user bits. dpxHeader builds the same fields in either
 * byte order, and readInfo gathers the outputs in a HeaderInfo whose strings start with a marker,
 * so an untouched output differs from an emptied one.
 */
#include "Backend/Formats/TIFFFiles/DPXHeaderInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/CoreContextSupport.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ScratchFolder;

// Copies no terminator and checks no bounds: the zeros already in the buffer end the text, and the
// caller must keep it inside.
void putText(Bytes& b, std::size_t at, const std::string& text) { std::memcpy(b.data() + at, text.data(), text.size()); }
// 0x00000124 is stored as 00 00 01 24; putLE32 stores it as 24 01 00 00.
void putBE32(Bytes& b, std::size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = UInt8(v >> (24 - 8 * i));
}
void putLE32(Bytes& b, std::size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = UInt8(v >> (8 * i));
}

struct HeaderInfo {
  bool handle = false;
  std::string text, timeCode = "unchanged", userBits = "unchanged";
};

HeaderInfo readInfo(const std::string& path) {
  auto context = test::makeCoreContext();
  FSRef ref;
  // The reference must be made even for a missing file, so that the failure comes from opening it
  // inside readDPXHeaderInfo.
  EXPECT_EQ(FSRefFromPOSIXPathUnchecked(path, &ref), noErr);
  HeaderInfo info;
  Handle h = nullptr;
  readDPXHeaderInfo(context.get(), &h, &info.timeCode, &info.userBits, ref);
  if (h) {
    info.handle = true;
    EXPECT_TRUE(HIsLocked(h));
    // The handle's text has no terminator, so its size sets the length.
    info.text.assign(*h, std::size_t(GetHandleSize(h)));
    DisposeHandle(h);
  }
  return info;
}

/// A big-endian DPX header with text in some fields.
Bytes dpxHeader(bool littleEndian) {
  Bytes h(2048, 0);
  putText(h, 0, littleEndian ? "XPDS" : "SDPX");
  // Only numbers depend on the byte order; text fields are written alike in both.
  const auto put32 = [&](std::size_t at, UInt32 v) { littleEndian ? putLE32(h, at, v) : putBE32(h, at, v); };
  putText(h, 36, "frame_0001.dpx");
  putText(h, 136, "2024:05:06:07:08:09");
  putText(h, 260, "The Project");
  putText(h, 820, "Red, green, blue");
  put32(1408, 12);
  put32(1424, 4096);
  put32(1428, 3112);
  putText(h, 1432, "source.cin");
  putText(h, 1664, "KO");
  putText(h, 1670, "ABCDEF");
  put32(1712, 0x00000124);
  put32(1920, 0x10203004);
  put32(1924, 0x00000099);
  h[1556] = 0xFF;  // a field that stops at once: no line
  return h;
}

TEST(DPXHeaderInfo, FieldsBecomeLinesInFileOrder) {
  ScratchFolder folder;
  for (bool littleEndian : {false, true}) {
    SCOPED_TRACE(littleEndian ? "XPDS" : "SDPX");
    test::writeFileBytes(folder.file("a.dpx"), dpxHeader(littleEndian));
    const HeaderInfo info = readInfo(folder.file("a.dpx"));
    ASSERT_TRUE(info.handle);
    EXPECT_EQ(info.timeCode, "10:20:30:04");
    EXPECT_EQ(info.userBits, "00:00:00:99");
    EXPECT_EQ(info.text,
              "TITLE: frame_0001.dpx\rDATE: 2024:05:06:07:08:09\rCATEGORY: The Project\rDESC: Red, green, blue\r"
              "X-Offset: 12\rY-Offset: 0\rX-Center: 0\rY-Center: 0\rX Original Size: 4096\rY Original Size: 3112\r"
              "Source Image Filename: source.cin\rFilm manufacturer ID: KO\rPrefix: ABCDEF\r"
              "position in sequence: 00:00:01:24\rSMPTE time code: 10:20:30:04\rSMPTE user bits: 00:00:00:99\r");
  }
}

TEST(DPXHeaderInfo, CineonOtherAndMissingFiles) {
  ScratchFolder folder;
  // Shorter than the 1,928 bytes asked for, so this also covers a header completed with zeros.
  Bytes cineon(1000, 0);
  putBE32(cineon, 0, 0x802A5FD7);
  putText(cineon, 32, "scan.cin");
  putText(cineon, 132, "2001:02:03");
  test::writeFileBytes(folder.file("a.cin"), cineon);
  HeaderInfo info = readInfo(folder.file("a.cin"));
  ASSERT_TRUE(info.handle);
  EXPECT_EQ(info.text, "TITLE: scan.cin\rDATE: 2001:02:03\r");
  EXPECT_EQ(info.timeCode, "");
  EXPECT_EQ(info.userBits, "");

  test::writeFileBytes(folder.file("a.png"), test::bytesOf("\x89PNG and more"));
  info = readInfo(folder.file("a.png"));
  ASSERT_TRUE(info.handle);
  EXPECT_EQ(info.text, "");
  EXPECT_EQ(info.timeCode, "");

  // Each readInfo call starts from a new HeaderInfo, so "unchanged" here means that this call
  // wrote neither string.
  info = readInfo(folder.file("missing.dpx"));
  EXPECT_FALSE(info.handle);
  EXPECT_EQ(info.timeCode, "unchanged");
  EXPECT_EQ(info.userBits, "unchanged");
}

}  // namespace
}  // namespace od
