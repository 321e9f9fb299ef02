#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>

#include <filesystem>
#include <fstream>

#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Browser/FileCommandDialogs/ODCropPhotoServiceDialogs.h"
#include "Browser/FileCommandDialogs/ODPictureFrameDeviceDialog.h"
#include "Browser/FileCommandDialogs/ODSideSpinBox.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Kit/ODImagePreviewView.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

/// The text as typed into the field, not yet committed.
void typeInto(QSpinBox* box, const QString& text) {
  if (auto* edit = box ? box->findChild<QLineEdit*>() : nullptr) edit->setText(text);
}

class ExportDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    record = test::startCoreAsInstalled();
  }
  void TearDown() override {
    // The list of copied files is shown without blocking; it goes with the test.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w)) delete w;
  }
  /// A picture of red left and right edges (a tenth each) around green.
  std::string picture(const std::string& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0, 200, 0));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width / 10; ++x) {
        image.setPixelColor(x, y, QColor(220, 0, 0));
        image.setPixelColor(width - 1 - x, y, QColor(220, 0, 0));
      }
    const std::string path = dir.file(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    return path;
  }
  static ODSideSpinBox* field(QDialog& dialog, const char* name) {
    for (ODSideSpinBox* box : dialog.findChildren<ODSideSpinBox*>())
      if (box->accessibleName() == QString::fromLatin1(name)) return box;
    ADD_FAILURE() << "no field " << name;
    return nullptr;
  }
  T_ParameterRec* record = nullptr;
  test::ScratchFolder dir;
};

TEST_F(ExportDialogs, PictureFrameOffersItsFirstSizeRendersAtTheFrameSizeAndClampsTypedSides) {
  record->pictureFrameWidth = record->pictureFrameHeight = record->pictureFrameCropping = 0;
  ODPictureFrameDeviceDialog dialog;
  dialog.setFirstSelectedFilePath(picture("wide.png", 400, 100));
  dialog.prepareToShow();
  EXPECT_EQ(field(dialog, "Width")->value(), 800);
  EXPECT_EQ(field(dialog, "Height")->value(), 600);
  EXPECT_EQ(dialog.scaling(), 0);
  ASSERT_TRUE(dialog.hasDocumentData());
  CGImageRef filled = dialog.previewView()->image();
  ASSERT_NE(filled, nullptr);
  EXPECT_EQ(CGImageGetWidth(filled), 800u);
  EXPECT_EQ(CGImageGetHeight(filled), 600u);
  const QImage fill = imageWithCGImage(filled);
  // 4:1 cut to 4:3 about the centre: the red edges are gone, the frame is filled.
  EXPECT_GT(fill.pixelColor(5, 300).green(), 150);
  EXPECT_GT(fill.pixelColor(400, 5).green(), 150);

  for (QRadioButton* r : dialog.findChildren<QRadioButton*>())
    if (r->text().startsWith("Fit")) r->click();
  EXPECT_EQ(dialog.scaling(), 1);
  const QImage fit = imageWithCGImage(dialog.previewView()->image());
  ASSERT_EQ(fit.size(), QSize(800, 600));
  EXPECT_GT(fit.pixelColor(5, 300).red(), 150) << "the whole picture is shown";
  EXPECT_LT(fit.pixelColor(400, 20).green(), 100) << "the frame shows above the fitted picture";

  ODSideSpinBox* width = field(dialog, "Width");
  ODSideSpinBox* height = field(dialog, "Height");
  typeInto(width, "150");
  typeInto(height, "2500");
  dialog.performOk();
  EXPECT_EQ(record->pictureFrameWidth, 200);
  EXPECT_EQ(record->pictureFrameHeight, 2000);
  EXPECT_EQ(record->pictureFrameCropping, 1);
}

TEST_F(ExportDialogs, PictureFrameWithoutAnOpenablePictureStillStores) {
  std::ofstream(dir.file("odd.jpg")) << "not a picture";
  ODPictureFrameDeviceDialog dialog;
  dialog.setFirstSelectedFilePath(dir.file("odd.jpg"));
  dialog.prepareToShow();
  EXPECT_FALSE(dialog.hasDocumentData());
  EXPECT_EQ(dialog.previewView()->image(), nullptr);
  dialog.setWidth(1024);
  dialog.performOk();
  EXPECT_EQ(record->pictureFrameWidth, 1024);
}

TEST_F(ExportDialogs, CropRatioPopUpShowsPresetsAndACustomEntryAboveASeparator) {
  const std::string photo = picture("p.png", 300, 200);
  struct Case {
    long a, b;
    long tag;
    const char* first;
  };
  for (const Case& c : {Case{6, 4, 2, "5 x 7"}, Case{4, 6, 2, "5 x 7"}, Case{16, 9, 0, "16 x 9"}}) {
    storeCropRatio(c.a, c.b);
    ODCropPhotoServicePreviewDialog dialog({photo}, {dir.file("out/p.png")});
    dialog.prepareToShow();
    EXPECT_EQ(dialog.aspectRatio(), c.tag) << c.a << " x " << c.b;
    EXPECT_EQ(dialog.ratioTitles().front(), c.first);
    if (c.tag == 0) {
      EXPECT_EQ(dialog.ratioTitles().at(1), "");
      EXPECT_EQ(dialog.cropA(), 16);
      EXPECT_EQ(dialog.cropB(), 9);
      // A preset takes the custom entry and its separator away.
      dialog.setAspectRatio(3);
      EXPECT_EQ(dialog.ratioTitles().size(), 5u);
      EXPECT_EQ(dialog.cropA(), 5);
      EXPECT_EQ(dialog.cropB(), 3);
      EXPECT_EQ(storedCropRatio(), std::make_pair(5L, 3L));
    }
  }
}

TEST_F(ExportDialogs, CropSettingsStoreTypedNumbersWithinTheirLimitsAndTheFolderKind) {
  std::string kept = "/old/folder";
  const ODCropFolderStore store{[&] { return kept; }, [&](const std::string& folder) { kept = folder; }};
  record->cropA = 6;
  record->cropB = 4;
  record->cropShrink = 5;
  record->cropPercent = 80;
  record->cropResolution = 72 << 16;
  commands::standardDefaults()->setObject(PropertyValue(std::int64_t(1)), "ODPhotoServiceCropFolderKind");
  ODCropPhotoServiceDialog dialog(store);
  dialog.prepareToShow();
  EXPECT_EQ(dialog.cropFolderKind(), 1);
  EXPECT_EQ(dialog.cropFolder(), "/old/folder");
  EXPECT_EQ(dialog.cropABFormatter().maxValue(), 4096);
  EXPECT_EQ(dialog.cropResolutionFormatter().fractionDigits(), 1u);

  // Values beyond the limits, typed but not committed, reach the record at their ends.
  typeInto(field(dialog, "Ratio, first side"), "0");
  typeInto(field(dialog, "Ratio, second side"), "5000");
  typeInto(field(dialog, "Shrink after cropping (%)"), "45");
  typeInto(field(dialog, "JPEG quality"), "50");
  // The shown folder's kind empties the chosen folder.
  dialog.findChildren<QRadioButton*>().front()->click();
  EXPECT_EQ(dialog.cropFolderKind(), 0);
  EXPECT_EQ(dialog.cropFolder(), "");
  dialog.performOk();
  EXPECT_EQ(record->cropA, 1);
  EXPECT_EQ(record->cropB, 4096);
  EXPECT_EQ(record->cropShrink, 40);
  EXPECT_EQ(record->cropPercent, 60);
  EXPECT_EQ(record->cropResolution, 72 << 16);
  EXPECT_EQ(kept, "");
  EXPECT_EQ(commands::defaultInteger("ODPhotoServiceCropFolderKind"), 0);
}

TEST_F(ExportDialogs, CropSettingsCancelledAfterSteppingStoreNothing) {
  record->cropA = 6;
  record->cropPercent = 80;
  record->cropResolution = 300 << 16;
  ODCropPhotoServiceDialog dialog(ODCropFolderStore{});
  dialog.prepareToShow();
  dialog.cropAStepper()->stepBy(3);
  dialog.jpegQualityStepper()->stepBy(-5);
  dialog.resolutionStepper()->stepBy(2);
  // The steppers move the dialog's values, and the setters their steppers.
  EXPECT_EQ(dialog.cropA(), 9);
  EXPECT_EQ(dialog.cropPercent(), 75);
  EXPECT_DOUBLE_EQ(dialog.cropResolution(), 302);
  dialog.setCropShrink(12);
  EXPECT_EQ(dialog.cropShrinkStepper()->value(), 12);
  dialog.reject();  // Cancel: performOk never runs
  EXPECT_EQ(record->cropA, 6);
  EXPECT_EQ(record->cropPercent, 80);
  EXPECT_EQ(record->cropResolution, 300 << 16);
}

TEST_F(ExportDialogs, CropRatioSheetSelectsThePresetOrACustomEntryAndCancelKeepsTheRatio) {
  storeCropRatio(6, 4);
  ODCropPhotoServicePreviewDialog dialog({picture("p.png", 300, 200)}, {dir.file("out/p.png")});
  dialog.prepareToShow();
  struct Case {
    long a, b;
    bool ok;
    long tag, cropA, cropB;
  };
  for (const Case& c : {Case{7, 5, true, 1, 7, 5}, Case{3, 3, true, 0, 3, 3}, Case{9, 1, false, 0, 3, 3},
                        Case{5000, 0, true, 0, 4096, 1}}) {
    dialog.changeRatio();
    ODCropPhotoServiceChangeRatioDialog* sheet = dialog.changeRatioDialog();
    ASSERT_NE(sheet, nullptr);
    typeInto(field(*sheet, "First side"), QString::number(c.a));
    typeInto(field(*sheet, "Second side"), QString::number(c.b));
    if (c.ok) sheet->performOk();
    dialog.ratioSheetDidEnd(c.ok ? 1 : 0);
    EXPECT_EQ(dialog.aspectRatio(), c.tag) << c.a << " x " << c.b;
    EXPECT_EQ(dialog.cropA(), c.cropA);
    EXPECT_EQ(dialog.cropB(), c.cropB);
  }
  EXPECT_EQ(dialog.ratioTitles().front(), "4096 x 1");
}

TEST_F(ExportDialogs, CropLandscapeSwitchTurnsAndReturnsAndAnApplyOfTheLastSourceEnds) {
  storeCropRatio(6, 4);
  record->cropShrink = 0;
  const std::string destination = dir.file("out/deep/er/p.png");
  ODCropPhotoServicePreviewDialog dialog({picture("p.png", 450, 200)}, {destination});
  dialog.prepareToShow();
  EXPECT_FALSE(dialog.enabledPreviousButton());
  EXPECT_FALSE(dialog.enabledNextButton());
  const CGRect first = dialog.cropRect();
  EXPECT_EQ(first, CGRectMake(75, 0, 300, 200));
  EXPECT_TRUE(dialog.isCropLandscape());
  dialog.setIsCropLandscape(false);
  EXPECT_FALSE(dialog.isCropLandscape());
  EXPECT_EQ(dialog.cropRect().size.height, 200);
  EXPECT_EQ(dialog.cropRect().size.width, 133);
  dialog.setIsCropLandscape(true);
  EXPECT_EQ(dialog.cropRect(), first);
  dialog.setIsCropLandscape(false);
  dialog.setAspectRatio(5);  // a square: a switch leaves its shape
  const CGRect square = dialog.cropRect();
  dialog.setIsCropLandscape(false);
  EXPECT_EQ(dialog.cropRect().size, square.size);

  dialog.setAspectRatio(2);
  dialog.applyNext();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Written as JPEG below folders made for it.
  const QImage written(QString::fromStdString(dir.file("out/deep/er/p.jpg")));
  EXPECT_EQ(written.size(), QSize(300, 200));
  EXPECT_GT(written.pixelColor(5, 100).green(), 150) << "the red edge was cropped away";
}

TEST_F(ExportDialogs, CropCopiesASourceThatCannotBeOpenedAndSaysSo) {
  record->cropCopyUnknown = 1;
  std::ofstream(dir.file("odd.jpg")) << "not a picture";
  ODCropPhotoServicePreviewDialog dialog({picture("p.png", 300, 200), dir.file("odd.jpg")},
                                         {dir.file("out/p.png"), dir.file("out/odd.jpg")});
  dialog.prepareToShow();
  EXPECT_TRUE(dialog.enabledNextButton());
  dialog.nextButton();
  EXPECT_EQ(dialog.currentIndex(), 1u);
  EXPECT_TRUE(dialog.enabledPreviousButton());
  dialog.applyNext();
  EXPECT_EQ(dialog.copiedUncropped(), std::vector<std::string>{dir.file("odd.jpg")});
  EXPECT_EQ(test::readFileBytes(dir.file("out/odd.jpg")), test::readFileBytes(dir.file("odd.jpg")));
  // The skipped first source got nothing.
  EXPECT_FALSE(fs::exists(dir.file("out/p.jpg")));
  bool listed = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w)) listed = box->text().contains("odd.jpg");
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace od
