/*
 * Checks the note dialog's answer and size, the references a titled image holds, and a dummy
 * interface item. The first test swaps in a runner that ticks or clears the box and presses OK in
 * the user's place, so the modal call returns without an event loop. That runner is process-wide
 * state, so the test puts the default one back at its end. The size test calls prepareToShow
 * directly and compares heights without showing a window.
 */
#include "Controllers/Windows/ODNoteDialog.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QStringList>

#include "Controllers/Windows/ODDummyUserInterfaceItem.h"
#include "Controllers/Windows/ODTitledImage.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

struct NoteRunner : ODModalRunner {
  bool tick = false;
  long code = 0;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    // The downcast relies on this runner being installed only while note dialogs run.
    static_cast<ODNoteDialog&>(controller).setDontShowThisDialogAgain(tick);
    // The controller is already in modal mode here, so okClick calls stopModalWithCode before it
    // returns and code holds the answer.
    controller.okClick();
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

TEST(ODNoteDialog, AnswersWhetherToShowTheNoteAgain) {
  ensureTestApplication();
  auto runner = std::make_shared<NoteRunner>();
  ODWindowController::setModalRunner(runner);
  for (bool tick : {true, false}) {
    runner->tick = tick;
    // Starts as the opposite of the expected answer, so a call that leaves the flag untouched
    // fails.
    bool showNextTime = tick;
    EXPECT_TRUE(ODNoteDialog::runNoteDialogWithString("Layers were merged.", &showNextTime));
    EXPECT_EQ(showNextTime, !tick);
  }
  ODWindowController::setModalRunner(nullptr);
}

TEST(ODNoteDialog, FieldAndWindowGrowWithTheNote) {
  ensureTestApplication();
  ODNoteDialog oneLine("A short note.");
  const int builtHeight = oneLine.window()->height();
  oneLine.prepareToShow();
  const int oneLineHeight = oneLine.window()->height();
  const int lineSpacing = QFontMetrics(oneLine.textField()->font()).lineSpacing();
  // One line must fit the window as built: the tolerance of half a line spacing plus a pixel is
  // too small to hide an added line.
  EXPECT_NEAR(oneLineHeight, builtHeight, lineSpacing / 2.0 + 1);
  EXPECT_EQ(oneLine.textField()->text(), "A short note.");

  QStringList lines;
  for (int i = 1; i <= 10; ++i) lines << QStringLiteral("Line %1").arg(i);
  ODNoteDialog tenLines(lines.join('\n'));
  tenLines.prepareToShow();
  // Ten lines against one make nine more line spacings.
  EXPECT_NEAR(tenLines.window()->height() - oneLineHeight, 9 * lineSpacing, lineSpacing / 2.0 + 1);
  EXPECT_EQ(tenLines.textField()->height() - oneLine.textField()->height(),
            tenLines.window()->height() - oneLineHeight);
}

TEST(ODTitledImage, HoldsOneReferenceToEachContext) {
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  // Four pixels of four 8-bit components give the 16 bytes per row.
  CGContextRef context = CGBitmapContextCreate(nullptr, 4, 4, 8, 16, rgb, kCGImageAlphaPremultipliedFirst);
  CGColorSpaceRelease(rgb);
  ASSERT_NE(context, nullptr);
  {
    // Sanitizer builds report a reference too many as a leak and one too few as a
    // use after free.
    ODTitledImage image;
    image.setWorkingContext(context);
    image.setWorkingContext(context);  // the same: no second reference
    image.setPreviewContext(context);
    CGContextRelease(context);  // ours; the image holds two references
    EXPECT_EQ(image.workingContext(), context);
    // Drops one of the two references; the working one alone now keeps the context alive.
    image.setPreviewContext(nullptr);
    EXPECT_EQ(image.workingContext(), context);
    EXPECT_EQ(image.documentData(), nullptr);
  }
}

TEST(ODDummyUserInterfaceItem, AnswersItsActionAndTag) {
  auto item = ODDummyUserInterfaceItem::dummyUserInterfaceItemWithAction("rotateImage:", 90);
  EXPECT_EQ(item->action(), "rotateImage:");
  EXPECT_EQ(item->tag(), 90);
}

}  // namespace
}  // namespace od
