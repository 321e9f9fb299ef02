// The TIFF-based readers as the open pipeline reaches them: through detection and
// through their load format indices.
#include <gtest/gtest.h>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/TIFFFiles/TIFFFilesTestSupport.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Utils/Files/TestFolder.h"

namespace od {
namespace {

TEST(TIFFOpen, DetectionAndTheTIFFAndAFPIndicesReadTheFile) {
  startCore();
  test::TestFolder folder;
  // The page is 3 x 2 pixels with one 8-bit sample each, so the six values are its whole pixel
  // data. The same bytes serve both files.
  const test::Bytes tiff = test::buildTiff({test::imagePage(3, 2, {8}, 1, {10, 20, 30, 40, 50, 60})});
  folder.write("picture.tif", std::string(tiff.begin(), tiff.end()));
  // Twenty-four filler bytes move the TIFF header to offset 24, so a reader that looks for it at
  // byte 0 alone cannot pass the AFP case.
  std::string afp(24, 'a');
  afp += std::string(tiff.begin(), tiff.end());
  folder.write("wrapped.afp", afp);
  auto context = test::makeCoreContext();
  struct Case {
    const char* name;
    SInt32 index;
    OSType format;
  };
  // The three indices used on the plain file must all report TIFF, while index 95 must report AFP
  // although the picture inside is a TIFF.
  for (const Case& c : {Case{"picture.tif", 1, FOUR_CHAR_CODE("TIFF")}, Case{"picture.tif", 8, FOUR_CHAR_CODE("TIFF")},
                        Case{"picture.tif", 102, FOUR_CHAR_CODE("TIFF")}, Case{"wrapped.afp", 95, FOUR_CHAR_CODE("AFP ")}}) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
    std::shared_ptr<ODDocumentData> doc;
    ASSERT_TRUE(openDocumentFromFile(context.get(), c.index, &doc, true, false, folder.ref(c.name), 1, nullptr, false,
                                     0, 0, nullptr, nullptr, 0));
    EXPECT_EQ(doc->bildPtr()->Format, c.format);
    EXPECT_EQ(getImageWidth(doc.get()), 3);
    // Four bytes a pixel make 4 * 5 the first byte of the sixth pixel, the last of the second row,
    // stored as 60.
    EXPECT_EQ(test::documentRGBA(doc.get())[4 * 5], 60);
  }
  clearProbeReaders();
  clearOpenReaders();
}

}  // namespace
}  // namespace od
