// The JPEG save options as the user meets them: the program launched with a picture,
// Save As to a JPEG file, the options dialog shown by the save in its own modal loop on
// the offscreen screen; the user lowers the quality and the window shows the encoded
// square beside the original and the size the save then writes.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <filesystem>

#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/Dialogs/SaveOptions/ODJPEGImagePreviewView.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsLiveDialog.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using SaveOptionsWindowTest = apptest::ImageWindowFixture;

/// The grab's R, G, B inside a view, its frame left out.
std::vector<std::uint8_t> shownPixels(const QImage& grab, QWidget* dialog, QWidget* view, int inset) {
  const QPoint at = view->mapTo(dialog, QPoint(0, 0));
  std::vector<std::uint8_t> out;
  for (int y = inset; y < view->height() - inset; ++y)
    for (int x = inset; x < view->width() - inset; ++x) {
      const QRgb p = grab.pixel(at.x() + x, at.y() + y);
      out.insert(out.end(), {std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p))});
    }
  return out;
}

/// The same part of a PPM file's rows of the given width.
std::vector<std::uint8_t> ppmPixels(const std::string& path, int width, int height, int inset) {
  const auto bytes = test::readFileBytes(path);
  const std::size_t rows = std::size_t(width) * height * 3;
  if (bytes.size() < rows) return {};
  const std::uint8_t* rgb = bytes.data() + (bytes.size() - rows);
  std::vector<std::uint8_t> out;
  for (int y = inset; y < height - inset; ++y)
    for (int x = inset; x < width - inset; ++x)
      for (int c = 0; c < 3; ++c) out.push_back(rgb[(std::size_t(y) * width + x) * 3 + c]);
  return out;
}

TEST_F(SaveOptionsWindowTest, JPEGOptionsShowTheEncodedSquareAndTheSizeTheSaveWrites) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg"), "libjpeg-turbo-progs");
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "imagemagick");
  // Hard-edged blocks of strong colours over a ramp: quality 10 smears them visibly.
  const std::string png = folder.file("edges.png");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\nim = Image.new('RGB', (400, 300))\n"
                              "im.putdata([((250, 20, 40) if (x // 17 + y // 13) % 2 else (x * 255 // 400, 200, y * "
                              "255 // 300)) for y in range(300) for x in range(400)])\nim.save(sys.argv[1])\n"
                              "im.crop((105, 55, 295, 245)).save(sys.argv[2])\n",
                              "'" + png + "' '" + folder.file("square.ppm") + "'"));
  ASSERT_TRUE(launchWith(png));
  // The independent encoding of the square: libjpeg-turbo's tools at quality 10 with the
  // dialog's default 2 x 1 sampling, baseline tables.
  ASSERT_TRUE(test::runCommand("cjpeg -baseline -quality 10 -sample 2x1 -outfile '" + folder.file("square.jpg") + "' '" +
                               folder.file("square.ppm") + "'"));
  ASSERT_TRUE(test::runCommand("djpeg -ppm -outfile '" + folder.file("decoded.ppm") + "' '" + folder.file("square.jpg") +
                               "'"));
  const auto expectedAfter = ppmPixels(folder.file("decoded.ppm"), 190, 190, 2);
  const auto expectedBefore = ppmPixels(folder.file("square.ppm"), 190, 190, 2);
  ASSERT_FALSE(expectedAfter.empty());

  user.saveAnswers.push_back(ODSavePanelAnswer{folder.file("out.jpg"), 11, 0});
  bool sawDialog = false;
  QString shownEstimate;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == "ODSaveOptionsJPEGDialog") dialog = qobject_cast<QDialog*>(w);
    if (!dialog || sawDialog) return;
    sawDialog = true;
    poll.stop();
    auto* before = dialog->findChild<ODJPEGImagePreviewView*>("JPEGBeforeView");
    auto* after = dialog->findChild<ODJPEGImagePreviewView*>("JPEGAfterView");
    auto* estimate = dialog->findChild<QLabel*>("outputFileSize");
    QSpinBox* quality = nullptr;
    for (QSpinBox* spin : dialog->findChildren<QSpinBox*>())
      if (spin->minimum() == 5 && spin->maximum() == 100) quality = spin;
    ASSERT_TRUE(before && after && estimate && quality);
    const QString at75 = estimate->text();
    quality->setValue(10);  // as typed: the estimate and the after square follow
    QCoreApplication::processEvents();
    const QImage grab = dialog->grab().toImage();
    ASSERT_EQ(grab.width(), dialog->width());  // one device pixel per point here
    const auto shownAfter = shownPixels(grab, dialog, after, 2);
    const auto shownBefore = shownPixels(grab, dialog, before, 2);
    EXPECT_LE(test::meanDifference(shownBefore, expectedBefore), 0.5);
    EXPECT_LE(test::meanDifference(shownAfter, expectedAfter), 2.0);
    EXPECT_GT(test::meanDifference(shownAfter, shownBefore), 4.0);
    shownEstimate = estimate->text();
    EXPECT_TRUE(estimate->isVisible());
    EXPECT_NE(shownEstimate, at75);
    EXPECT_NE(shownEstimate, "?");
    EXPECT_FALSE(shownEstimate.isEmpty());
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    for (QAbstractButton* b : buttons->buttons())
      if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) b->click();
  });
  poll.start(20);
  bool saved = false;
  document->runModalSavePanelForSaveOperation(kODSaveAsOperation, [&](ODDocument*, bool ok) { saved = ok; });
  poll.stop();
  EXPECT_TRUE(sawDialog);
  EXPECT_TRUE(saved);
  std::error_code error;
  const auto written = std::filesystem::file_size(folder.file("out.jpg"), error);
  ASSERT_FALSE(error);
  EXPECT_EQ(shownEstimate.toStdString(), estimateText(std::int64_t(written)));
  EXPECT_EQ(test::captureCommand("identify -format %Q '" + folder.file("out.jpg") + "'"), "10");
}

}  // namespace
}  // namespace od
