#include "Backend/Formats/Save/SizeEstimates/SizeEstimates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "Backend/Formats/Metadata/EXIFTestRecord.h"
#include "Backend/Formats/Metadata/MetadataTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Platform/CarbonCore/ReplacingFile.h"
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
    const std::int64_t estimate = c.index == 85 ? estimateWebPSize(context, d.get(), false, defaults.get())
                                                : estimateJPEG2000Size(context, d.get(), false, defaults.get());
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
  EXPECT_EQ(estimateWebPSize(context, nullptr, false, defaults.get()), 0);
  EXPECT_EQ(estimateJPEG2000Size(nullptr, nullptr, false, defaults.get()), 0);
  auto empty = newDocument({});
  const std::size_t before = temporaries();
  EXPECT_EQ(estimateWebPSize(context, empty.get(), false, defaults.get()), 0);
  EXPECT_EQ(estimateJPEG2000Size(context, empty.get(), false, defaults.get()), 0);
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
    const std::int64_t estimate = estimateJPEGSize(context, d.get(), false, &prefs, defaults.get());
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

// The estimate's file is measured and removed at once: nothing of it is flushed to the
// disk, while a save over an existing file flushes its file and folder.
TEST_F(SizeEstimatesTest, EstimatesFlushNothingToTheDisk) {
  std::vector<PlacementStep> steps;
  setPlacementObserver([&](PlacementStep step, const std::string&) { steps.push_back(step); });
  const auto flushes = [&] {
    return std::count_if(steps.begin(), steps.end(), [](PlacementStep s) { return s != PlacementStep::rename; });
  };
  auto d = picture();
  T_SavePrefsRecS prefs{};
  context->copySavePrefsTo(&prefs);
  ODBContextManager::syncSavePrefs(&prefs, defaults.get());
  EXPECT_GT(estimateJPEGSize(context, d.get(), false, &prefs, defaults.get()), 0);
  EXPECT_GT(estimateWebPSize(context, d.get(), false, defaults.get()), 0);
  EXPECT_GT(estimateJPEG2000Size(context, d.get(), false, defaults.get()), 0);
  EXPECT_GE(steps.size(), 3u) << "every file was put in place";
  EXPECT_EQ(flushes(), 0);
  steps.clear();
  std::ofstream(folderPath + "/kept.jpg") << "the old file";
  EXPECT_GT(savedSize(d, 11, "kept.jpg"), 0);
  EXPECT_GT(flushes(), 0);
  setPlacementObserver(nullptr);
}

// ---- Metadata as switched ------------------------------------------------------------

const std::string kProfiles = OD_SOURCE_DIR "/Resources/Profiles/";

/// The document carries every kind of metadata: EXIF, IPTC, XMP, a comment, a profile.
void addMetadata(testsupport::Doc& d) {
  test::Record exif;
  exif.text(kEXIFSectionMain, 271, "Quenbright Test");
  exif.add(kEXIFSectionMain, 274, kEXIFTypeShort, 1, 1);
  exif.rational(kEXIFSectionMain, 282, {72, 1});
  exif.rational(kEXIFSectionMain, 283, {72, 1});
  exif.add(kEXIFSectionExif, 36864, kEXIFTypeUndefined, 4, test::inlineBytes("0230"));
  d.rec()->EXIFDataPtr = exif.r;
  exif.r = nullptr;
  test::addCaptionCommentAndXMP(d.rec());
  d.rec()->ProfileValid = 1;
  d.data->setProfileURL(kProfiles + "adobeRGB.icc");
  d.rec()->Xdpi = d.rec()->Ydpi = 72;
}

/// The metadata segments exiftool -v3 lists in a JPEG file: JFIF, EXIF, XMP, ICC, IPTC,
/// COM (a segment by its marker, or by the directory exiftool finds in it).
std::set<std::string> jpegSegments(const std::string& path) {
  std::istringstream lines(test::captureCommand("exiftool -v3 '" + path + "'"));
  std::set<std::string> found;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("JPEG APP0 ", 0) == 0) found.insert("JFIF");
    if (line.rfind("JPEG APP2 ", 0) == 0) found.insert("ICC");
    if (line.rfind("JPEG COM ", 0) == 0) found.insert("COM");
    if (line.find("+ [IFD0 directory") != std::string::npos) found.insert("EXIF");
    if (line.find("+ [XMP directory") != std::string::npos) found.insert("XMP");
    if (line.find("+ [IPTC directory") != std::string::npos) found.insert("IPTC");
  }
  return found;
}

// The saved file's segments are those the options switch on (the profile left out for a
// profile file named sRGB.icc when asked), and the estimate is still the saved size.
TEST_F(SizeEstimatesTest, JPEGMetadataAsSwitched) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "Debian's libimage-exiftool-perl");
  using Keys = std::vector<std::pair<const char*, int>>;
  const Keys allOn = {{"ODSaveOptionJPEGWriteJFIFHeader", 1}, {"ODSaveOptionJPEGEmbed_IPTC", 1},
                      {"ODSaveOptionJPEGEmbed_Comment", 1},   {"ODSaveOptionJPEGEmbed_EXIF", 1},
                      {"ODSaveOptionJPEGEmbed_ICC", 1},       {"ODSaveOptionJPEGDontExportsRGB", 1},
                      {"ODSaveOptionJPEGEmbed_XMP", 1},       {"ODSaveOptionJPEGEmbed_EXIF_Preview", 0}};
  struct Case {
    const char* name;
    Keys keys;
    const char* profile;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"all", {}, "adobeRGB.icc", {"JFIF", "EXIF", "XMP", "ICC", "IPTC", "COM"}},
      {"sRGB left out", {}, "sRGB.icc", {"JFIF", "EXIF", "XMP", "IPTC", "COM"}},
      {"sRGB kept", {{"ODSaveOptionJPEGDontExportsRGB", 0}}, "sRGB.icc", {"JFIF", "EXIF", "XMP", "ICC", "IPTC", "COM"}},
      {"no JFIF, EXIF, XMP",
       {{"ODSaveOptionJPEGWriteJFIFHeader", 0}, {"ODSaveOptionJPEGEmbed_EXIF", 0}, {"ODSaveOptionJPEGEmbed_XMP", 0}},
       "adobeRGB.icc",
       {"ICC", "IPTC", "COM"}},
      {"no IPTC, comment, profile",
       {{"ODSaveOptionJPEGEmbed_IPTC", 0}, {"ODSaveOptionJPEGEmbed_Comment", 0}, {"ODSaveOptionJPEGEmbed_ICC", 0}},
       "adobeRGB.icc",
       {"JFIF", "EXIF", "XMP"}},
  };
  auto d = picture();
  addMetadata(d);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [key, value] : allOn) defaults->setInteger(value, key);
    for (const auto& [key, value] : c.keys) defaults->setInteger(value, key);
    defaults->setInteger(80, "ODSaveOptionJPEGQuality");
    d.data->setProfileURL(kProfiles + c.profile);
    T_SavePrefsRecS prefs{};
    context->copySavePrefsTo(&prefs);
    ODBContextManager::syncSavePrefs(&prefs, defaults.get());
    const std::int64_t estimate = estimateJPEGSize(context, d.get(), false, &prefs, defaults.get());
    const std::string name = "meta" + std::to_string(n++) + ".jpg";
    EXPECT_EQ(estimate, savedSize(d, 11, name));
    EXPECT_EQ(jpegSegments(folderPath + "/" + name), c.expected);
  }
}

// WebP: the extended container carries the chunks switched on; with metadata off the
// file is the plain bitstream, whatever the chunk switches say.
TEST_F(SizeEstimatesTest, WebPChunksAsSwitched) {
  OD_REQUIRE_INSTALLED(test::haveTool("webpinfo"), "Debian's webp");
  struct Case {
    bool metadata, icc, xmp, exif;
    std::vector<const char*> present, absent;
  };
  const Case cases[] = {
      {true, true, true, true, {"VP8X", "ICCP", "XMP ", "EXIF"}, {}},
      {true, false, true, false, {"VP8X", "XMP "}, {"ICCP", "EXIF"}},
      {false, true, true, true, {}, {"VP8X", "ICCP", "XMP ", "EXIF"}},
  };
  auto d = picture();
  addMetadata(d);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    defaults->setBool(false, "ODWEBPLossless");
    defaults->setBool(c.metadata, "ODWEBPStoreMetadata");
    defaults->setBool(c.icc, "ODWEBPStoreICC");
    defaults->setBool(c.xmp, "ODWEBPStoreXMP");
    defaults->setBool(c.exif, "ODWEBPStoreEXIF");
    const std::int64_t estimate = estimateWebPSize(context, d.get(), false, defaults.get());
    const std::string name = "meta" + std::to_string(n++) + ".webp";
    EXPECT_EQ(estimate, savedSize(d, 85, name));
    const std::string shown = test::captureCommand("webpinfo '" + folderPath + "/" + name + "'");
    for (const char* chunk : c.present) EXPECT_NE(shown.find(std::string("Chunk ") + chunk), std::string::npos) << chunk;
    for (const char* chunk : c.absent) EXPECT_EQ(shown.find(std::string("Chunk ") + chunk), std::string::npos) << chunk;
  }
}

}  // namespace
}  // namespace od
