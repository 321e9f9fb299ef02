#include "Backend/Formats/Scientific/DJ1000.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// A sensor picture: smooth shading with a mosaic-like ripple, at a given brightness.
Bytes rawPicture(int brightness, SInt64 length = kDJ1000RawBytes) {
  Bytes b(std::size_t(length), 0);
  for (int i = 0; i < kDJ1000Rows; ++i)
    for (int c = 0; c < kDJ1000Columns; ++c)
      if (SInt64(i * kDJ1000Columns + c) < length)
        b[std::size_t(i * kDJ1000Columns + c)] = UInt8(std::min(255, brightness + (i + c) / 8 + ((i + c) % 2) * 20));
  return b;
}

struct DJRead {
  test::CodecHarness h;
  bool read(const Bytes& bytes, const std::string& name, bool probing) {
    return readDJ1000Image(h.args(bytes, name), probing);
  }
};

// The black and white points are found once per process: everything that reads DAT
// files in this program is in this one test, in this order.
TEST(DJ1000Test, TheFirstFilesLevelsServeTheProcess) {
  const Bytes first = rawPicture(30), second = rawPicture(90);
  DJRead a;
  ASSERT_TRUE(a.read(first, "a.dat", true));
  EXPECT_EQ(a.h.verfahren(), "DJ1000");
  EXPECT_EQ(a.h.rec()->Format, FOUR_CHAR_CODE("DJ10"));
  EXPECT_EQ(a.h.rec()->Breite, 500);
  EXPECT_EQ(a.h.rec()->Hoehe, 241);
  const Bytes pictureA = test::rgbOf(a.h.rgba());
  DJRead b;
  ASSERT_TRUE(b.read(second, "b.DAT", true));

  // A flat raw picture gives one colour everywhere; an all-black one stays black.
  DJRead flat, black;
  ASSERT_TRUE(flat.read(Bytes(std::size_t(kDJ1000RawBytes), 100), "f.dat", true));
  const Bytes f = test::rgbOf(flat.h.rgba());
  for (std::size_t i = 3; i < f.size(); i += 3) ASSERT_TRUE(std::equal(f.begin(), f.begin() + 3, f.begin() + i)) << i;
  ASSERT_TRUE(black.read(Bytes(std::size_t(kDJ1000RawBytes), 0), "k.dat", true));

  // Sizes and names: 124,416 to 124,928 bytes; probing asks for .DAT.
  DJRead otherName, opened, tooLong, tooShort;
  EXPECT_FALSE(otherName.read(first, "a.raw", true));
  EXPECT_TRUE(opened.read(first, "a.raw", false));
  EXPECT_FALSE(tooLong.read(rawPicture(30, 124929), "a.dat", false));
  EXPECT_FALSE(tooShort.read(rawPicture(30, kDJ1000RawBytes - 1), "a.dat", false));

  // A bright picture read after them keeps the first file's white point, so most of it
  // clips to white; levels of its own would clip only a few per cent.
  DJRead bright;
  ASSERT_TRUE(bright.read(rawPicture(200), "c.dat", true));
  const Bytes c = test::rgbOf(bright.h.rgba());
  EXPECT_GT(std::count(c.begin(), c.end(), 255), std::ptrdiff_t(c.size() / 3));

  // The open panel's DAT choice reaches the reader through the open road, whatever the
  // file's name.
  test::ScratchFolder folder;
  test::writeFileBytes(folder.file("camera.raw"), first);
  const std::shared_ptr<ODDocumentData> document =
      test::openDocumentWithLoadIndex(a.h.context.get(), 113, folder.file("camera.raw"));
  ASSERT_TRUE(document);
  EXPECT_EQ(test::rgbOf(test::documentRGBA(document.get())), pictureA);
}

}  // namespace
}  // namespace od
