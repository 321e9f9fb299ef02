/*
 * Sends synthetic mouse events to a histogram view and reads both copy commands back from the
 * general pasteboard. The source is installed before updateValues(), so the counts are in place
 * when the copies are made.
 */
#include "Effects/Dialogs/Widgets/ODHistogramsView.h"

#include <gtest/gtest.h>

#include <QTest>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

TEST(ODHistogramsView, DragMarksARangeAndTheCopiesReachThePasteboard) {
  ensureTestApplication();
  ODHistogramsView view;
  // Counts cycle through 0 to 6, so the expected table rows are known: level 1 holds 1 and level 8
  // holds 1 again.
  view.state().histogramSource = [](auto& l, auto& r, auto& g, auto& b) {
    for (std::size_t i = 0; i < 256; ++i) l[i] = r[i] = g[i] = b[i] = std::int32_t(i % 7);
  };
  view.state().isGrayImage = [] { return true; };
  view.state().updateValues();
  // The drag runs leftwards from 200 to 50, so the range has to come out ordered, and the release
  // point counts: the start is 50, not the 120 of the last move.
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
  QTest::mouseMove(&view, QPoint(120, 100));
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 100));
  EXPECT_EQ(view.state().startLevel(), 50);
  EXPECT_EQ(view.state().endLevel(), 200);

  view.copyTableToClipboard();
  const auto table = generalPasteboard()->stringForType(kODPasteboardTypeString);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->substr(0, 9), "0\t0\n1\t1\n2");
  // One line end for each of the 256 levels: the last row is terminated too, and the marked range
  // does not shorten the table.
  EXPECT_EQ(std::count(table->begin(), table->end(), '\n'), 256);

  view.copyGraphToClipboard();
  const auto pdf = generalPasteboard()->dataForType(kODPasteboardTypePDF);
  ASSERT_TRUE(pdf);
  ASSERT_GT(pdf->size(), 100u);
  EXPECT_EQ(std::string(pdf->begin(), pdf->begin() + 5), "%PDF-");
  if (test::haveTool("pdfinfo")) {
    test::ScratchFolder folder;
    test::writeFileBytes(folder.file("graph.pdf"), *pdf);
    const std::string info = test::captureCommand("pdfinfo " + folder.file("graph.pdf"));
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
  }
}

}  // namespace
}  // namespace od
