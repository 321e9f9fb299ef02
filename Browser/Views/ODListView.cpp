#include "Browser/Views/ODListView.h"

#include <algorithm>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"

namespace od {

ODListView::ODListView(std::string name, ODColorRef (*background)(), QStackedWidget* stack)
    : ODIconView(std::move(name), background, stack) {
  // The list shows everything a row can hold, whatever the thumbnail preferences say.
  listCell_.setShowTitle(true);
  listCell_.setShowTags(true);
  listCell_.setTextSize(ODUserDefaults::integerForKey("ODBrowserTextSizes", 2));
  validateFrameSize();
}

QSizeF ODListView::getIconSize() {
  const QRectF image = listCell_.imageRectForBounds(grid().rectForItemWithIndex(0));
  return powerOfTwoIconSize(std::min(image.width(), image.height()));
}

void ODListView::setFrameSize(QSizeF proposed) {
  ODIconView::setFrameSize(proposed);
  resetBrowserCell();
  // The title's place follows the balanced columns.
  refitNameEditor();
}

void ODListView::updateTextSize() {
  listCell_.setTextSize(ODUserDefaults::integerForKey("ODBrowserTextSizes", 2));
  validateLayout();
  resetBrowserCell();
}

void ODListView::resetBrowserCell() {
  listCell_.balanceLinesInFrame(grid().rectForItemWithIndex(0));
  viewport()->update();
}

QString ODListView::shownInfoTextAtIndex(std::int64_t index) {
  if (!itemAtIndex(index)) return {};
  listCell_.setPreviewImage(previewImageAtIndex(index));
  const QString text = listCell_.shownInfoText(rectForItemWithIndex(index));
  listCell_.setPreviewImage(nullptr);
  return text;
}

QRectF ODListView::editTitleRectForItemWithIndex(std::int64_t index) {
  const QRectF r = rectForItemWithIndex(index);
  listCell_.setPreviewImage(previewImageAtIndex(index));
  const QRectF t = listCell_.titleRectForBounds(r);
  listCell_.setPreviewImage(nullptr);
  // From the title's left edge to the row's right edge, so a longer name grows to the
  // right.
  return QRectF(t.x(), t.y(), r.width() - (t.x() - r.x()), t.height()).translated(-5, 1);
}

}  // namespace od
