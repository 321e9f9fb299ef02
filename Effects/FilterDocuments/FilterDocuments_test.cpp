/*
 * Checks the matrix filters at document level in two ways. The strength test filters one document
 * through the document entry and a twin through the raw context routine with the strength that
 * should result, then compares the bytes. The name test links three records by hand and looks them
 * up without any document.
 */
#include "Effects/FilterDocuments/FilterDocuments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Effects/FilterMatrices.h"
#include "Effects/MatrixFilters.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::ContextPtr;
using testsupport::filledContext;

// Copies the whole buffer, row padding included, so two results compare equal only when their row
// layouts match as well.
std::vector<UInt8> bytesOf(CGContextRef c) {
  const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(c));
  return {p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c)};
}

class FilterDocumentsTest : public testsupport::CoreFixture {};

TEST_F(FilterDocumentsTest, StrengthIsLimitedByKind) {
  // Kind 201 with strength 80 is strength 50; grey images are filtered as grey.
  struct Case {
    SInt16 kind;
    // asked is passed to the entry, used is what the filter must run with: 0 and -3 rise to 1, and
    // 5000 falls to 1000 for kind 200.
    SInt64 asked, used;
    std::size_t bpp;
    bool gray;
  } cases[] = {{201, 80, 50, 8, true}, {201, 0, 1, 32, false}, {200, 5000, 1000, 64, false}, {200, -3, 1, 16, true}};
  for (const Case& c : cases) {
    testsupport::Doc a = newDocument(filledContext(9, 7, c.bpp, c.gray, 3));
    testsupport::Doc b = newDocument(filledContext(9, 7, c.bpp, c.gray, 3));
    a.rec()->FarbModus = b.rec()->FarbModus = c.gray ? 3 : 4;
    applyMatrixFilterWithStrength(context, a.get(), c.asked, c.kind, false, getCurrentImageContext(a.get()));
    CGContextRef expected = getCurrentImageContext(b.get());
    if (c.gray)
      (c.bpp == 8 ? applyMatrixFilterToGrayContext8 : applyMatrixFilterToGrayContext16)(context, c.kind, c.used, expected);
    else
      (c.bpp == 32 ? applyMatrixFilterToContext8 : applyMatrixFilterToContext16)(context, c.kind, c.used, expected);
    EXPECT_EQ(bytesOf(getCurrentImageContext(a.get())), bytesOf(expected)) << c.kind << " " << c.asked;
    // Without this check the test would also pass if both routes left the pixels alone.
    EXPECT_NE(bytesOf(expected), bytesOf(filledContext(9, 7, c.bpp, c.gray, 3).get())) << c.kind << " " << c.asked;
  }
}

TEST(UserMatrixNames, LetterCaseAndAccentsAreIgnored) {
  std::vector<std::unique_ptr<UserFilterMatrix>> keep;
  UserFilterMatrix* head = nullptr;
  for (const char* name : {"Zoom", "Schärfe stark", "Blur"}) {  // linked in reverse: Blur, Schärfe, Zoom
    keep.push_back(std::make_unique<UserFilterMatrix>());
    // Names are Pascal strings: byte 0 holds the length in bytes, 14 for the second name because
    // its accented letter takes two bytes in UTF-8.
    keep.back()->name[0] = UInt8(std::strlen(name));
    std::memcpy(keep.back()->name + 1, name, std::strlen(name));
    keep.back()->next = head;
    head = keep.back().get();
  }
  EXPECT_EQ(findUserMatrixByName(head, "SCHARFE STARK"), keep[1].get());
  EXPECT_EQ(findUserMatrixByName(head, "blur"), keep[2].get());
  EXPECT_EQ(findUserMatrixByName(head, "Dim"), nullptr);  // between two stored names
}

}  // namespace
}  // namespace od
