/*
 * Runs the matrix filter entries on small patterned documents and checks both the pixels and the
 * undo history they leave. Expected pixels come from applying the same coefficients directly to a
 * fresh copy of the pattern, so the entry and the pixel routine must agree byte for byte.
 * Sharpening is checked only through document hashes, before and after undo and redo.
 */
#include "Effects/FilterDocuments/MatrixFilterEntries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Effects/FilterDocuments/FilterDocuments.h"
#include "Effects/FilterMatrices.h"
#include "Effects/MatrixFilters.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;

// The size is bytes per row times height, so row padding takes part in the comparisons.
std::vector<std::uint8_t> pixelBytes(CGContextRef c) {
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  return {p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c)};
}

class MatrixFilterEntries : public CoreFixture {
 protected:
  // The matrix list is process-wide and outlives the documents, so records left here would shift
  // the indices seen by a later test.
  void TearDown() override {
    disposeFilterMatrixList();
    CoreFixture::TearDown();
  }
  /// The picture a matrix gives when applied to a fresh patterned picture directly.
  std::vector<std::uint8_t> expectedAfter(const std::function<void(CGContextRef)>& filter) {
    ContextPtr c = patterned(9, 7, 20);
    filter(c.get());
    return pixelBytes(c.get());
  }
};

TEST_F(MatrixFilterEntries, PluginFilterIndexCountsFromOneIntoTheLoadedList) {
  test::ScratchFolder folder;
  std::ofstream(folder.file("a blur.txt")) << "1 1 1\n1 1 1\n1 1 1\n";
  std::ofstream(folder.file("b edge.txt")) << "0 -1 0\n-1 5 -1\n0 -1 0\n";
  // Reading the files directly keeps their full names, and the list sorts them: the blur becomes
  // entry 1 and the edge filter entry 2. Index 3 names nothing only because the list was empty
  // before.
  readUserFilterMatrixFile("a blur.txt", folder.path());
  readUserFilterMatrixFile("b edge.txt", folder.path());
  const UserFilterMatrix* first = getUserFilterMatrixList();
  ASSERT_TRUE(first && first->next);
  const UserFilterMatrix* second = first->next;
  struct Case {
    SInt32 index;
    const UserFilterMatrix* matrix;  // none: nothing happens
  };
  // Indices below 1 used to fall through to the list's head.
  for (const Case k : {Case{-1, nullptr}, Case{0, nullptr}, Case{1, first}, Case{2, second}, Case{3, nullptr}}) {
    SCOPED_TRACE(k.index);
    Doc d = newDocument(patterned(9, 7, 20));
    const std::vector<std::uint8_t> before = pixelBytes(getCurrentImageContext(d.get()));
    EXPECT_EQ(applyMatrixPluginFilter(context, d.get(), k.index), 1);
    const std::vector<std::uint8_t> after = pixelBytes(getCurrentImageContext(d.get()));
    if (!k.matrix) {
      EXPECT_EQ(after, before);
      // An index outside the list must not leave an undo step that would undo nothing.
      EXPECT_FALSE(d.bridge->undo.canUndo());
    } else {
      // The patterned picture has 8-bit colour components, hence the rgb8 layout for the direct
      // filter.
      EXPECT_EQ(after, expectedAfter([&](CGContextRef c) {
                  applyUserMatrixToContext(c, FilterPixelLayout::rgb8, *k.matrix, nullptr);
                }));
      // One undo has to restore the exact bytes, which shows that the entry recorded the pixels
      // from before the filter.
      ASSERT_TRUE(d.bridge->undo.undo());
      EXPECT_EQ(pixelBytes(getCurrentImageContext(d.get())), before);
    }
    removeOpenDocument(d.get());
  }
}

TEST_F(MatrixFilterEntries, UserFilterAppliesAndKeepsTheGivenMatrixAfterDiscardingTheHistory) {
  // The user defaults hold another matrix (none: the identity); the given one counts.
  const SInt32 matrix[9] = {0, -1, 0, -1, 6, -1, 0, -1, 0};
  Doc d = newDocument(patterned(9, 7, 20));
  registerUndoStep(context, d.get(), kUndoActionFilter, kUndoPixels, true);  // an earlier step
  const std::uint64_t before = documentHash(d.get());
  applyUserDefinedFilterToDoc(context, d.get(), matrix);
  const std::uint64_t after = documentHash(d.get());
  EXPECT_EQ(pixelBytes(getCurrentImageContext(d.get())), expectedAfter([&](CGContextRef c) {
              SInt64 values[9];
              for (int i = 0; i < 9; ++i) values[i] = matrix[i];
              applyMatrixFilter3x3ToContext(c, FilterPixelLayout::rgb8, values);
            }));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(getParamUserDefinedFilterMatrix(params)[i], matrix[i]) << i;
  expectUndoThenRedo(d, before, after);
  // The document is in its redone state here, so one more undo takes back the filter and reaches
  // the bottom of the history.
  ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_FALSE(d.bridge->undo.canUndo());  // the earlier step went with the history
}

TEST_F(MatrixFilterEntries, SharpenEdgesUndoesToBeforeAndRedoesToAfter) {
  for (const bool normal : {true, false}) {
    SCOPED_TRACE(normal);
    Doc d = newDocument(patterned(9, 7, 20));
    const std::uint64_t before = documentHash(d.get());
    // 2000 is above both limits, 1000 for the normal method and 50 for the other, so both runs
    // also pass through the limiting.
    EXPECT_EQ(sharpenEdgesInDoc(context, d.get(), 2000, normal), 1);
    const std::uint64_t after = documentHash(d.get());
    // A filter that changed nothing would make the undo and redo comparison below meaningless.
    EXPECT_NE(after, before);
    expectUndoThenRedo(d, before, after);
    removeOpenDocument(d.get());
  }
}

}  // namespace
}  // namespace od
