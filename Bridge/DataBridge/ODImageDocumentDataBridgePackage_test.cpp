#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

class BridgePackage : public testsupport::CoreFixture {
 protected:
  test::ScratchFolder dir;
};

// A package replaces an existing file whole; where it cannot be written the error comes
// back and nothing is left behind.
TEST_F(BridgePackage, WritesThroughTheCorePackageAndReportsFailures) {
  auto data = ODImageDocumentDataBridge::create();
  setImageDimensions(data->docData().get(), 24, 12);
  const std::string path = dir.file("layers.odimgd");
  ASSERT_TRUE(test::writeFileBytes(path, {'o', 'l', 'd'}));
  ASSERT_EQ(data->writeToFileWrapper(path), noErr);
  const std::vector<std::uint8_t> written = test::readFileBytes(path);
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(written[0], 0x1f);  // gzip
  EXPECT_EQ(written[1], 0x8b);

  const std::string nowhere = dir.file("missing/layers.odimgd");
  EXPECT_NE(data->writeToFileWrapper(nowhere), noErr);
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  EXPECT_NE(data->writeToFileWrapper(""), noErr);

  // The archive member on its own: a keyed archive of the record.
  std::int64_t width = 0, height = 0;
  EXPECT_TRUE(KeyedUnarchiver::decodeTopLevelKeys(data->encodeWithArchiver(), [&](KeyedUnarchiver& u) {
    width = u.decodeInteger("width");
    height = u.decodeInteger("height");
  }));
  EXPECT_EQ(width, 24);
  EXPECT_EQ(height, 12);
}

}  // namespace
}  // namespace od
