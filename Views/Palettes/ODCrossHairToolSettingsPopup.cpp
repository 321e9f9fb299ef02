/*
 * Builds the cross-hair settings pop-up and draws its preview, with the standard user defaults as
 * the only link between the two. A control writes its key, the observer of that key marks the
 * preview, and the next paint reads all the settings afresh and renders the mark into a bitmap.
 * Changes made outside the pop-up take the same path, so no control calls the preview itself. The
 * observers are registered last in the constructor and live until the destructor removes their
 * tokens.
 */
#include "Views/Palettes/ODCrossHairToolSettingsPopup.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "Backend/Shared/Editing/ShapeDrawing.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/UserDefaultsObservation.h"
#include "Views/Palettes/ODBrushPaletteRules.h"

namespace od {

// ---- The preview ------------------------------------------------------------------------------

ODCrossHairShapeView::ODCrossHairShapeView(QWidget* parent) : QWidget(parent) {
  // The pixels around the mark are transparent, so the pop-up's background has to show through
  // them.
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(sizeHint());
}

// Counts requests, not paints: update() only schedules a paint, and Qt may merge several requests
// into one.
void ODCrossHairShapeView::setNeedsDisplay() {
  ++needsDisplayCount_;
  update();
}

// The size is in points and the bitmap in pixels: 80 × 80 at scale 2 gives 160 × 160. Each side is
// at least one pixel, so an empty size still asks for a valid bitmap.
QImage ODCrossHairShapeView::markImage(QSize size, double scale) {
  const std::size_t w = std::size_t(std::max(1.0, std::round(size.width() * scale)));
  const std::size_t h = std::size_t(std::max(1.0, std::round(size.height() * scale)));
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), kCGImageAlphaPremultipliedFirst));
  if (!c) return QImage();
  UserDefaults& d = UserDefaults::standardUserDefaults();
  // From here on the drawing is in points; at scale 2 the centre (40, 40) lands on pixel (80, 80).
  CGContextScaleCTM(c.get(), scale, scale);
  CGContextSetRGBFillColor(c.get(), 1, 1, 1, 1);
  CGContextSetRGBStrokeColor(c.get(), 1, 1, 1, 1);
  CGContextSetShouldAntialias(c.get(), d.boolForKey("ODAntialias"));
  const ODCrossHairPreviewMark mark = crossHairPreviewMark(CGRectMake(0, 0, size.width(), size.height()));
  CGContextBeginPath(c.get());
  // Stored values may be out of range, so they are limited here: a line type of 5 draws as 0, and
  // the hole radius is kept within 0 to 1. The mark's size, width / 2 − 5, is 35 for a width of 80
  // but negative below 10, hence the lower bound of 0.
  drawCrosshairShape(c.get(), crossHairLinesType(d.integerForKey("ODToolCrossHairLinesType")),
                     d.boolForKey("ODToolCrossHairCenterHole"), d.boolForKey("ODToolCrossHairInnerCircle"),
                     d.boolForKey("ODToolCrossHairOuterCircle"), mark.center.x, mark.center.y, std::max(0.0, mark.size),
                     std::clamp(d.doubleForKey("ODToolCrossHairHoleRadius"), 0.0, 1.0));
  CGContextStrokePath(c.get());
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
  return imageWithCGImage(image.get());
}

void ODCrossHairShapeView::paintEvent(QPaintEvent*) {
  const double scale = devicePixelRatioF();
  QImage image = markImage(size(), scale);
  if (image.isNull()) return;
  // Tells Qt that the bitmap is already in device pixels. Without it, a 160-pixel image would be
  // drawn 160 points wide and cut off by the 80-point view.
  image.setDevicePixelRatio(scale);
  QPainter(this).drawImage(QPointF(0, 0), image);
}

// ---- The pop-up ------------------------------------------------------------------------------------

ODCrossHairToolSettingsPopup::ODCrossHairToolSettingsPopup()
    : ODSettingsFieldsPopup(kWindowNibName, QObject::tr("Cross-Hair Settings")) {
  auto* preview = new ODCrossHairShapeView(contentView());
  grid()->addWidget(preview, 0, 0, 1, 2, Qt::AlignHCenter);
  setCrossHairPreview(preview);
  // The controls edit the standard user defaults the preview and the tool read.
  const auto box = [this](const QString& label, const char* key) {
    auto* b = new QCheckBox(label, contentView());
    b->setAccessibleName(label);
    // Set before the connection is made, so that opening the pop-up writes nothing to the
    // defaults.
    b->setChecked(UserDefaults::standardUserDefaults().boolForKey(key));
    // The key is captured as a bare pointer, so callers must pass string literals or other text
    // that outlives the box.
    QObject::connect(b, &QCheckBox::toggled, b, [key](bool on) { UserDefaults::standardUserDefaults().setBool(on, key); });
    grid()->addWidget(b, grid()->rowCount(), 0, 1, 2);
  };
  {
    // Read once, because adding the label already raises rowCount(); the label and its field must
    // share this row.
    const int row = grid()->rowCount();
    const QString label = QObject::tr("Lines:");
    grid()->addWidget(new QLabel(label, contentView()), row, 0);
    auto* lines = new QComboBox(contentView());
    lines->setAccessibleName(label);
    // The position in this list is the number stored, 0 for the corner to 4 for four lines, so the
    // order must not change.
    lines->addItems({QObject::tr("Corner"), QObject::tr("One line"), QObject::tr("Cross"), QObject::tr("Three lines"),
                     QObject::tr("Four lines")});
    lines->setCurrentIndex(crossHairLinesType(UserDefaults::standardUserDefaults().integerForKey("ODToolCrossHairLinesType")));
    QObject::connect(lines, &QComboBox::activated, lines, [](int index) {
      if (index >= 0 && index <= 4) UserDefaults::standardUserDefaults().setInteger(index, "ODToolCrossHairLinesType");
    });
    grid()->addWidget(lines, row, 1);
  }
  box(QObject::tr("Centre hole"), "ODToolCrossHairCenterHole");
  // The hole's radius is kept as a fraction of the mark's size and shown in percent.
  const int row = grid()->rowCount();
  grid()->addWidget(new QLabel(QObject::tr("Hole radius:"), contentView()), row, 0);
  holeRadius_ = new QLineEdit(contentView());
  holeRadius_->setAccessibleName(QObject::tr("Hole radius:"));
  holeRadius_->setFixedWidth(56);
  grid()->addWidget(holeRadius_, row, 1);
  QObject::connect(holeRadius_, &QLineEdit::editingFinished, holeRadius_, [this] {
    // "25 %" is stored as 0.25. Text that is no number stores nothing, and the call below then
    // puts the stored value back in the field.
    if (auto v = kBrushHardnessFormat.valueForText(holeRadius_->text().trimmed().toStdString()))
      UserDefaults::standardUserDefaults().setDouble(*v / 100, "ODToolCrossHairHoleRadius");
    showHoleRadius();
  });
  showHoleRadius();
  box(QObject::tr("Inner circle"), "ODToolCrossHairInnerCircle");
  box(QObject::tr("Outer circle"), "ODToolCrossHairOuterCircle");
  box(QObject::tr("Antialias"), "ODAntialias");
  fitToContent();

  // Any change of the mark's settings redraws the preview (on the main thread, where the
  // change may come from another).
  QPointer<ODCrossHairShapeView> target = preview;
  // One observer for each key that affects the mark; the last mark size is not among them. The
  // callbacks hold a QPointer, which turns null when the view is destroyed.
  for (const std::string& key : crossHairPreviewKeys())
    observations_.push_back(addUserDefaultsObserver(UserDefaults::standardUserDefaults(), key, [target](const std::string&) {
      if (!target) return;
      // On the view's own thread the request is made at once. From another thread it is queued to
      // the view's event loop, since widgets may only be updated on the GUI thread; the view is
      // checked again when the queued call runs.
      if (QThread::currentThread() == target->thread())
        target->setNeedsDisplay();
      else
        QMetaObject::invokeMethod(target.data(), [target] { if (target) target->setNeedsDisplay(); }, Qt::QueuedConnection);
    }));
}

// Without this, the observers of each closed pop-up would stay registered and go on being called
// at every change.
ODCrossHairToolSettingsPopup::~ODCrossHairToolSettingsPopup() {
  for (std::uint64_t token : observations_) removeUserDefaultsObserver(token);
}

// Shows the stored fraction in percent, 0.25 as "25%". setText does not emit editingFinished, so
// calling this from that signal's handler starts no loop.
void ODCrossHairToolSettingsPopup::showHoleRadius() {
  holeRadius_->setText(QString::fromStdString(
      kBrushHardnessFormat.textForValue(100 * UserDefaults::standardUserDefaults().doubleForKey("ODToolCrossHairHoleRadius"))));
}

}  // namespace od
