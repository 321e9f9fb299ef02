/*
 * Checks how a resource ID is drawn from a file name, then runs the two picture writers against a
 * temporary folder and reads back what they leave on disk. giveImage fills a harness document with
 * a known picture before a writer is called, and pictureIDs reopens a finished file to list its
 * 'PICT' resources. The startup-screen test also decodes the stored picture with readPICTImage, so
 * writer and reader must agree on pixels as well as on IDs.
 */
#include "Backend/Formats/Codec/PICTResourceWriters.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Formats/Codec/PICTReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using test::Bytes;
using test::CodecHarness;

TEST(PICTResourceWriters, TakesTheResourceIDFromTheName) {
  struct Case {
    const char* name;
    SInt32 expected;
  };
  // The '-' in "shot-4-2" counts only before the first digit, so the later one is dropped and 4
  // and 2 join to -42. "a-b" has a sign but no digit and takes the fallback. Eleven nines exceed
  // an SInt32 and must come out as 1048576, not wrapped round.
  for (const Case& c : {Case{"pic12b7", 127}, Case{"shot-4-2", -42}, Case{"no digits", 128}, Case{"a-b", 128},
                        Case{"99999999999", 1 << 20}})
    EXPECT_EQ(resourceIDFromName(c.name, 128), c.expected) << c.name;
}

/// A document of 3 × 2 red pixels.
void giveImage(CodecHarness& h) {
  CGContextRef image = ODQCreateXRGBBitmapContext(3, 2);
  auto* p = static_cast<UInt8*>(CGBitmapContextGetData(image));
  // Pixel i lies in column i % 3 and row i / 3, and the + 1 steps over the unused first byte to
  // red. For i = 4 that is byte 4 + 1 of the second row.
  for (int i = 0; i < 6; ++i) p[4 * (i % 3) + (i / 3) * CGBitmapContextGetBytesPerRow(image) + 1] = 255;
  setCurrentImageContext(h.document.get(), image);
  CGContextRelease(image);
  setImageDimensions(h.document.get(), 3, 2);
  h.rec()->BitsProPixel = 32;
}

// The 'PICT' IDs in the order the map holds them, which the callers' comparisons depend on. A file
// that cannot be opened gives an empty list, so those comparisons fail.
std::vector<SInt64> pictureIDs(const FSRef& file) {
  ResourceMapFile* map = nullptr;
  std::vector<SInt64> ids;
  if (openResourceMapFile(&file, 1, &map) != noErr) return ids;
  for (const ResourceToWrite& r : map->resources)
    if (r.type == FOUR_CHAR_CODE("PICT")) ids.push_back(r.id);
  closeResourceMapFile(&map);
  return ids;
}

// A startup-screen file replaces an older file of its name whole (data fork and
// companion) and reads back as a resource file of type 'SCRN'.
TEST(PICTResourceWriters, StartupScreenFilesReplaceTheOldFileWhole) {
  CodecHarness h;
  giveImage(h);
  test::WriteTarget target;
  // The old file has 5000 bytes so that anything kept of it shows up in the check for an empty
  // data fork below.
  ASSERT_TRUE(test::writeFileBytes(target.folder.file("screen"), Bytes(5000, 7)));
  FSRef folder{};
  ASSERT_EQ(FSRefFromPOSIXPath(target.folder.path(), &folder), noErr);
  FSRef written{};
  ASSERT_TRUE(writeStartupScreenFile(h.context.get(), h.document.get(), folder, "screen", false, 1, &written));
  EXPECT_TRUE(test::readFileBytes(target.folder.file("screen")).empty());
  EXPECT_EQ(pictureIDs(written), std::vector<SInt64>{0});
  // Nothing but the file and its companion is left in the folder.
  std::size_t entries = 0;
  // Each regular file adds 1; a temporary file left behind would raise the count to 3.
  for (const auto& e : std::filesystem::directory_iterator(target.folder.path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 2u);

  // The resource holds the picture.
  ResourceMapFile* map = nullptr;
  ASSERT_EQ(openResourceMapFile(&written, 1, &map), noErr);
  const ResourceToWrite* picture = findResourceInMapFile(map, FOUR_CHAR_CODE("PICT"), 0);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->name, "screen");
  CodecHarness reader;
  // The bytes are copied out first because picture points into the map, which is closed on the
  // next line.
  const Bytes data(picture->data.begin(), picture->data.end());
  closeResourceMapFile(&map);
  CodecReadArgs args = reader.args(data, "screen");
  args.fileType = FOUR_CHAR_CODE("PICT");
  ASSERT_TRUE(readPICTImage(args));
  EXPECT_EQ(reader.rec()->Breite, 3);
  const Bytes rgba = reader.rgba();
  EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 4), (Bytes{255, 0, 0, 255}));
}

TEST(PICTResourceWriters, AddsToAnExistingResourceFileUnderTheFirstFreeID) {
  CodecHarness h;
  giveImage(h);
  h.rec()->OrgIndex = -1;
  test::WriteTarget target;
  FSRef folder{};
  ASSERT_EQ(FSRefFromPOSIXPath(target.folder.path(), &folder), noErr);
  // The existing file holds 'PICT' 128 and 129.
  ASSERT_TRUE(test::writeFileBytes(target.folder.file("album"), {}));
  FSRef album{};
  ASSERT_EQ(FSRefFromPOSIXPath(target.folder.file("album"), &album), noErr);
  ResourceMapFile* map = nullptr;
  // Permission 3 opens for reading and writing, which adding needs; the reading calls pass 1.
  ASSERT_EQ(openResourceMapFile(&album, 3, &map), noErr);
  for (SInt16 id : {128, 129}) addResourceToMapFile(map, FOUR_CHAR_CODE("PICT"), id, "", "x", 1);
  ASSERT_EQ(closeResourceMapFile(&map), noErr);

  target.options.setInteger(1, "ODSaveOptionPICTResourceAdd");
  target.options.setInteger(1, "ODSaveOptionPICTResourceIndex");
  target.options.setInteger(128, "ODSaveOptionPICTResourceStartIndex");
  target.options.setObject(PropertyValue(std::string("album")), "ODResourceNameStr");
  FSRef written{};
  ASSERT_TRUE(writePICTResource(h.context.get(), h.document.get(), folder, "ignored", false,
                                PICTResourceTarget::kResourceFile, 0, "", &target.options, 1, &written));
  // With 128 and 129 taken, the search from 128 ends at 130. The IDs are read from album, showing
  // that the option's name was used and not "ignored".
  EXPECT_EQ(pictureIDs(album), (std::vector<SInt64>{128, 129, 130}));

  // Without "add", a new file of the document's name with the start index.
  ASSERT_TRUE(writePICTResource(h.context.get(), h.document.get(), folder, "single", false,
                                PICTResourceTarget::kClipping, 0, "", nullptr, 1, &written));
  // With null options the ID is 256, although 0 is passed and the options above start at 128.
  EXPECT_EQ(pictureIDs(written), std::vector<SInt64>{256});
}

}  // namespace
}  // namespace od
