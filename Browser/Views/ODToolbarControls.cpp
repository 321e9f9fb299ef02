#include "Browser/Views/ODToolbarControls.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>

namespace od {

ODSegmentedControl::ODSegmentedControl(Tracking tracking, QWidget* parent) : QWidget(parent), tracking_(tracking) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void ODSegmentedControl::addSegment(const QString& text, const QString& toolTip, int tag) {
  auto* button = new QToolButton(this);
  button->setText(text);
  button->setToolTip(toolTip);
  button->setAccessibleName(toolTip);
  button->setCheckable(tracking_ == Tracking::selectOne);
  const int segment = int(buttons_.size());
  connect(button, &QToolButton::clicked, this, [this, segment] { performClick(segment); });
  buttons_.push_back(button);
  tags_.push_back(tag);
  static_cast<QHBoxLayout*>(layout())->addWidget(button);
}

int ODSegmentedControl::tagForSegment(int segment) const {
  return segment >= 0 && segment < segmentCount() ? tags_[std::size_t(segment)] : -1;
}

QString ODSegmentedControl::toolTipForSegment(int segment) const {
  return segment >= 0 && segment < segmentCount() ? buttons_[std::size_t(segment)]->toolTip() : QString();
}

QToolButton* ODSegmentedControl::buttonForSegment(int segment) const {
  return segment >= 0 && segment < segmentCount() ? buttons_[std::size_t(segment)] : nullptr;
}

int ODSegmentedControl::segmentForTag(int tag) const {
  for (std::size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i] == tag) return int(i);
  return -1;
}

void ODSegmentedControl::setEnabled(bool enabled, int segment) {
  if (QToolButton* button = buttonForSegment(segment)) button->setEnabled(enabled);
}

bool ODSegmentedControl::isEnabledForSegment(int segment) const {
  const QToolButton* button = buttonForSegment(segment);
  return button && button->isEnabled();
}

int ODSegmentedControl::selectedTag() const { return tagForSegment(selected_); }

void ODSegmentedControl::setSelectedTag(int tag) {
  selected_ = segmentForTag(tag);
  if (tracking_ == Tracking::selectOne)
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(int(i) == selected_);
}

void ODSegmentedControl::performClick(int segment) {
  if (!isEnabledForSegment(segment)) return;
  selected_ = segment;
  if (tracking_ == Tracking::selectOne) setSelectedTag(tagForSegment(segment));
  if (action_) action_(*this);
}

ODImageToolbarItemPopupCell::ODImageToolbarItemPopupCell(QWidget* parent) : QToolButton(parent) {
  setPopupMode(QToolButton::InstantPopup);
  hold_.setSingleShot(true);
  hold_.setInterval(kHoldMilliseconds);
  // Held long enough, the press becomes the menu's.
  connect(&hold_, &QTimer::timeout, this, [this] {
    pressedOnImage_ = false;
    openMenu();
  });
}

void ODImageToolbarItemPopupCell::setTag(int tag) {
  tag_ = tag;
  setProperty("tag", tag);
}

void ODImageToolbarItemPopupCell::openMenu() {
  setDown(false);
  if (menu()) showMenu();
}

void ODImageToolbarItemPopupCell::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) {
    QToolButton::mousePressEvent(event);
    return;
  }
  event->accept();
  if (event->position().x() >= width() - kArrowWidth) {
    openMenu();
    return;
  }
  pressedOnImage_ = true;
  setDown(true);
  hold_.start();
}

void ODImageToolbarItemPopupCell::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QToolButton::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  const bool click = pressedOnImage_ && hold_.isActive();
  hold_.stop();
  pressedOnImage_ = false;
  setDown(false);
  if (click && rect().contains(event->position().toPoint()) && imageClickAction_) imageClickAction_(*this);
}

}  // namespace od
