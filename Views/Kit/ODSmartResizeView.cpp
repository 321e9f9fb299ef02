/*
 * Lays out groups of controls from left to right in a bar, hides those that no longer fit and
 * offers them in a pop-up menu behind an arrow. A resize collects the groups by their left edges,
 * lets smartResizeLayout work out frames and hidden flags, and applies both to the widgets. The
 * hidden state on the widgets then drives the rest: painting draws the arrow if a group is hidden,
 * and a press on the arrow's place builds a menu from the hidden groups. The layout and slider
 * rules are free functions that touch no widget. The gradient view underneath supplies colours,
 * background and divider lines, which the bar can swap for a flat look.
 */
#include "Views/Kit/ODSmartResizeView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Kit/ODKitSupport.h"

namespace od {

// ---- Rules ---------------------------------------------------------------------------------

std::vector<std::size_t> smartSortedOrder(const std::vector<double>& lefts) {
  std::vector<std::size_t> order(lefts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices by the whole part of the left edge. The stable sort keeps equal ones in their
  // given order: lefts of 40.2, 0 and 40.9 give 1, 0, 2, since 40.2 and 40.9 both count as 40.
  std::stable_sort(order.begin(), order.end(), [&lefts](std::size_t a, std::size_t b) {
    return static_cast<long long>(std::trunc(lefts[a])) < static_cast<long long>(std::trunc(lefts[b]));
  });
  return order;
}

// Works in two passes, as the share for a stretchable group is known only after all minimum widths
// are added up. With a bar of 300, a fixed group of 100 and a stretchable one of at least 120, the
// spare width is 80 and the second group becomes 200 wide. A bar exactly as wide as the minimums
// has no spare width, so it takes the reserve branch like a narrower one.
ODSmartLayoutResult smartResizeLayout(std::vector<ODSmartGroupLayout>& groups, double barWidth) {
  ODSmartLayoutResult result;
  double total = 0;
  std::size_t stretchable = 0;
  for (const ODSmartGroupLayout& g : groups) {
    total += g.minSize.width;
    if (!g.fixedSize) ++stretchable;
  }
  const double spare = barWidth - total;
  if (spare > 0) {
    // With no stretchable group nothing stretches (the spare width is not divided by zero).
    result.extra = stretchable > 0 ? spare / double(stretchable) : 0;
  } else {
    result.reserve = kODSmartResizeReserve;
  }
  double x = 0;
  for (ODSmartGroupLayout& g : groups) {
    // A fixed group is placed with its current size, though its minimum is what went into the
    // total.
    const CGSize size = g.fixedSize ? g.currentSize : CGSize{g.minSize.width + result.extra, g.minSize.height};
    g.frame = CGRectMake(x, g.y, size.width, size.height);
    x += size.width;
    // Hidden groups still advance x. Once one ends beyond the limit, those to its right do too, so
    // a later narrow group doesn't slip into the gap.
    g.hidden = x > barWidth - result.reserve;
  }
  return result;
}

// Centres the arrow in the strip of width rightOffset at the right end, whatever the image's
// width. For a bar 300 x 24, an image 10 x 8 and an offset of 20, x is 300 - 15 = 285 and y is 8;
// the arrow's middle is at 290, halfway into the strip.
CGRect smartArrowRect(CGSize bounds, CGSize image, double rightOffset) {
  return CGRectMake(bounds.width - (image.width + rightOffset) * 0.5, (bounds.height - image.height) * 0.5,
                    image.width, image.height);
}

// Two straight scales that meet at 1: tags 0 to 5 climb from the minimum in fifths, tags 6 to 11
// go on to the maximum in sixths. From 0.5 to 4, tag 3 gives 0.5 + 0.5 * 3 / 5 = 0.8, tag 5 gives
// 1 and tag 8 gives 1 + 3 * 3 / 6 = 2.5.
double smartSliderValue(long tag, double minValue, double maxValue) {
  if (tag <= 5) return minValue + (1 - minValue) * double(tag) / 5;
  return 1 + (maxValue - 1) * double(tag - 5) / 6;
}

// Rounds for display only: 1 reads "128 x 128", and 0.8 reads "102 x 102" for 102.4.
std::string smartSliderTitle(double value) {
  char text[96];
  std::snprintf(text, sizeof text, "%.0f x %.0f", value * 128, value * 128);
  return text;
}

// ---- ODGradientBottomView ------------------------------------------------------------------

ODGradientBottomView::ODGradientBottomView(QWidget* parent) : QWidget(parent) {}

ODColorRef ODGradientBottomView::topColor() {
  // The default is fetched on first use and kept. Setting an empty colour later therefore brings
  // the default back at the next call.
  if (!topColor_) topColor_ = topSmartGradientColor();
  return topColor_;
}
ODColorRef ODGradientBottomView::bottomColor() {
  if (!bottomColor_) bottomColor_ = bottomSmartGradientColor();
  return bottomColor_;
}
ODColorRef ODGradientBottomView::darkSmartDividerColor() {
  // The od:: is needed: inside the class the bare name means this method, which would call itself
  // without end.
  if (!darkDivider_) darkDivider_ = od::darkSmartDividerColor();
  return darkDivider_;
}
ODColorRef ODGradientBottomView::lightSmartDividerColor() {
  if (!lightDivider_) lightDivider_ = od::lightSmartDividerColor();
  return lightDivider_;
}

void ODGradientBottomView::setTopColor(ODColorRef color) {
  if (color == topColor_) return;
  topColor_ = std::move(color);
  // The cached gradient holds both colours, so it has to go when either changes, or the old one
  // would still be painted. The divider setters skip this, as the gradient doesn't contain their
  // colours.
  gradient_.reset();
  update();
}
void ODGradientBottomView::setBottomColor(ODColorRef color) {
  if (color == bottomColor_) return;
  bottomColor_ = std::move(color);
  gradient_.reset();
  update();
}
void ODGradientBottomView::setDarkSmartDividerColor(ODColorRef color) {
  if (color == darkDivider_) return;
  darkDivider_ = std::move(color);
  update();
}
void ODGradientBottomView::setLightSmartDividerColor(ODColorRef color) {
  if (color == lightDivider_) return;
  lightDivider_ = std::move(color);
  update();
}

ODGradientRef ODGradientBottomView::backgroundGradient() {
  // Bottom colour first, then top. The result is kept until one of the two setters resets it.
  if (!gradient_) gradient_ = std::make_shared<const ODGradient>(ODGradient{bottomColor(), topColor()});
  return gradient_;
}

void ODGradientBottomView::drawBackground(QPainter& painter, const QRectF&) {
  const ODGradientRef gradient = backgroundGradient();
  if (!gradient) return;
  const QRectF bounds = rect();
  // The gradient spans the whole view and not the dirty part, so a partial repaint gets the same
  // colours as a full one.
  painter.fillRect(bounds, toQLinearGradient(*gradient, bounds, 90));
}

void ODGradientBottomView::drawBorders(QPainter& painter, const QRectF&) {
  // The two top rows: the dark line above the light one.
  painter.fillRect(QRectF(0, 0, width(), 1), toQColor(*darkSmartDividerColor()));
  painter.fillRect(QRectF(0, 1, width(), 1), toQColor(*lightSmartDividerColor()));
}

void ODGradientBottomView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The background covers the full view, so the lines have to come after it.
  drawBackground(painter, event->rect());
  drawBorders(painter, event->rect());
}

// ---- Groups --------------------------------------------------------------------------------

ODSmartResizeSubview::ODSmartResizeSubview(QWidget* parent) : QWidget(parent) {}

// Follows the current width, so a group that relies on this answer after being stretched from 100
// to 180 reports 180 as its minimum.
CGSize ODSmartResizeSubview::minSize() const { return {double(width()), double(height())}; }

// The lock covers reading and writing the pointer, not what callers then do with the action.
QAction* ODSmartResizeSubview::menuItem() const {
  std::lock_guard<std::mutex> hold(menuItemLock_);
  return menuItem_.data();
}

void ODSmartResizeSubview::setMenuItem(QAction* item) {
  std::lock_guard<std::mutex> hold(menuItemLock_);
  menuItem_ = item;
}

namespace {

// Strips colons at both ends and leaves inner ones: ":Size:" becomes "Size", "a:b" stays, and a
// text of colons alone becomes empty.
QString trimmedOfColons(QString text) {
  while (text.startsWith(u':')) text.remove(0, 1);
  while (text.endsWith(u':')) text.chop(1);
  return text;
}

}  // namespace

// A supplied item is returned as it is, without being given to owner. Otherwise one item is built
// from all the child widgets in turn, so several can add to it: a label "Size:" followed by a
// slider gives an item "Size" with the slider's steps as its submenu. A later label, field or
// button overwrites the text of an earlier one.
QAction* ODSmartResizeSubview::asMenuItem(QObject* owner) {
  if (QAction* supplied = menuItem()) return supplied;
  auto* item = new QAction(QString(), owner);
  for (QObject* child : children()) {
    if (auto* label = qobject_cast<QLabel*>(child)) {
      item->setText(trimmedOfColons(label->text()));
    } else if (auto* field = qobject_cast<QLineEdit*>(child)) {
      item->setText(trimmedOfColons(field->text()));
    } else if (auto* popUp = qobject_cast<QComboBox*>(child)) {
      // The pop-up's items as a submenu; choosing one chooses it in the pop-up.
      auto* submenu = new QMenu(popUp->accessibleName());
      // The submenu has no parent and QAction::setMenu doesn't take ownership, so it is tied to
      // the item's end here; otherwise it would leak.
      QObject::connect(item, &QObject::destroyed, submenu, &QObject::deleteLater);
      for (int i = 0; i < popUp->count(); ++i) {
        QAction* entry = submenu->addAction(popUp->itemText(i));
        entry->setCheckable(true);
        entry->setChecked(i == popUp->currentIndex());
        // With the pop-up as context, the connection ends when the pop-up is destroyed, and the
        // lambda can't run on a dead pointer.
        QObject::connect(entry, &QAction::triggered, popUp, [popUp, i] { popUp->setCurrentIndex(i); });
      }
      item->setMenu(submenu);
      // A text set by an earlier child wins over the pop-up's own name.
      if (item->text().isEmpty()) item->setText(submenu->title());
    } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
      QString title = button->text();
      if (button->isCheckable()) {
        // With an alternate title the text tells the state and no mark is shown: the alternate
        // when off, the normal one when on. Without it the item gets a check mark. A partly
        // checked box comes first in either case; since QAction has no third state, it is left
        // unchecked and the "state" property says -1.
        const QString alternate = button->property("alternateTitle").toString();
        const auto* box = qobject_cast<QCheckBox*>(button);
        const bool mixed = box && box->checkState() == Qt::PartiallyChecked;
        if (mixed) {
          item->setCheckable(true);
          item->setChecked(false);
          item->setProperty("state", -1);
        } else if (!button->isChecked()) {
          if (!alternate.isEmpty()) {
            title = alternate;
          } else {
            item->setCheckable(true);
            item->setChecked(false);
            item->setProperty("state", 0);
          }
        } else if (alternate.isEmpty()) {
          item->setCheckable(true);
          item->setChecked(true);
          item->setProperty("state", 1);
        }
      }
      item->setText(title);
      // Goes through click(), so the button toggles and sends its signals as if it had been
      // pressed.
      QObject::connect(item, &QAction::triggered, button, [button] { button->click(); });
    } else if (auto* slider = qobject_cast<ODSizeSlider*>(child)) {
      auto* submenu = new QMenu(slider->title());
      QObject::connect(item, &QObject::destroyed, submenu, &QObject::deleteLater);
      for (int tag = 0; tag < kODSmartSliderItemCount; ++tag) {
        const double v = smartSliderValue(tag, slider->minValue(), slider->maxValue());
        QAction* entry = submenu->addAction(QString::fromStdString(smartSliderTitle(v)));
        // setSliderValue reads this tag back and works out the value again, so the rounded title
        // is never parsed.
        entry->setData(tag);
        QObject::connect(entry, &QAction::triggered, this, [this, entry] { setSliderValue(entry); });
      }
      item->setMenu(submenu);
    }
  }
  return item;
}

// Applies the tag to all slider children, each within its own range, so one tag can mean different
// values. An action without data reads as tag 0, the minimum.
void ODSmartResizeSubview::setSliderValue(QAction* sender) {
  if (!sender) return;
  const long tag = sender->data().toLongLong();
  for (QObject* child : children()) {
    auto* slider = qobject_cast<ODSizeSlider*>(child);
    if (!slider) continue;
    const double v = smartSliderValue(tag, slider->minValue(), slider->maxValue());
    // A binding takes precedence: it is handed the value, and the slider itself isn't moved here.
    if (slider->valueBinding) {
      slider->valueBinding(v);
    } else {
      slider->setDoubleValue(v);
    }
  }
}

// The initial size is stored apart from the widget's own, so stretching the group later doesn't
// change it.
ODSmartResizeStretchSubview::ODSmartResizeStretchSubview(QSize initialSize, QWidget* parent)
    : ODSmartResizeSubview(parent), minSize_{double(initialSize.width()), double(initialSize.height())} {
  resize(initialSize);
}

ODSmartResizeEmptyView::ODSmartResizeEmptyView(QSize initialSize, QWidget* parent)
    : ODSmartResizeFixedEmptyView(parent), minSize_{double(initialSize.width()), double(initialSize.height())} {
  resize(initialSize);
}

namespace {
// The slider runs over whole steps of a thousandth.
constexpr double kSizeSliderSteps = 1000;
}  // namespace

ODSizeSlider::ODSizeSlider(double minValue, double maxValue, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), min_(minValue), max_(maxValue) {
  // QSlider works in whole numbers, so a range of 0.5 to 4 becomes 500 to 4000.
  setRange(int(std::lround(minValue * kSizeSliderSteps)), int(std::lround(maxValue * kSizeSliderSteps)));
}

double ODSizeSlider::doubleValue() const { return value() / kSizeSliderSteps; }

// Rounds to the nearest step, as a product that falls just short of a whole number would lose a
// step if cut off. QSlider holds values outside the range at its ends.
void ODSizeSlider::setDoubleValue(double value) { setValue(int(std::lround(value * kSizeSliderSteps))); }

// ---- ODSmartResizeView ---------------------------------------------------------------------

ODSmartResizeView::ODSmartResizeView(QWidget* parent) : ODGradientBottomView(parent) {}

// Hidden groups are included. They keep the geometry from the last layout, so they hold their
// place in the order and can return to it.
std::vector<ODSmartResizeSubview*> ODSmartResizeView::sortedSubviews() const {
  std::vector<ODSmartResizeSubview*> groups;
  std::vector<double> lefts;
  for (QObject* child : children()) {
    if (auto* group = qobject_cast<ODSmartResizeSubview*>(child)) {
      groups.push_back(group);
      lefts.push_back(group->geometry().x());
    }
  }
  std::vector<ODSmartResizeSubview*> sorted;
  for (std::size_t i : smartSortedOrder(lefts)) sorted.push_back(groups[i]);
  return sorted;
}

bool ODSmartResizeView::hasHiddenViews() const {
  // isHidden() is true only for a group hidden itself. Testing isVisible() would count all groups
  // as missing while the bar's window isn't shown yet.
  for (QObject* child : children())
    if (auto* group = qobject_cast<ODSmartResizeSubview*>(child); group && group->isHidden()) return true;
  return false;
}

std::unique_ptr<QMenu> ODSmartResizeView::menu() {
  auto menu = std::make_unique<QMenu>();
  for (ODSmartResizeSubview* group : sortedSubviews()) {
    if (group->isHidden() && group->hasMenu()) {
      // Items built here belong to the menu and are deleted with it; an item supplied to the group
      // keeps its own owner.
      if (QAction* item = group->asMenuItem(menu.get())) menu->addAction(item);
    }
  }
  return menu;
}

void ODSmartResizeView::resizeSubviews() {
  const std::vector<ODSmartResizeSubview*> groups = sortedSubviews();
  std::vector<ODSmartGroupLayout> layout;
  for (ODSmartResizeSubview* g : groups) {
    // QRect::bottom() is the last row inside the rectangle, hence the further 1 taken off for y.
    // In a bar 24 high, a group at row 2 and 20 high has its bottom at 21, and 24 - 21 - 1 = 2.
    ODSmartGroupLayout l;
    l.left = g->geometry().x();
    // The groups keep their own distance from the bar's bottom edge.
    l.y = height() - g->geometry().bottom() - 1;
    l.minSize = g->minSize();
    l.fixedSize = g->isFixedSize();
    l.currentSize = {double(g->width()), double(g->height())};
    layout.push_back(l);
  }
  // The results are written into layout itself, whose entries stand in the same order as groups,
  // so the loop below can match them by index.
  smartResizeLayout(layout, width());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    groups[i]->setGeometry(kitQtRect(layout[i].frame, height()).toRect());
    // Also shows a group again once the bar has grown wide enough for it.
    groups[i]->setVisible(!layout[i].hidden);
  }
  update();
}

const ODKitImage& ODSmartResizeView::image() const { return kitImageNamed("SmartResizeArrow_bw"); }

// Drawing and the mouse press both use this rectangle, so the arrow responds where it is painted.
QRectF ODSmartResizeView::imageRect() const {
  const ODKitImage& arrow = image();
  const CGRect r = smartArrowRect({double(width()), double(height())},
                                  {arrow.size.width(), arrow.size.height()}, rightOffset());
  return kitQtRect(r, height());
}

void ODSmartResizeView::setFlatAppearance(bool flat) {
  flat_ = flat;
  update();
}

void ODSmartResizeView::setBackgroundColorFlatAppearance(ODColorRef color) {
  flatColor_ = std::move(color);
  update();
}

void ODSmartResizeView::drawBackground(QPainter& painter, const QRectF& dirty) {
  if (!flat_) return ODGradientBottomView::drawBackground(painter, dirty);
  // Without a flat colour nothing is filled, and what lies behind the bar stays visible.
  if (flatColor_) painter.fillRect(rect(), toQColor(*flatColor_));
}

void ODSmartResizeView::drawBorders(QPainter& painter, const QRectF& dirty) {
  if (!flat_) return ODGradientBottomView::drawBorders(painter, dirty);
  // The flat look keeps the dark line alone, without the light one below it.
  painter.fillRect(QRectF(0, 0, width(), 1), toQColor(*darkSmartDividerColor()));
}

void ODSmartResizeView::drawButtons(QPainter& painter, const QRectF&) {
  if (!hasHiddenViews()) return;
  const ODKitImage& arrow = image();
  drawKitImage(painter, arrow, imageRect(), QRectF(QPointF(0, 0), arrow.size));
}

void ODSmartResizeView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  drawBackground(painter, event->rect());
  drawBorders(painter, event->rect());
  // Comes last, since the background would otherwise paint over the arrow.
  drawButtons(painter, event->rect());
}

void ODSmartResizeView::resizeEvent(QResizeEvent*) { resizeSubviews(); }

void ODSmartResizeView::mousePressEvent(QMouseEvent* event) {
  if (!imageRect().contains(event->position())) return;
  // popup() returns at once, so the menu has to outlive this handler and is kept in a member. It
  // is built anew for each press and so matches the groups hidden at that moment.
  shownMenu_ = menu();
  shownMenu_->popup(event->globalPosition().toPoint());
}

ODGradientRef ODHeaderView::backgroundGradient() {
  // Decided at each call with nothing kept, so a change of appearance shows at the next paint.
  return kitFlatAppearance() ? grayGradientFlatAppearance() : grayGradient();
}

void ODHeaderView::drawBorders(QPainter& painter, const QRectF&) {
  // The line lies on the last row, row 23 of a view 24 high, where the bar has its lines at the
  // top.
  painter.fillRect(QRectF(0, height() - 1, width(), 1), toQColor(*dividerColor()));
}

}  // namespace od
