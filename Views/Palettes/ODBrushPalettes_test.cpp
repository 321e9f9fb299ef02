#include "Views/Palettes/ODBrushPalettes.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Palettes/ODCrossHairToolSettingsPopup.h"
#include "Views/Palettes/ODSoftBrushPalette.h"
#include "Views/Palettes/ODTextToolSettingsPopup.h"
#include "Views/Palettes/ODToolboxPalette.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

class BrushPalettes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ensureTestApplication();
    test::startCoreAsInstalled();
  }
  void TearDown() override {
    if (auto* open = ODToolSettingsPopup::currentToolSettingsPopup()) open->hide();
    for (int tool = 28; tool <= 33; ++tool)
      if (ODBrushPalette* p = ODBrushPalette::brushPaletteForTool(tool, false)) p->hidePalette();
    UserDefaults& d = UserDefaults::standardUserDefaults();
    for (const char* key : {"ODBrushPalettePosition", "ODToolDodgeBrushExposure", "ODToolDodgeBrushDiameter",
                            "ODToolDodgeBrushRange", "ODToolBlurBrushDiameter", "ODToolBlurBrushHardness",
                            "ODToolSpongeBrushMode", "ODToolCrossHairInnerCircle", "ODToolCrossHairCenterHole",
                            "ODToolCrossHairLinesType", "ODToolCrossHairHoleRadius", "ODToolCrossHairRadiusLast"})
      d.removeObjectForKey(key);
  }
  static void type(QLineEdit* edit, const char* text) {
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromUtf8(text));
    emit edit->editingFinished();
  }
  // The most opaque pixel around (x, y): a one-point line may fall between pixels.
  static int alphaNear(const QImage& image, int x, int y) {
    int a = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) a = std::max(a, qAlpha(image.pixel(x + dx, y + dy)));
    return a;
  }
  static CGPoint topLeft(const ODPalette* p) {
    const CGRect f = p->windowFrame();
    return CGPointMake(f.origin.x, f.origin.y + f.size.height);
  }
};

// A double click on a retouching brush opens its palette; the fields store what the
// painting reads, each within its range (an exposure typed as 150 % is stored as 1).
TEST_F(BrushPalettes, ToolboxOpensThePaletteWhoseFieldsStoreClampedValues) {
  ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstance();
  auto data = ODImageDocumentDataBridge::create();
  toolbox->setDocumentData(data);
  data->setCurrentTool(29);
  toolbox->showPopupSettings(10, 0);
  ODDodgeBrushPalette* dodge = ODDodgeBrushPalette::sharedInstanceIfExists();
  ASSERT_NE(dodge, nullptr);
  EXPECT_TRUE(dodge->isVisible());
  EXPECT_EQ(dodge->numberField(QStringLiteral("Exposure:"))->text(), QStringLiteral("50%"));
  UserDefaults& d = UserDefaults::standardUserDefaults();
  type(dodge->numberField(QStringLiteral("Exposure:")), "150");
  EXPECT_DOUBLE_EQ(d.doubleForKey("ODToolDodgeBrushExposure"), 1.0);
  EXPECT_EQ(dodge->numberField(QStringLiteral("Exposure:"))->text(), QStringLiteral("100%"));
  type(dodge->numberField(QStringLiteral("Diameter:")), "0");
  EXPECT_DOUBLE_EQ(d.doubleForKey("ODToolDodgeBrushDiameter"), 1.0);
  type(dodge->numberField(QStringLiteral("Diameter:")), "many");
  EXPECT_DOUBLE_EQ(d.doubleForKey("ODToolDodgeBrushDiameter"), 1.0) << "no number stores nothing";
  EXPECT_EQ(dodge->numberField(QStringLiteral("Diameter:"))->text(), QStringLiteral("1"));
  QComboBox* range = dodge->choiceField(QStringLiteral("Range:"));
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->currentIndex(), 1);
  emit range->activated(2);
  EXPECT_EQ(d.integerForKey("ODToolDodgeBrushRange"), 2);
  // A value stored elsewhere (an applied preset) shows in the open palette at once.
  d.setDouble(0.25, "ODToolDodgeBrushExposure");
  EXPECT_EQ(dodge->numberField(QStringLiteral("Exposure:"))->text(), QStringLiteral("25%"));
  d.setInteger(0, "ODToolDodgeBrushRange");
  EXPECT_EQ(range->currentIndex(), 0);

  // The burn tool's palette replaces it; blur's radius and smoothness are the diameter's
  // half and the hardness turned round.
  data->setCurrentTool(30);
  toolbox->showPopupSettings(10, 0);
  EXPECT_FALSE(dodge->isVisible());
  ASSERT_NE(ODBurnBrushPalette::sharedInstanceIfExists(), nullptr);
  EXPECT_TRUE(ODBurnBrushPalette::sharedInstanceIfExists()->isVisible());
  ODBlurBrushPalette* blur = ODBlurBrushPalette::sharedInstance();
  type(blur->numberField(QStringLiteral("Radius:")), "600");
  EXPECT_DOUBLE_EQ(d.doubleForKey("ODToolBlurBrushDiameter"), 1000);
  type(blur->numberField(QStringLiteral("Smoothness:")), "20");
  EXPECT_NEAR(d.doubleForKey("ODToolBlurBrushHardness"), 0.8, 1e-12);
  emit ODSpongeBrushPalette::sharedInstance()->choiceField(QStringLiteral("Mode:"))->activated(1);
  EXPECT_EQ(d.integerForKey("ODToolSpongeBrushMode"), 1);
  EXPECT_EQ(ODSharpenBrushPalette::sharedInstance()->choiceField(QStringLiteral("Mode:")), nullptr);
  toolbox->setDocumentData(nullptr);
}

// Moving a shown brush palette keeps its top-left corner; the next brush's palette opens
// there whatever its height. A stored text that is no point, or a point off every
// screen, still opens the palette where it can be reached.
TEST_F(BrushPalettes, OneSharedPositionKeptOnTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ODDodgeBrushPalette* dodge = static_cast<ODDodgeBrushPalette*>(ODBrushPalette::showBrushPaletteForTool(29));
  ASSERT_NE(dodge, nullptr);
  // Away from where it opened (its title bar now below the free area's top edge).
  const QPoint opened = dodge->pos();
  const QPoint first(screen.left() + 60, screen.top() + 70), second(screen.left() + 90, screen.top() + 110);
  dodge->move(opened == first ? second : first);
  ASSERT_NE(dodge->pos(), opened);
  const CGPoint corner = topLeft(dodge);
  const auto stored = UserDefaults::standardUserDefaults().stringForKey("ODBrushPalettePosition");
  ASSERT_TRUE(stored);
  EXPECT_EQ(pointFromString(*stored), corner);

  ODBrushPalette* blur = ODBrushPalette::showBrushPaletteForTool(31);
  ASSERT_NE(blur, nullptr);
  EXPECT_FALSE(dodge->isVisible()) << "one brush palette at a time";
  EXPECT_TRUE(blur->isVisible());
  ASSERT_NE(blur->windowFrame().size.height, dodge->windowFrame().size.height) << "the case needs two heights";
  EXPECT_EQ(topLeft(blur), corner);
  EXPECT_EQ(ODBrushPalette::showBrushPaletteForTool(34), nullptr);
  EXPECT_FALSE(blur->isVisible()) << "a tool without a brush palette hides the shown one";

  for (const char* bad : {"{abc}", "{-90000, 400}", "{400, 99999}", "{inf, 3}"}) {
    SCOPED_TRACE(bad);
    UserDefaults::standardUserDefaults().setObject(PropertyValue(std::string(bad)), "ODBrushPalettePosition");
    ODBrushPalette* p = ODBrushPalette::showBrushPaletteForTool(31);
    const QRect g = p->geometry();
    EXPECT_TRUE(screen.contains(g)) << "at (" << g.x() << ", " << g.y() << ") " << g.width() << " × " << g.height();
    p->hidePalette();
  }
}

// A double click on the text, white-point and cross-hair tools opens their pop-ups, one at
// a time; the text and white-point pop-ups work on the image's data.
TEST_F(BrushPalettes, TextWhitePointAndCrossHairPopups) {
  ODToolboxPalette* toolbox = ODToolboxPalette::sharedInstance();
  auto data = ODImageDocumentDataBridge::create();
  toolbox->setDocumentData(data);
  toolbox->show();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  toolbox->move(screen.center().x(), screen.top() + 20);

  data->setCurrentTool(20);
  toolbox->showPopupSettings(7, 1);
  auto* text = dynamic_cast<ODTextToolSettingsPopup*>(ODToolSettingsPopup::currentToolSettingsPopup());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->window()->objectName(), QStringLiteral("ODTextToolPopupSettingsWindow"));
  EXPECT_EQ(text->documentData(), data);
  EXPECT_NE(text->userDefaults(), nullptr);
  QCheckBox* erase = text->box(QStringLiteral("Erase background"));
  ASSERT_NE(erase, nullptr);
  const bool erased = data->isEraseBackground();
  erase->setChecked(!erased);
  EXPECT_EQ(data->isEraseBackground(), !erased);
  data->setEraseBackground(erased);

  data->setCurrentTool(27);
  toolbox->showPopupSettings(9, 1);
  auto* white = dynamic_cast<ODWhitePointToolSettingsPopup*>(ODToolSettingsPopup::currentToolSettingsPopup());
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->window()->objectName(), QStringLiteral("ODWhitePointToolPopupSettingsWindow"));
  emit white->kindPopup()->activated(1);
  EXPECT_EQ(data->whitePointKind(), 1);
  emit white->kindPopup()->activated(0);
  EXPECT_EQ(data->whitePointKind(), 0);

  // Opening the cross-hair pop-up closes the text pop-up.
  data->setCurrentTool(20);
  toolbox->showPopupSettings(7, 1);
  QPointer<QWidget> textWindow = ODToolSettingsPopup::currentToolSettingsPopup()->window();
  data->setCurrentTool(34);
  toolbox->showPopupSettings(11, 0);
  auto* cross = dynamic_cast<ODCrossHairToolSettingsPopup*>(ODToolSettingsPopup::currentToolSettingsPopup());
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(cross->window()->objectName(), QStringLiteral("ODCrossHairToolPopupSettingsWindow"));
  EXPECT_TRUE(!textWindow || !textWindow->isVisible()) << "the text pop-up stays open beside the cross-hair one";
  toolbox->setDocumentData(nullptr);
  toolbox->hidePalette();
}

// The preview is drawn again for each of its six settings, from the pop-up or from
// anywhere else, but not for the last mark size; it draws the inner circle at a quarter
// of the size without a centre hole.
TEST_F(BrushPalettes, CrossHairPreviewFollowsItsSettings) {
  ODCrossHairToolSettingsPopup* popup = ODCrossHairToolSettingsPopup::crossHairToolSettingsPopup();
  ODCrossHairShapeView* preview = popup->crossHairPreview();
  ASSERT_NE(preview, nullptr);
  UserDefaults& d = UserDefaults::standardUserDefaults();
  int count = preview->needsDisplayCount();
  popup->box(QStringLiteral("Inner circle"))->setChecked(!d.boolForKey("ODToolCrossHairInnerCircle"));
  EXPECT_EQ(preview->needsDisplayCount(), ++count) << "the inner-circle box";
  d.setDouble(0.3, "ODToolCrossHairHoleRadius");
  EXPECT_EQ(preview->needsDisplayCount(), ++count) << "the hole radius set elsewhere";
  d.setDouble(42, "ODToolCrossHairRadiusLast");
  EXPECT_EQ(preview->needsDisplayCount(), count) << "the last size is not shown";
  type(popup->holeRadiusField(), "25 %");
  EXPECT_DOUBLE_EQ(d.doubleForKey("ODToolCrossHairHoleRadius"), 0.25);

  // A corner (right and up from the centre) without a hole, with the inner circle: the
  // circle of radius 35 / 4 shows down-left of the centre, where no line is.
  d.setInteger(0, "ODToolCrossHairLinesType");
  d.setBool(false, "ODToolCrossHairCenterHole");
  d.setBool(true, "ODToolCrossHairInnerCircle");
  const QImage mark = ODCrossHairShapeView::markImage(QSize(80, 80));
  ASSERT_FALSE(mark.isNull());
  const double r = crossHairInnerCircleRadius(35, false, 0.25) / std::sqrt(2.0);
  // Image rows run downward: down-left of the centre is (40 − r, 40 + r).
  EXPECT_GT(alphaNear(mark, int(std::lround(40 - r)), int(std::lround(40 + r))), 100);
  EXPECT_EQ(alphaNear(mark, 40 - 15, 40 + 15), 0) << "nothing further out";
  EXPECT_GT(alphaNear(mark, 40, 40), 100) << "the lines reach the centre without a hole";
  d.setBool(true, "ODToolCrossHairCenterHole");
  EXPECT_EQ(alphaNear(ODCrossHairShapeView::markImage(QSize(80, 80)), 40, 40), 0) << "the hole leaves the centre clear";
}

}  // namespace
}  // namespace od
