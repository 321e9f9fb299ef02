#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QComboBox>
#include <QDropEvent>
#include <QDoubleSpinBox>
#include <QScreen>
#include <QSpinBox>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <fstream>
#include <cmath>

#include "Backend/Utils/Files/TestFolder.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "CollageMaker/Controllers/ODCollageLayoutFreestyleController.h"
#include "CollageMaker/Model/ODCollageRandom.h"
#include "CollageMaker/PicturePackage/Window/ODPicturePackageImageListView.h"
#include "CollageMaker/Views/ODCollageCanvasView.h"
#include "CollageMaker/Views/ODCollageHeaderMatrix.h"
#include "CollageMaker/Views/ODCollageTemplateViews.h"
#include "CollageMaker/Views/ODCollageWindow.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"
#include "tests/MenuReasonsSupport.h"

namespace od {
namespace {

class CollageViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::startCoreAsInstalled(); }
  void SetUp() override {
    ensureTestApplication();
    ODCollageRandom::shared().seed(3);
  }
};

bool isTemplateGrey(QRgb p) { return std::abs(qRed(p) - 179) <= 2 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p); }
bool isWhite(QRgb p) { return qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255; }

// A point of the view's unflipped coordinates (y upward) as the grabbed image's pixel.
QRgb pixelAt(const QImage& image, double x, double yUp) {
  return image.pixel(int(std::floor(x)), image.height() - 1 - int(std::floor(yUp)));
}

TEST_F(CollageViews, TemplateViewsDrawTheirCellsGreyOnWhite) {
  // Freestyle: one cell (0.1, 0.2, 0.5, 0.4) turned 10 degrees in a 120 x 90 view fills
  // (12, 18, 60, 36) turned about (42, 36).
  ODCollageFreestyleTemplateView freestyle;
  freestyle.resize(120, 90);
  freestyle.setLayoutData(std::make_shared<ODCollageLayoutFreestyleData>(
      std::vector<ODCollageSlideLocationObjectPtr>{std::make_shared<ODCollageSlideLocationObject>(CGRectMake(0.1, 0.2, 0.5, 0.4), 10)}));
  const QImage f = freestyle.grab().toImage();
  const auto turned = [](double x, double y) {
    const double a = 10 * M_PI / 180, dx = x - 42, dy = y - 36;
    return QPointF(42 + dx * std::cos(a) - dy * std::sin(a), 36 + dx * std::sin(a) + dy * std::cos(a));
  };
  for (auto [x, y] : {std::pair{42.0, 36.0}, std::pair{20.0, 25.0}, std::pair{64.0, 47.0}}) {
    const QPointF p = turned(x, y);
    EXPECT_TRUE(isTemplateGrey(pixelAt(f, p.x(), p.y()))) << x << "," << y;
  }
  // Just outside the turned cell's corner, and the view's corners: white.
  const QPointF outside = turned(74, 56);
  EXPECT_TRUE(isWhite(pixelAt(f, outside.x(), outside.y())));
  EXPECT_TRUE(isWhite(pixelAt(f, 1, 1)));

  // Mosaic: two cells side by side in a 100 x 80 view fill (2, 2, 47, 76) and (51, 2, 47, 76).
  ODCollageMosaicTemplateView mosaic;
  mosaic.resize(100, 80);
  auto one = std::make_shared<ODCollageLayoutMosaicData>(nullptr, 1);
  auto two = one->layoutDataBySplittingZoneAtIndex(0, false);
  ASSERT_TRUE(two);
  mosaic.setLayoutData(two);
  const QImage m = mosaic.grab().toImage();
  for (auto [x, y] : {std::pair{2.5, 2.5}, std::pair{48.5, 77.5}, std::pair{51.5, 40.0}, std::pair{97.5, 77.5}})
    EXPECT_TRUE(isTemplateGrey(pixelAt(m, x, y))) << x << "," << y;
  for (auto [x, y] : {std::pair{1.0, 40.0}, std::pair{49.5, 40.0}, std::pair{50.5, 40.0}, std::pair{60.0, 78.5}})
    EXPECT_TRUE(isWhite(pixelAt(m, x, y))) << x << "," << y;

  // No data: white only; a click runs the action with the view, or does nothing.
  ODCollageMosaicTemplateView empty;
  empty.resize(30, 20);
  const QImage e = empty.grab().toImage();
  for (int y = 0; y < e.height(); ++y)
    for (int x = 0; x < e.width(); ++x) ASSERT_TRUE(isWhite(e.pixel(x, y)));
  ODCollageTemplateView* sender = nullptr;
  mosaic.setAction([&](ODCollageTemplateView* v) { sender = v; });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&mosaic, &press);
  EXPECT_EQ(sender, &mosaic);
  QApplication::sendEvent(&empty, &press);
}

TEST_F(CollageViews, CanvasShowsThePageInPagePixelsAndItemsFollowTheSlides) {
  auto collage = ODCollage::makeCollage();
  collage->setPageSize({2000, 1000});
  ODCollageCanvasView canvas(collage);
  canvas.resize(80, 80);
  canvas.show();
  canvas.fitPage();
  // The whole 2000 x 1000 page in the 80-point view less its margins: 1/40 of a point per
  // page pixel.
  EXPECT_NEAR(canvas.surfaceScale(), 50.0 / 2000, 1e-3);
  const CGPoint corner = canvas.surfacePointFromCanvasPoint({2000, 1000});
  const CGPoint origin = canvas.surfacePointFromCanvasPoint({0, 0});
  EXPECT_NEAR(corner.x - origin.x, 50, 1.5);
  EXPECT_NEAR(corner.y - origin.y, 25, 1.5);
  const CGPoint back = canvas.canvasPointFromSurfacePoint(canvas.surfacePointFromCanvasPoint({1000, 500}));
  EXPECT_NEAR(back.x, 1000, 41);
  EXPECT_NEAR(back.y, 500, 41);

  ASSERT_EQ(canvas.elementItems().size(), collage->elementStack().size());
  ODCollageElementView* item = canvas.elementItems().front();
  auto slide = std::dynamic_pointer_cast<ODCollageSlide>(collage->elementStack().front());
  slide->setLocation({{{100, 200}, {400, 300}}, 30});
  (void)canvas.grab();
  // A slide turned 30 degrees is an item of its bounds turned 30 degrees about their centre.
  EXPECT_NEAR(item->rotation(), -30, 1e-9);
  EXPECT_NEAR(item->pos().x(), 300, 1e-9);
  EXPECT_NEAR(item->pos().y(), 1000 - 350, 1e-9);
  // A move or a turn does not draw the slide again; a new size does.
  const int painted = item->paintCount();
  slide->setLocation({{{700, 300}, {400, 300}}, 45});
  (void)canvas.grab();
  EXPECT_EQ(item->paintCount(), painted);
  slide->setLocation({{{700, 300}, {500, 300}}, 45});
  (void)canvas.grab();
  EXPECT_GT(item->paintCount(), painted);
}

TEST_F(CollageViews, ThePageKeepsFifteenPointMarginsOnTheSideThatLimitsIt) {
  // Margins left, right, bottom and top of the page in a 700 x 400 view.
  struct Case {
    CGSize page;
    double left, right, bottom, top;
  };
  const Case cases[] = {
      {{1000, 500}, 15, 15, 32.5, 32.5},    // landscape: the width limits it, centred vertically
      {{800, 800}, 165, 165, 15, 15},       // square: the portrait branch, centred horizontally
      {{600, 900}, 226.67, 226.67, 15, 15}, // portrait
      {{1000, 900}, 144.4, 144.4, 15, 15},  // landscape too tall for the view: the height limits it
  };
  for (const Case& c : cases) {
    auto collage = ODCollage::makeCollage();
    collage->setPageSize(c.page);
    ODCollageCanvasView canvas(collage);
    canvas.show();
    canvas.resize(700 + canvas.width() - canvas.viewport()->width(), 400 + canvas.height() - canvas.viewport()->height());
    canvas.fitPage();
    ASSERT_EQ(canvas.viewport()->size(), QSize(700, 400));
    const CGPoint origin = canvas.surfacePointFromCanvasPoint({0, 0});
    const CGPoint corner = canvas.surfacePointFromCanvasPoint({c.page.width, c.page.height});
    const std::string name = std::to_string(int(c.page.width)) + " x " + std::to_string(int(c.page.height));
    EXPECT_NEAR(origin.x, c.left, 1.0) << name;
    EXPECT_NEAR(700 - corner.x, c.right, 1.0) << name;
    EXPECT_NEAR(origin.y, c.bottom, 1.0) << name;
    EXPECT_NEAR(400 - corner.y, c.top, 1.0) << name;
  }
  // A view no larger than its margins shows nothing rather than a page turned inside out.
  EXPECT_EQ(ODCollageCanvasView::pageScaleForRoom({1000, 500}, QSizeF(30, 300)), 0);
  EXPECT_EQ(ODCollageCanvasView::pageScaleForRoom({0, 500}, QSizeF(300, 300)), 0);
}

TEST_F(CollageViews, TheControlViewHandsTheMouseToTheController) {
  test::TestFolder folder;
  QImage picture(200, 100, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(QString::fromStdString(folder.at("wide.png"))));
  auto collage = ODCollage::makeCollage();
  collage->setLayoutFreestyleCount(1);
  auto slide = std::dynamic_pointer_cast<ODCollageSlide>(collage->elementStack()[0]);
  slide->setLocation({{{480, 700}, {1500, 1000}}, 0});
  slide->setImageRL(ODCollageResourceLocation::locationWithURL(folder.at("wide.png")));
  ODCollageCanvasView canvas(collage);
  canvas.resize(400, 560);
  canvas.show();
  canvas.fitPage();
  const CGPoint centre = canvas.surfacePointFromCanvasPoint({1230, 1200});
  const QPoint at(int(centre.x), int(canvas.viewport()->height() - centre.y));
  // A single click selects the slide; a double click on it (a slide with a picture)
  // enters crop-define mode and shows only the picture's outline.
  QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, at);
  EXPECT_FALSE(canvas.controller()->cropDefineMode());
  QTest::mouseDClick(canvas.viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(canvas.controller()->cropDefineMode());
  EXPECT_EQ(canvas.controller()->selections().size(), 1u);
  // A click far from the outline ends it.
  QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, QPoint(3, canvas.viewport()->height() - 3));
  EXPECT_FALSE(canvas.controller()->cropDefineMode());
}

// A slide at the page's top edge has its rotate knob in the margin above the page. Dragged
// down, and put back by Undo, the window shows what a fresh drawing of the canvas shows:
// its pixels (the backing store, which keeps what was painted before) hold no knob left
// where it was.
TEST_F(CollageViews, TheRotateKnobLeavesNoTrails) {
  auto collage = ODCollage::makeCollage();
  collage->setPageSize({2000, 1000});
  collage->setLayoutFreestyleCount(1);
  auto slide = std::dynamic_pointer_cast<ODCollageSlide>(collage->elementStack()[0]);
  ASSERT_NE(slide, nullptr);
  slide->setLocation({{{800, 600}, {400, 400}}, 0});
  ODCollageCanvasView canvas(collage);
  canvas.resize(400, 560);
  canvas.show();
  canvas.fitPage();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
  const CGPoint top = canvas.surfacePointFromCanvasPoint({0, 1000});
  const int pageTop = int(std::lround(canvas.viewport()->height() - top.y)) - 1;
  const QPoint offset = canvas.viewport()->mapTo(&canvas, QPoint(0, 0));
  const auto isKnobBlue = [](QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; };
  // The rows above the page holding knob blue in the window's pixels, and those where the
  // window's pixels differ from a fresh drawing.
  struct Margin {
    int blueRows = 0;
    int staleRows = 0;
  };
  const auto margin = [&] {
    QApplication::processEvents();
    const QImage shown = canvas.screen()->grabWindow(canvas.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    Margin m;
    for (int y = offset.y(); y < offset.y() + pageTop && y < shown.height() && y < fresh.height(); ++y) {
      bool blue = false, stale = false;
      for (int x = offset.x(); x < offset.x() + canvas.viewport()->width() && x < shown.width(); ++x) {
        blue = blue || isKnobBlue(shown.pixel(x, y));
        stale = stale || shown.pixel(x, y) != fresh.pixel(x, y);
      }
      m.blueRows += blue;
      m.staleRows += stale;
    }
    return m;
  };
  const CGPoint c = canvas.surfacePointFromCanvasPoint({1000, 800});
  const QPoint centre(int(std::lround(c.x)), int(std::lround(canvas.viewport()->height() - c.y)));
  QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, centre);
  ASSERT_GT(margin().blueRows, 0) << "no rotate knob above the page's top edge";

  // A drag down by 120 view pixels takes the slide and its knob into the page.
  QTest::mousePress(canvas.viewport(), Qt::LeftButton, {}, centre);
  for (int step = 1; step <= 6; ++step) QTest::mouseMove(canvas.viewport(), centre + QPoint(0, 20 * step));
  QTest::mouseRelease(canvas.viewport(), Qt::LeftButton, {}, centre + QPoint(0, 120));
  ASSERT_LT(slide->location().bounds.origin.y, 600) << "the drag did not move the slide";
  const Margin dragged = margin();
  EXPECT_EQ(dragged.blueRows, 0);
  EXPECT_EQ(dragged.staleRows, 0);

  // Undo puts the slide back at the edge: the knob shows there again, and only there.
  ASSERT_TRUE(collage->undoManager()->undo());
  ASSERT_EQ(slide->location().bounds.origin.y, 600);
  EXPECT_EQ(margin().staleRows, 0);
}

TEST_F(CollageViews, DropsTakeTheFirstPictureFileOnly) {
  test::TestFolder folder;
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(QString::fromStdString(folder.at("one.png"))));
  ASSERT_TRUE(picture.save(QString::fromStdString(folder.at("two.png"))));
  std::filesystem::create_directory(folder.at("album"));
  const auto drop = [&](std::vector<std::string> names) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& n : names) urls << QUrl::fromLocalFile(QString::fromStdString(folder.at(n)));
    data.setUrls(urls);
    return firstDroppedImageFile(&data);
  };
  EXPECT_EQ(drop({"one.png", "two.png"}), folder.at("one.png"));
  EXPECT_EQ(drop({"album"}), "");
  EXPECT_EQ(drop({"missing.png"}), "");
}

TEST_F(CollageViews, ImageSettingsChangeThePageAsOneUndoableStep) {
  auto collage = ODCollage::makeCollage();
  ODCollageWindow window(*collage);
  ODCollageImageSettingsDialog* dialog = window.imageSettingsDialog();
  dialog->settings().setResolution(300);
  dialog->settings().setPresetKind(2);
  dialog->showSettings();
  EXPECT_EQ(dialog->unitPopup()->currentIndex(), 2);
  EXPECT_EQ(dialog->presetPopup()->currentIndex(), 1);
  EXPECT_NEAR(dialog->widthField()->value(), 21, 1e-9);
  // A width below 100 pixels is raised.
  dialog->widthField()->setValue(0.5);
  emit dialog->widthField()->editingFinished();
  EXPECT_EQ(dialog->settings().documentWidth(), 100);

  const CGSize before = collage->pageSize();
  applyCollageImageSettings(*collage, {1200, 900}, 150);
  EXPECT_EQ(collage->pageSize().width, 1200);
  EXPECT_EQ(collage->resolution(), 150);
  ASSERT_TRUE(collage->undoManager()->undo());
  EXPECT_EQ(collage->pageSize().width, before.width);
  EXPECT_EQ(collage->resolution(), 300);
}

TEST_F(CollageViews, PagePresetsOfTheCanvasTabKeepTheUserDefinedSize) {
  // The user-defined size is the page the window opened with, shown truncated.
  auto collage = ODCollage::makeCollage();
  collage->setResolution(300);
  collage->setPageSize({2480.9, 3508.2});
  {
    ODCollageWindow window(*collage);
    EXPECT_EQ(window.pageSizeUserDefinedString(), "2480 x 3508 pixels, 300 ppi");
  }
  collage->setResolution(150);
  collage->setPageSize({1200, 900});
  ODCollageWindow window(*collage);
  QComboBox* popup = nullptr;
  for (QComboBox* box : window.findChildren<QComboBox*>())
    if (box->accessibleName() == QStringLiteral("Page Preset")) popup = box;
  ASSERT_TRUE(popup);
  EXPECT_EQ(window.presetKind(), kODCollagePresetUserDefined);
  EXPECT_EQ(window.pageSizeUserDefinedString(), "1200 x 900 pixels, 150 ppi");

  // Each choice from the tab's popup: the page in pixels at the kept resolution. The
  // user-defined one brings back 1200 x 900, not the paper chosen before it.
  struct Choice {
    std::int32_t kind;
    double width, height;
  };
  const Choice choices[] = {{2, 1240, 1753}, {7, 1650, 1275}, {1, 1200, 900}, {5, 1240, 874}};
  for (const Choice& c : choices) {
    popup->setCurrentIndex(c.kind - 1);
    EXPECT_EQ(window.presetKind(), c.kind);
    EXPECT_EQ(collage->pageSize().width, c.width) << c.kind;
    EXPECT_EQ(collage->pageSize().height, c.height) << c.kind;
    EXPECT_EQ(collage->resolution(), 150);
    EXPECT_EQ(window.pageSizeUserDefinedString(), "1200 x 900 pixels, 150 ppi");
  }
  // One undo step each, back through the same sizes; the popup follows.
  for (int i = int(std::size(choices)) - 2; i >= -1; --i) {
    ASSERT_TRUE(collage->undoManager()->undo());
    const Choice c = i >= 0 ? choices[i] : Choice{1, 1200, 900};
    EXPECT_EQ(window.presetKind(), c.kind);
    EXPECT_EQ(popup->currentIndex(), c.kind - 1);
    EXPECT_EQ(collage->pageSize().width, c.width) << c.kind;
    EXPECT_EQ(collage->pageSize().height, c.height) << c.kind;
  }
  // Choosing the kind already shown is no step (a step would end the redo list); numbers
  // outside the presets do nothing.
  for (std::int32_t kind : {1, 0, 8}) window.setPresetKind(kind);
  EXPECT_TRUE(collage->undoManager()->canRedo());
  EXPECT_EQ(collage->pageSize().width, 1200);
}

TEST_F(CollageViews, TabCellsDrawTheirPicturesWithWhiteTitles) {
  ODCollageHeaderMatrix tabs;
  tabs.addCellWithText("Canvas", 0);
  tabs.addCellWithText("Layout", 1);
  ASSERT_EQ(tabs.cells().size(), 2u);
  auto* cell = dynamic_cast<ODCollageHeaderButtonCell*>(tabs.cells()[0].get());
  ASSERT_TRUE(cell);
  for (bool pressed : {false, true}) {
    cell->setHighlighted(pressed);
    QImage image(120, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    cell->drawWithFrame(painter, QRectF(0, 0, 120, 24));
    painter.end();
    // The fill of its state at the frame's edge, the separator at its start, white text
    // in the middle.
    const QColor fill = image.pixelColor(110, 3);
    if (pressed) EXPECT_GT(fill.blue(), fill.red() + 40) << fill.name().toStdString();
    else EXPECT_NEAR(fill.blue(), fill.red(), 8) << fill.name().toStdString();
    EXPECT_LT(image.pixelColor(0, 12).red(), 50);
    int white = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 20; x < 100; ++x) white += image.pixelColor(x, y).lightness() > 230;
    EXPECT_GT(white, 10) << pressed;
  }
}

TEST_F(CollageViews, SlidesAreDrawnWhereAndAsLargeAsTheCanvasShowsThem) {
  // One empty slide over the middle third of the page, and one turned slide beside it.
  auto collage = ODCollage::makeCollage();
  collage->setLayoutFreestyleCount(2);
  collage->elementStack()[0]->setLocation({{{800, 1200}, {880, 1100}}, 0});
  collage->elementStack()[1]->setLocation({{{100, 100}, {400, 300}}, 30});
  ODCollageCanvasView canvas(collage);
  canvas.resize(400, 560);
  canvas.show();
  canvas.fitPage();
  const QImage shown = canvas.grab().toImage();
  const double ratio = shown.width() / double(canvas.width());
  auto pixel = [&](CGPoint page) {
    const CGPoint v = canvas.surfacePointFromCanvasPoint(page);
    return QColor(shown.pixel(int(v.x * ratio), int((canvas.viewport()->height() - v.y) * ratio)));
  };
  // Inside the slide near each corner: its half-transparent grey; just outside: the page.
  const CGPoint inside[] = {{830, 1230}, {1650, 1230}, {830, 2270}, {1650, 2270}, {1240, 1750}};
  for (const CGPoint& p : inside) EXPECT_LT(pixel(p).red(), 235) << p.x << ", " << p.y;
  const CGPoint outside[] = {{760, 1750}, {1720, 1750}, {1240, 1150}, {1240, 2350}};
  for (const CGPoint& p : outside) EXPECT_GT(pixel(p).red(), 245) << p.x << ", " << p.y;
  // The turned slide's centre is grey too.
  EXPECT_LT(pixel({300, 250}).red(), 235);
}


std::string imageOf(const ODCollageElementPtr& element) {
  auto slide = std::dynamic_pointer_cast<ODCollageSlide>(element);
  return slide && slide->imageRL() ? slide->imageRL()->url() : std::string();
}

TEST_F(CollageViews, PicturesDroppedOnThePageBecomeNewSlidesAsOneStep) {
  test::TestFolder folder;
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::red);
  for (const char* name : {"a.png", "b.png", "c.png"}) ASSERT_TRUE(picture.save(QString::fromStdString(folder.at(name))));
  for (std::int64_t type : {kODCollageLayoutFreestyle, kODCollageLayoutMosaic}) {
    SCOPED_TRACE(type);
    auto collage = ODCollage::makeCollage();
    collage->setSelectedLayoutType(type);
    ODCollageWindow window(*collage);
    const std::size_t before = collage->elementStack().size();
    window.addToCollageImagesInArray({folder.at("a.png"), folder.at("b.png"), folder.at("c.png")});
    const ODCollageElementStack& stack = collage->elementStack();
    ASSERT_EQ(stack.size(), before + 3);
    EXPECT_EQ(collage->layout()->count(), before + 3);
    EXPECT_EQ(imageOf(stack[before]), folder.at("a.png"));
    EXPECT_EQ(imageOf(stack[before + 2]), folder.at("c.png"));
    EXPECT_EQ(window.listView()->paths().size(), 3u);
    EXPECT_EQ(collage->undoManager()->undoActionName(), "Add Images");
    for (QSpinBox* field : window.findChildren<QSpinBox*>())
      if (field->accessibleName() == "Number of Slides") {
        EXPECT_EQ(std::size_t(field->value()), before + 3);
      }
    collage->undoManager()->undo();
    EXPECT_EQ(collage->elementStack().size(), before);
    EXPECT_EQ(collage->layout()->count(), before);
    // The list keeps what it gathered.
    EXPECT_EQ(window.listView()->paths().size(), 3u);
  }
}

TEST_F(CollageViews, PastedSlidesLandBesideTheCopiedOneAndUndoSelectsTheFormerSelection) {
  auto collage = ODCollage::makeCollage();
  ODCollageWindow window(*collage);
  ODCollageLayoutController* controller = window.canvas()->controller();
  ASSERT_TRUE(controller);
  const ODCollageElementPtr copied = collage->elementStack()[2];
  controller->setSelectedElement(copied);
  const CGRect original = copied->bounds();
  window.copySelection();
  // The copy holds the bounds it had: a move afterwards does not shift the pastes.
  copied->setLocationWithBounds({{original.origin.x + 500, original.origin.y}, original.size}, copied->rotationAngle());
  window.paste();
  window.paste();
  const ODCollageElementStack& stack = collage->elementStack();
  ASSERT_EQ(stack.size(), 8u);
  EXPECT_EQ(collage->layout()->count(), 8u);
  for (std::size_t i : {6u, 7u}) {
    EXPECT_DOUBLE_EQ(stack[i]->bounds().origin.x, original.origin.x + 10);
    EXPECT_DOUBLE_EQ(stack[i]->bounds().origin.y, original.origin.y + 10);
  }
  EXPECT_EQ(controller->selectedElement(), stack[7]);
  collage->undoManager()->undo();
  EXPECT_EQ(collage->elementStack().size(), 7u);
  EXPECT_EQ(controller->selectedElement(), collage->elementStack()[6]);
  collage->undoManager()->undo();
  EXPECT_EQ(collage->elementStack().size(), 6u);
  // Paste is offered in the freestyle layout only, with a copy on the clipboard.
  EXPECT_TRUE(window.canPaste());
  collage->setSelectedLayoutType(kODCollageLayoutMosaic);
  EXPECT_FALSE(window.canPaste());
  window.paste();
  EXPECT_EQ(collage->elementStack().size(), 6u);
}

// The window's menus and the picture's context menu: every item disabled says which state
// enables it, with nothing selected, a picture selected and copied, and in the mosaic.
TEST_F(CollageViews, EveryDisabledItemSaysWhichStateEnablesIt) {
  QGuiApplication::clipboard()->clear();
  auto collage = ODCollage::makeCollage();
  ODCollageWindow window(*collage);
  ODCollageLayoutController* controller = window.canvas()->controller();
  ASSERT_TRUE(controller);
  test::expectEveryReason("nothing selected", test::walkMenuBar(window.menuBar()));
  controller->setSelectedElement(collage->elementStack()[2]);
  window.copySelection();
  test::expectEveryReason("a picture selected and copied", test::walkMenuBar(window.menuBar()));
  collage->setSelectedLayoutType(kODCollageLayoutMosaic);
  test::expectEveryReason("the mosaic", test::walkMenuBar(window.menuBar()));
  // The freestyle arrange menu on the bottom and the top picture: what would move a
  // picture past its end says so.
  collage->setSelectedLayoutType(kODCollageLayoutFreestyle);
  auto* freestyle = dynamic_cast<ODCollageLayoutFreestyleController*>(window.canvas()->controller());
  ASSERT_TRUE(freestyle);
  for (std::size_t index : {std::size_t(0), collage->elementStack().size() - 1}) {
    QMenu menu;
    fillCollageContextMenu(menu, freestyle->arrangeMenuForIndex(index));
    test::MenuWalk walk;
    test::walkMenu(&menu, QStringLiteral("arrange menu"), walk);
    test::expectEveryReason(index == 0 ? "the bottom picture" : "the top picture", walk);
  }
}

TEST_F(CollageViews, AFrameMaskChosenInTheEffectTabShapesTheBorder) {
  auto collage = ODCollage::makeCollage();
  ODCollageWindow window(*collage);
  QListWidget* masks = nullptr;
  for (QListWidget* list : window.findChildren<QListWidget*>())
    if (list->accessibleName() == "Frame Masks") masks = list;
  ASSERT_TRUE(masks);
  // The program's own masks arrive from the worker one at a time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (masks->count() == 0 && std::chrono::steady_clock::now() < until) {
    drainMainQueue();
    QTest::qWait(5);
  }
  ASSERT_GT(masks->count(), 0);
  EXPECT_FALSE(masks->isEnabled());  // the border is off
  // The settings held off (the masks, the grid's rows and columns) and Remove Images with
  // nothing selected say why.
  test::MenuWalk walk;
  for (QTabWidget* tabs : window.findChildren<QTabWidget*>())
    for (int i = 0; i < tabs->count(); ++i) test::walkControls(tabs->widget(i), tabs->tabText(i), walk);
  for (QPushButton* button : window.findChildren<QPushButton*>())
    if (button->accessibleName() == "Remove Images") test::walkControls(button->parentWidget(), "images", walk);
  test::expectEveryReason("a new collage", walk);
  EXPECT_GE(walk.disabled, 4u);
  collage->setUseBorder(true);
  EXPECT_TRUE(masks->isEnabled());
  EXPECT_TRUE(masks->accessibleDescription().isEmpty());
  masks->item(0)->setSelected(true);
  ASSERT_TRUE(collage->borderFrame() && collage->borderFrame()->maskImageRL());
  EXPECT_EQ(collage->borderFrame()->maskImageRL()->url(), masks->item(0)->data(Qt::UserRole).toString().toStdString());
  EXPECT_EQ(collage->selectedBorderType(), kODCollageBorderImageFrame);
}


TEST_F(CollageViews, TheSlideImageCacheShowsPicturesUprightAndFollowsARename) {
  // A picture red in its top half and blue below, on one unturned slide.
  test::TestFolder folder;
  QImage picture(400, 300, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 400; ++x) picture.setPixel(x, y, qRgb(255, 0, 0));
  ASSERT_TRUE(picture.save(QString::fromStdString(folder.at("marked.png"))));
  auto collage = ODCollage::makeCollage();
  collage->setLayoutFreestyleCount(1);
  auto slide = std::dynamic_pointer_cast<ODCollageSlide>(collage->elementStack()[0]);
  slide->setLocation({{{440, 1000}, {1600, 1200}}, 0});
  slide->setImageRL(ODCollageResourceLocation::locationWithURL(folder.at("marked.png")));
  ODCollageCanvasView canvas(collage);
  canvas.useSlideImageCache();
  canvas.resize(400, 560);
  canvas.show();
  canvas.fitPage();
  auto pixel = [&](CGPoint page) {
    const QImage shown = canvas.grab().toImage();
    const double ratio = shown.width() / double(canvas.width());
    const CGPoint v = canvas.surfacePointFromCanvasPoint(page);
    return QColor(shown.pixel(int(v.x * ratio), int((canvas.viewport()->height() - v.y) * ratio)));
  };
  // The preview arrives from the worker; until then the slide is empty.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto red = [](QColor c) { return c.red() > 200 && c.blue() < 60; };
  const auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 60; };
  while (!red(pixel({1240, 2000})) && std::chrono::steady_clock::now() < until) {
    drainMainQueue();
    QTest::qWait(10);
  }
  // The page's y runs upward: 2000 is in the slide's upper half, 1300 in its lower.
  EXPECT_TRUE(red(pixel({1240, 2000})));
  EXPECT_TRUE(blue(pixel({1240, 1300})));
  EXPECT_TRUE(canvas.previews().slideImageCache()->contains(folder.at("marked.png")));

  // Renamed: the slide keeps its picture under the new name.
  std::filesystem::rename(folder.at("marked.png"), folder.at("renamed.png"));
  while (slide->imageRL()->url() != folder.at("renamed.png") && std::chrono::steady_clock::now() < until) {
    drainMainQueue();
    QTest::qWait(10);
  }
  EXPECT_EQ(slide->imageRL()->url(), folder.at("renamed.png"));
  EXPECT_TRUE(red(pixel({1240, 2000})));
}

// The collage and picture package windows only refer to dropped pictures: a drop is
// taken as a copy (else a link) whatever the source proposes, so that a source is never
// told its files were moved; a source that offers only a move is refused.
TEST_F(CollageViews, DroppedPicturesAreTakenAsACopy) {
  struct List : ODPicturePackageImageListView {
    using ODPicturePackageImageListView::ODPicturePackageImageListView;
    using ODPicturePackageImageListView::dropEvent;
  };
  test::TestFolder dir;
  const std::string picture = dir.path + "/p.jpg";
  std::ofstream(picture) << "x";
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(picture))});
  struct Case {
    Qt::DropActions offered;
    bool taken;
    Qt::DropAction action;
  } cases[] = {{Qt::CopyAction | Qt::MoveAction, true, Qt::CopyAction},
               {Qt::LinkAction | Qt::MoveAction, true, Qt::LinkAction},
               {Qt::MoveAction, false, Qt::IgnoreAction}};
  for (const Case& c : cases) {
    List list(nullptr);
    std::vector<std::string> dropped;
    list.dropped = [&](const std::vector<std::string>& paths, int) { dropped = paths; };
    QDropEvent drop(QPointF(5, 5), c.offered, &files, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    list.dropEvent(&drop);
    EXPECT_EQ(drop.isAccepted(), c.taken) << int(c.offered);
    EXPECT_EQ(dropped.size(), c.taken ? 1u : 0u) << int(c.offered);
    if (c.taken) {
      EXPECT_EQ(drop.dropAction(), c.action) << int(c.offered);
    }
  }
}

}  // namespace
}  // namespace od
