// The align dialog over two models: OK without a turn or scale leaves both pictures and
// pins for another try; a scale brings both onto one canvas and clears both pins; Reset
// and the preview's snapshots.
#include "Effects/Dialogs/Widgets/ODAlignImagesDialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSpinBox>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

class AlignImagesDialog : public testsupport::DataBridgeCommands {
 protected:
  void SetUp() override {
    testsupport::DataBridgeCommands::SetUp();
    ensureTestApplication();
    first = picture(40, 30);
    second = picture(20, 20);
  }
  ODAlignImagesDialog::PinnedWindow pinned(std::shared_ptr<ODImageDocumentDataBridge> data, CGPoint pin,
                                           int* cleared) {
    return {std::move(data), pin, [cleared] { ++*cleared; }, nullptr};
  }
  std::shared_ptr<ODImageDocumentDataBridge> first, second;
};

TEST_F(AlignImagesDialog, NoTurnAndFullScaleChangeNothingAndKeepThePins) {
  const std::uint64_t a = hashOf(*first), b = hashOf(*second);
  int cleared1 = 0, cleared2 = 0;
  auto dialog = ODAlignImagesDialog::alignImagesDialog();
  dialog->setWindowController1(pinned(first, CGPointMake(10, 10), &cleared1),
                               pinned(second, CGPointMake(5, 5), &cleared2));
  ASSERT_TRUE(dialog->window());
  dialog->prepareToShow();
  ASSERT_TRUE(dialog->imagesView());
  EXPECT_EQ(dialog->imagesView()->image1().width(), 40);
  EXPECT_EQ(dialog->imagesView()->image2().width(), 20);
  dialog->performOk();
  EXPECT_EQ(hashOf(*first), a);
  EXPECT_EQ(hashOf(*second), b);
  EXPECT_EQ(cleared1 + cleared2, 0);
}

TEST_F(AlignImagesDialog, ScaleBringsBothOntoOneCanvasAndClearsThePins) {
  int cleared1 = 0, cleared2 = 0;
  auto dialog = ODAlignImagesDialog::alignImagesDialog();
  // Image 2 at twice its size about its pin (0, 0) laid on image 1's (30, 20): it reaches
  // 40 x 40 to the right and up, so the canvas grows to 70 x 60.
  dialog->setWindowController1(pinned(first, CGPointMake(30, 20), &cleared1),
                               pinned(second, CGPointMake(0, 0), &cleared2));
  ASSERT_TRUE(dialog->window());
  dialog->prepareToShow();
  auto* scale = dialog->window()->findChild<QSpinBox*>("scale");
  ASSERT_TRUE(scale);
  scale->setValue(200);
  EXPECT_EQ(dialog->scale(), 200);
  EXPECT_EQ(dialog->imagesView()->scale(), 200);
  dialog->performOk();
  EXPECT_EQ(first->imageWidth(), 70);
  EXPECT_EQ(first->imageHeight(), 60);
  EXPECT_EQ(second->imageWidth(), 70);
  EXPECT_EQ(second->imageHeight(), 60);
  EXPECT_EQ(cleared1, 1);
  EXPECT_EQ(cleared2, 1);
}

TEST_F(AlignImagesDialog, ResetPutsBackNoTurnAndFullScale) {
  auto dialog = ODAlignImagesDialog::alignImagesDialog();
  ASSERT_TRUE(dialog->window());
  dialog->setDegree(150);
  dialog->setScale(50);
  auto* degree = dialog->window()->findChild<QSpinBox*>("degree");
  ASSERT_TRUE(degree);
  EXPECT_EQ(degree->value(), 150);
  auto* reset = dialog->window()->findChild<QPushButton*>("reset");
  ASSERT_TRUE(reset);
  reset->click();
  EXPECT_EQ(dialog->degree(), 0);
  EXPECT_EQ(dialog->scale(), 100);
  EXPECT_EQ(dialog->imagesView()->degree(), 0);
  EXPECT_EQ(degree->value(), 0);
}

}  // namespace
}  // namespace od
