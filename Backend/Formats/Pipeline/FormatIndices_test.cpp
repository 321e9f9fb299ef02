/*
 * Checks the file type table from both sides: codes to indices and extensions, and indices back to
 * stored types through the save format helpers. Codes are given as text and packed by codeOf, so a
 * failure can print the code it concerns.
 */
#include "Backend/Formats/Pipeline/FormatIndices.h"

#include <gtest/gtest.h>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/SaveFormatTypes.h"

namespace od {
namespace {

// Packs the first character into the high byte: "rsrc" becomes 0x72737263. The text needs at least
// four characters; UInt8 keeps a character above 127 from spreading its sign into the other bytes.
OSType codeOf(const char* text) {
  return OSType(UInt8(text[0])) << 24 | OSType(UInt8(text[1])) << 16 | OSType(UInt8(text[2])) << 8 | UInt8(text[3]);
}

TEST(FormatIndices, FileTypesMapToSaveIndicesAndExtensions) {
  struct Case {
    const char* code;
    SInt16 index;  // 0: not a savable file type
    const char* extension;  // null: none
  };
  const Case cases[] = {
      {"PICT", 1, "PICT"}, {"PNTG", 2, "MAC"},  {"SCRN", 8, nullptr}, {"BMP ", 9, "BMP"},
      {"JFIF", 11, "JPG"}, {"JPEG", 11, "JPG"}, {"8BIM", 12, "PSD"},  {"8BPS", 12, "PSD"},
      {"HPGL", 13, "PLT"}, {"rsrc", 18, "RSRC"}, {"RSRC", 54, nullptr}, {".PNM", 20, "PGM"},
      {"TEXT", 35, nullptr}, {"XFAC", 42, nullptr}, {"Foto", 43, nullptr}, {"TlPt", 43, nullptr},
      {".bMp", 55, "BUM"}, {"fool", 58, nullptr}, {"icl8", 58, nullptr}, {"jp2 ", 69, "JP2"},
      {".ECW", 74, "ECD"}, {".h  ", 79, nullptr}, {".IBL", 81, nullptr}, {".QTL", 82, nullptr},
      {".T2B", 84, nullptr}, {".MPO", 87, "MPO"}, {".PNS", 89, nullptr}, {".BPG", 92, nullptr},
      // Stored codes that lead back to no index, and unknown codes.
      {"WAND", 0, nullptr}, {"PCDI", 0, nullptr}, {"DICM", 0, nullptr}, {"    ", 0, nullptr},
      {"jpeg", 0, nullptr},
  };
  for (const Case& c : cases) {
    const OSType code = codeOf(c.code);
    // No row has -7, so finding it again after a failed lookup proves that the index was left
    // untouched.
    SInt16 index = -7;
    EXPECT_EQ(formatIndexForFileType(code, &index), c.index != 0) << c.code;
    EXPECT_EQ(index, c.index ? c.index : -7) << c.code;
    const auto extension = extensionForFileType(code);
    EXPECT_EQ(extension.has_value(), c.extension != nullptr) << c.code;
    if (extension && c.extension) {
      EXPECT_EQ(*extension, c.extension) << c.code;
    }
  }
}

TEST(FormatIndices, XFACIsWrittenAsTextAndIndicesWithoutCodeLeaveTheFormat) {
  SInt16 index = 0;
  ASSERT_TRUE(formatIndexForFileType(FOUR_CHAR_CODE("XFAC"), &index));
  // The way back does not close: 'XFAC' gives 42 and 42 gives 'TEXT', but 'TEXT' itself gives 35.
  EXPECT_EQ(fileTypeOfSaveFormat(index), FOUR_CHAR_CODE("TEXT"));

  auto doc = ODDocumentData::create(nullptr);
  for (SInt32 saveIndex : {58, 78, 81, 82, 83, 84}) {
    // Set again for each index, so a format changed by one round can't affect the next. The call
    // is expected to return true and still leave the format alone.
    doc->bildPtr()->Format = FOUR_CHAR_CODE("GIFf");
    EXPECT_TRUE(setDocumentFormatCode(doc.get(), saveIndex));
    EXPECT_EQ(doc->bildPtr()->Format, FOUR_CHAR_CODE("GIFf")) << saveIndex;
  }
}

}  // namespace
}  // namespace od
