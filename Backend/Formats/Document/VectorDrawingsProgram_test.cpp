// The GEM, Calamus and WPG samples reach the user's roads: format detection, the open
// dispatch by load index and the real ordalith's conversion to PNG all give the reader's
// picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "Backend/Formats/Document/CalamusCVG.h"
#include "Backend/Formats/Document/GEMMetafile.h"
#include "Backend/Formats/Document/VectorTestSupport.h"
#include "Backend/Formats/Document/WPGReader.h"
#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

struct VectorSample {
  const char* name;
  std::string fileName;
  SInt32 loadIndex;
  std::vector<UInt8> file;
  // Calls the format's reader directly on the bytes in memory, hiding the readers' differing
  // parameter lists behind one signature.
  std::function<bool(ODBContextManager*, ODDocumentData*, const std::vector<UInt8>&)> read;
};

/// Colour bytes of a picture without its alpha (the drawings are opaque).
test::Bytes vectorRGB(const test::Bytes& rgba) {
  test::Bytes rgb;
  // Stops before an incomplete last pixel: 8 bytes give 6, and 7 bytes give 3.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return rgb;
}

// One small drawing for each format, paired with its load index and reader. A further format needs
// only another entry here, as the test below loops over the list.
std::vector<VectorSample> vectorSamples() {
  test::GEMBuilder gem(0, 0, 120, 80);
  gem.add(14, {}, {2, 1000, 0, 0}).add(25, {}, {2}).add(114, {{10, 10}, {60, 40}}).add(11, {{90, 50}, {20, 15}}, {}, 5);
  test::CVGBuilder cvg(160, 100);
  // The object's box spans the full 16384 units, so the rectangle runs from about 12% to 73% of it
  // both ways.
  cvg.object(4, {0, 0, 16384, 16384}, 0x2060C0, 0xC02020, test::cvgMode(1), test::cvgRectangle(2000, 12000));
  return {
      {"GEM", "a.gem", 43, gem.file(),
       [](ODBContextManager* c, ODDocumentData* d, const std::vector<UInt8>& f) {
         return readGEMMetafile(c, d, f.data(), SInt64(f.size()), "a.gem", 1, nullptr);
       }},
      {"CVG", "a.cvg", 71, cvg.file(),
       [](ODBContextManager* c, ODDocumentData* d, const std::vector<UInt8>& f) {
         return readCalamusVectorGraphic(c, d, f.data(), SInt64(f.size()), 1, nullptr);
       }},
      {"WPG", "a.wpg", 27, test::sampleWPG1(),
       [](ODBContextManager* c, ODDocumentData* d, const std::vector<UInt8>& f) {
         return readWPGImage(c, d, f.data(), SInt64(f.size()), "a.wpg", 1);
       }},
  };
}

TEST(VectorDrawingsProgram, SamplesOpenByDetectionByIndexAndThroughOrdalith) {
  const std::string program = test::ordalithProgram();
  // Checked before any sample is opened: the last step for each one needs both the converter and
  // the PNG reader.
  OD_REQUIRE_INSTALLED(!program.empty() && test::havePillow(), "the ordalith program of this build and Pillow");
  test::ScratchFolder folder;
  auto context = test::makeCoreContext();
  for (const VectorSample& s : vectorSamples()) {
    SCOPED_TRACE(s.name);
    const std::string path = folder.file(s.fileName);
    ASSERT_TRUE(test::writeFileBytes(path, s.file));
    auto document = ODDocumentData::create(context.get());
    ASSERT_TRUE(s.read(context.get(), document.get(), s.file));
    // The direct reader's picture is the yardstick, so this test proves that the routes agree, not
    // that the reader draws correctly.
    const test::Bytes expected = vectorRGB(test::documentRGBA(document.get()));
    // The first index names the sample's own format. Index 1 is the same for all three samples, so
    // there the format has to be found from the file.
    for (SInt32 index : {s.loadIndex, SInt32(1)}) {
      std::shared_ptr<ODDocumentData> opened = test::openDocumentWithLoadIndex(context.get(), index, path);
      ASSERT_TRUE(opened) << "load index " << index;
      EXPECT_EQ(vectorRGB(test::documentRGBA(opened.get())), expected) << "load index " << index;
    }
    const std::string out = folder.file("out.png"), log = folder.file("ordalith.log");
    // The samples share one output name. Without the removal, a conversion that wrote nothing
    // could be compared with the picture of the sample before.
    std::remove(out.c_str());
    ASSERT_TRUE(test::convertWithProgram(path, out, "PNG", log)) << test::captureCommand("cat " + log);
    // PNG output may treat alpha differently from the document, so only the colour bytes are
    // compared here too.
    EXPECT_EQ(vectorRGB(test::pillowRGBA(folder, out)), expected);
  }
}

}  // namespace
}  // namespace od
