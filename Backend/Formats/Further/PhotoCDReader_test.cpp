#include "Backend/Formats/Further/PhotoCDReader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

std::vector<UInt8> rawFile(UInt32 width, UInt32 height, std::size_t pixelBytes) {
  std::vector<UInt8> bytes(8 + pixelBytes, 0x40);
  for (int i = 0; i < 4; ++i) {
    bytes[std::size_t(i)] = UInt8(width >> (8 * i));
    bytes[std::size_t(4 + i)] = UInt8(height >> (8 * i));
  }
  return bytes;
}

// The raw file's header is checked against its length before anything is allocated:
// a short file fails, as does a side of 0 or a header claiming 65,535 squared.
TEST(PhotoCDReader, RawFileSizesAreCheckedFirst) {
  auto context = test::makeCoreContext();
  struct Case {
    const char* what;
    std::vector<UInt8> bytes;
    bool reads;
  };
  const Case cases[] = {
      {"no header", std::vector<UInt8>(7, 0), false},
      {"width 0", rawFile(0, 2, 12), false},
      {"65,535 squared from a small file", rawFile(65535, 65535, 300), false},
      {"one pixel short", rawFile(2, 2, 11), false},
      {"whole", rawFile(2, 2, 12), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ODDocumentData document(context.get());
    std::string error;
    EXPECT_EQ(readDiscrasterRaw(&document, c.bytes.data(), SInt64(c.bytes.size()), &error), c.reads);
    EXPECT_EQ(error.empty(), c.reads);
  }
  std::vector<UInt8> bytes = rawFile(2, 1, 6);
  const UInt8 rgb[] = {200, 10, 20, 1, 2, 3};
  std::copy(std::begin(rgb), std::end(rgb), bytes.begin() + 8);
  ODDocumentData document(context.get());
  ASSERT_TRUE(readDiscrasterRaw(&document, bytes.data(), SInt64(bytes.size()), nullptr));
  EXPECT_EQ(getImageWidth(&document), 2);
  EXPECT_EQ(getImageHeight(&document), 1);
  EXPECT_EQ(document.bildPtr()->Format, FOUR_CHAR_CODE("PCDI"));
  EXPECT_EQ(document.bildPtr()->BitsProPixel, 32);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(document.bildPtr()->Verfahren + 1), document.bildPtr()->Verfahren[0]),
            "PhotoCD");
}

// The open road runs the converter on *.pcd files only; a failed conversion opens
// nothing, and no raw file is left in the temporary folder either way.
TEST(PhotoCDReader, OpenRoadThroughTheConverter) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  auto context = test::makeCoreContext();
  setDiscrasterToolPath(OD_DISCRASTER_PATH);
  test::ScratchFolder folder;
  const std::string png = folder.file("photo.png"), pack = folder.file("photo.PCD");
  ASSERT_TRUE(test::runCommand("convert -size 768x512 xc:'#506070' -fill '#d04030' -draw 'rectangle 0,0 95,63' " +
                               test::shellQuoted(png)));
  ASSERT_TRUE(test::runCommand("convert " + test::shellQuoted(png) + " " + test::shellQuoted(pack)));
  const std::string renamedPNG = folder.file("fake.pcd"), misnamed = folder.file("pack.jpg");
  std::filesystem::copy_file(png, renamedPNG);
  std::filesystem::copy_file(pack, misnamed);

  auto document = test::openDocumentWithLoadIndex(context.get(), 1, pack);
  ASSERT_TRUE(document);
  EXPECT_EQ(getImageWidth(document.get()), 768);
  EXPECT_EQ(getImageHeight(document.get()), 512);
  EXPECT_EQ(document->bildPtr()->Format, FOUR_CHAR_CODE("PCDI"));
  // A PNG under the name goes on to the PNG reader; a pack named .jpg is not converted.
  auto renamed = test::openDocumentWithLoadIndex(context.get(), 1, renamedPNG);
  EXPECT_TRUE(!renamed || renamed->bildPtr()->Format != FOUR_CHAR_CODE("PCDI"));
  auto other = test::openDocumentWithLoadIndex(context.get(), 1, misnamed);
  EXPECT_TRUE(!other || other->bildPtr()->Format != FOUR_CHAR_CODE("PCDI"));
  // A pack the converter cannot decode (cut inside its base image) opens nothing and
  // says why.
  const std::string cut = folder.file("cut.pcd");
  std::vector<std::uint8_t> bytes = test::readFileBytes(pack);
  bytes.resize(100000);
  ASSERT_TRUE(test::writeFileBytes(cut, bytes));
  context->messageStr.clear();
  EXPECT_FALSE(test::openDocumentWithLoadIndex(context.get(), 1, cut));
  EXPECT_NE(context->messageStr.find("discraster failed with error"), std::string::npos) << context->messageStr;

  FSRef temporary;
  std::string name;
  ASSERT_EQ(prepareTempFile("raw", &temporary, &name), noErr);
  for (const auto& entry : std::filesystem::directory_iterator(POSIXPathOfFSRef(&temporary)))
    EXPECT_NE(entry.path().extension(), ".raw") << entry.path();
}

}  // namespace
}  // namespace od
