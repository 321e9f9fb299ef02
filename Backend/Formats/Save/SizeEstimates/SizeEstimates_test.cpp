#include "Backend/Formats/Save/SizeEstimates/SizeEstimates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class SizeEstimatesTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    char pattern[] = "/tmp/od_estimate_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folderPath = pattern;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(folderPath.c_str()), &folder, nullptr), noErr);
    HostServices host;
    host.alert = [](const HostAlert&) { return 0; };
    host.log = [](const std::string&) {};
    installHostServices(host);
  }
  void TearDown() override {
    fs::remove_all(folderPath);
    CoreFixture::TearDown();
  }

  /// A picture with smooth areas and hard edges, so that the options change the size.
  testsupport::Doc picture() {
    return newDocument(testsupport::rgbContext(97, 61, [](std::size_t x, std::size_t y) {
      const bool edge = (x / 9 + y / 7) % 2 == 0;
      return std::array<std::uint8_t, 3>{std::uint8_t(edge ? 250 : 3 * x), std::uint8_t(4 * y),
                                         std::uint8_t(std::lround(120 + 60 * std::sin(double(x * y) / 50)))};
    }));
  }

  /// The byte length of the file the real save writes with the current options.
  std::int64_t savedSize(testsupport::Doc& d, SInt16 index, const std::string& name) {
    params->lastSaveFileTypeIndex = index;
    if (!saveImageDocument(context, d.get(), name, nullptr, nullptr, nullptr, folder, true, true, false, true, 1,
                           false, context->savePrefsPtr(), defaults.get()))
      return -1;
    std::error_code error;
    const auto size = fs::file_size(folderPath + "/" + name, error);
    return error ? -1 : std::int64_t(size);
  }

  std::size_t temporaries() const {
    const std::string dir = makeTemporaryFolderPath();
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file();
    return n;
  }

  std::string folderPath;
  FSRef folder{};
};

// The estimate is the byte size of the file the save then writes, over the options that
// change the encoding; no temporary stays behind.
TEST_F(SizeEstimatesTest, EqualsTheSizeTheSaveWrites) {
  OD_REQUIRE_INSTALLED(test::haveTool("webpinfo"), "Debian's webp");
  OD_REQUIRE_INSTALLED(test::haveTool("opj_dump"), "Debian's libopenjp2-tools");
  struct Case {
    const char* name;
    SInt16 index;
    std::function<void(ODUserDefaultsStore&)> options;
    /// What the independent tool shows of the written file.
    const char* shows;
  };
  const Case cases[] = {
      {"webp lossy 50", 85,
       [](ODUserDefaultsStore& o) {
         o.setBool(false, "ODWEBPLossless");
         o.setInteger(50, "ODSaveOptionWebpQuality");
       },
       "Chunk VP8 "},
      {"webp lossy 95", 85, [](ODUserDefaultsStore& o) { o.setInteger(95, "ODSaveOptionWebpQuality"); }, "Chunk VP8 "},
      {"webp lossless", 85, [](ODUserDefaultsStore& o) { o.setBool(true, "ODWEBPLossless"); }, "Chunk VP8L"},
      {"webp no metadata", 85,
       [](ODUserDefaultsStore& o) {
         o.setBool(false, "ODWEBPLossless");
         o.setBool(false, "ODWEBPStoreMetadata");
       },
       "Chunk VP8 "},
      {"jp2 lossless", 69, [](ODUserDefaultsStore& o) { o.setInteger(0, "ODSaveOptionJPEG2000SaveKind"); }, "qmfbid=1"},
      {"jp2 quality 30", 69,
       [](ODUserDefaultsStore& o) {
         o.setInteger(1, "ODSaveOptionJPEG2000SaveKind");
         o.setInteger(30, "ODSaveOptionJPEG2000Quality");
       },
       "qmfbid=0"},
      {"jp2 10 KiB", 69,
       [](ODUserDefaultsStore& o) {
         o.setInteger(2, "ODSaveOptionJPEG2000SaveKind");
         o.setInteger(10, "ODSaveOptionJPEG2000MaxFileSize");
       },
       "qmfbid=0"},
  };
  auto d = picture();
  const std::size_t before = temporaries();
  std::set<std::int64_t> sizes;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.options(*defaults);
    const std::int64_t estimate = c.index == 85 ? measureWebPSize(context, d.get(), false, defaults.get())
                                                : measureJPEG2000Size(context, d.get(), false, defaults.get());
    EXPECT_GT(estimate, 0);
    const std::string name = "out" + std::to_string(n++) + (c.index == 85 ? ".webp" : ".jp2");
    EXPECT_EQ(estimate, savedSize(d, c.index, name));
    const std::string path = "'" + folderPath + "/" + name + "'";
    const std::string shown = test::captureCommand(c.index == 85 ? "webpinfo " + path : "opj_dump -i " + path);
    EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
    // The picture has no metadata: no extended container, whatever the switch says.
    if (c.index == 85) {
      EXPECT_EQ(shown.find("VP8X"), std::string::npos) << shown;
    }
    if (c.index == 69 && defaults->integerForKey("ODSaveOptionJPEG2000SaveKind") == 2) {
      EXPECT_LE(estimate, 10 * 1024);
    }
    sizes.insert(estimate);
  }
  // Every encoding option changed the size; only the metadata switch cannot on a
  // picture without metadata.
  EXPECT_EQ(sizes.size(), std::size(cases) - 1);
  EXPECT_EQ(temporaries(), before);
}

// Nothing to write gives 0, and a writer that fails leaves no temporary.
TEST_F(SizeEstimatesTest, FailureGivesZeroAndLeavesNothing) {
  EXPECT_EQ(measureWebPSize(context, nullptr, false, defaults.get()), 0);
  EXPECT_EQ(measureJPEG2000Size(nullptr, nullptr, false, defaults.get()), 0);
  auto empty = newDocument({});
  const std::size_t before = temporaries();
  EXPECT_EQ(measureWebPSize(context, empty.get(), false, defaults.get()), 0);
  EXPECT_EQ(measureJPEG2000Size(context, empty.get(), false, defaults.get()), 0);
  EXPECT_EQ(temporaries(), before);
}

// The JPEG estimate, with the save record the save uses, over qualities, encodings and
// subsamplings; exiftool reads the encoding and the sampling as asked.
TEST_F(SizeEstimatesTest, JPEGEqualsTheSizeTheSaveWrites) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "Debian's libimage-exiftool-perl");
  struct Case {
    int quality, codec, subsampling;
    const char* process;
    const char* sampling;
  };
  const Case cases[] = {
      {5, 0, 0, "Baseline", "2 1"},     {50, 1, 1, "Progressive", "1 1"}, {100, 0, 2, "Baseline", "2 2"},
      {50, 0, 3, "Baseline", "4 1"},    {75, 2, 0, "Lossless", nullptr},
  };
  auto d = picture();
  const std::size_t before = temporaries();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    defaults->setInteger(c.quality, "ODSaveOptionJPEGQuality");
    defaults->setInteger(c.codec, "ODSaveOptionJPEGCodec");
    defaults->setInteger(c.subsampling, "ODSaveOptionJPEGSubsampling");
    // The record as the options dialog builds it: the shared one with the options laid over.
    T_SavePrefsRecS prefs{};
    context->copySavePrefsTo(&prefs);
    ODBContextManager::syncSavePrefs(&prefs, defaults.get());
    const std::int64_t estimate = measureJPEGSize(context, d.get(), false, &prefs, defaults.get());
    EXPECT_GT(estimate, 0);
    const std::string name = "out" + std::to_string(n++) + ".jpg";
    EXPECT_EQ(estimate, savedSize(d, 11, name));
    const std::string path = "'" + folderPath + "/" + name + "'";
    EXPECT_NE(test::captureCommand("exiftool -s3 -EncodingProcess " + path).find(c.process), std::string::npos);
    if (c.sampling) {
      EXPECT_NE(test::captureCommand("exiftool -s3 -n -YCbCrSubSampling " + path).find(c.sampling),
                std::string::npos);
    }
  }
  EXPECT_EQ(temporaries(), before);
}

}  // namespace
}  // namespace od
