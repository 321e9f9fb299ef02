/*
 * Builds toolbar controls out of Qt tool buttons and gives each toolbar item a menu entry that
 * does the same work as its control. A segment's click and its menu entry meet in performClick,
 * which checks the enabled state, records the selection and then runs the action. The popup button
 * tells a short click on its image from a hold or a press on its arrow. An item builds its menu
 * form from the view as it stands at that moment, so segments and button menus have to be in place
 * first.
 */
#include "Browser/Views/ODToolbarControls.h"

#include <algorithm>

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

ODToolbarSegmentedControl::ODToolbarSegmentedControl(Tracking tracking, QWidget* parent) : QWidget(parent), tracking_(tracking) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

// The button, tag and tooltip lists grow together, so one index serves all three. The click
// handler captures that index, which ties a segment to its position for good.
void ODToolbarSegmentedControl::addSegment(const QString& text, const QString& toolTip, int tag) {
  auto* button = new QToolButton(this);
  button->setText(text);
  button->setToolTip(toolTip);
  button->setAccessibleName(toolTip);
  button->setCheckable(tracking_ == Tracking::selectOne);
  const int segment = int(buttons_.size());
  connect(button, &QToolButton::clicked, this, [this, segment] { performClick(segment); });
  buttons_.push_back(button);
  tags_.push_back(tag);
  toolTips_.push_back(toolTip);
  static_cast<QHBoxLayout*>(layout())->addWidget(button);
}

int ODToolbarSegmentedControl::tagForSegment(int segment) const {
  return segment >= 0 && segment < segmentCount() ? tags_[std::size_t(segment)] : -1;
}

QString ODToolbarSegmentedControl::toolTipForSegment(int segment) const {
  // The segment's own tooltip, without the reason a disabled segment adds to it.
  return segment >= 0 && segment < segmentCount() ? toolTips_[std::size_t(segment)] : QString();
}

QToolButton* ODToolbarSegmentedControl::buttonForSegment(int segment) const {
  return segment >= 0 && segment < segmentCount() ? buttons_[std::size_t(segment)] : nullptr;
}

// The first match wins, so tags must differ within a control: with tags 5, 7, 7 the last segment
// is never found.
int ODToolbarSegmentedControl::segmentForTag(int tag) const {
  for (std::size_t i = 0; i < tags_.size(); ++i)
    if (tags_[i] == tag) return int(i);
  return -1;
}

void ODToolbarSegmentedControl::setEnabled(bool enabled, int segment, const QString& why) {
  if (QToolButton* button = buttonForSegment(segment)) validateWithReason(button, enabled, why);
}

// Qt disables the children of a disabled widget, so this is also false while the whole control is
// off.
bool ODToolbarSegmentedControl::isEnabledForSegment(int segment) const {
  const QToolButton* button = buttonForSegment(segment);
  return button && button->isEnabled();
}

int ODToolbarSegmentedControl::selectedTag() const { return tagForSegment(selected_); }

// An unknown tag leaves nothing selected. setChecked does not emit clicked, so selecting from code
// does not run the action.
void ODToolbarSegmentedControl::setSelectedTag(int tag) {
  selected_ = segmentForTag(tag);
  if (tracking_ == Tracking::selectOne)
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setChecked(int(i) == selected_);
}

void ODToolbarSegmentedControl::performClick(int segment) {
  if (!isEnabledForSegment(segment)) return;
  selected_ = segment;
  // Qt has already toggled a checkable button when clicked arrives, so clicking the selected
  // segment would uncheck it; this checks it again.
  if (tracking_ == Tracking::selectOne) setSelectedTag(tagForSegment(segment));
  if (action_) action_(*this);
}

ODImageToolbarItemPopupCell::ODImageToolbarItemPopupCell(QWidget* parent) : QToolButton(parent) {
  setPopupMode(QToolButton::InstantPopup);
  // Single shot, so that an active timer at release means the hold time has not run out.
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
  // Cleared first because showMenu returns only once the menu has closed.
  setDown(false);
  if (menu()) showMenu();
}

void ODImageToolbarItemPopupCell::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) {
    QToolButton::mousePressEvent(event);
    return;
  }
  event->accept();
  // The arrow is the strip at the right edge: if it were 10 wide in a 40 wide button, x = 30 would
  // open the menu and x = 29 would start the hold.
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
  // Read before the timer is stopped, since stopping it makes every release look like a finished
  // hold.
  const bool click = pressedOnImage_ && hold_.isActive();
  hold_.stop();
  pressedOnImage_ = false;
  setDown(false);
  if (click && rect().contains(event->position().toPoint()) && imageClickAction_) imageClickAction_(*this);
}

ODToolbarItem::ODToolbarItem(QWidget* view, QIcon image, QObject* parent)
    : QObject(parent), view_(view), image_(std::move(image)) {}

void ODToolbarItem::setMenuFormRepresentation(QAction* proposed) {
  // Only a form made here is deleted; the caller's action is left alone. The test needs the old
  // proposed_, so it comes before the new one is stored.
  if (menuForm_ && menuForm_ != proposed_) delete menuForm_;
  menuForm_ = nullptr;
  segmentEntries_.clear();
  proposed_ = proposed;
  if (qobject_cast<QLineEdit*>(view_)) {
    menuForm_ = proposed;
    return;
  }
  auto* form = new QAction(proposed ? proposed->text() : QString(), this);
  if (!image_.isNull()) form->setIcon(QIcon(image_.pixmap(16, 16)));
  if (auto* segmented = qobject_cast<ODToolbarSegmentedControl*>(view_)) {
    // The menu has no parent and QAction::setMenu takes no ownership, so it is deleted with the
    // item or the form, whichever goes first.
    auto* entries = new QMenu();
    connect(this, &QObject::destroyed, entries, &QObject::deleteLater);
    connect(form, &QObject::destroyed, entries, &QObject::deleteLater);
    for (int i = 0; i < segmented->segmentCount(); ++i) {
      QAction* entry = entries->addAction(segmented->toolTipForSegment(i));
      entry->setData(segmented->tagForSegment(i));
      connect(entry, &QAction::triggered, this, [this, entry] { dummySegmentedToolbarMenuAction(entry); });
      segmentEntries_.emplace_back(entry);
    }
    // Marks the form itself as no segment, so a segment must not use this tag.
    form->setData(kOwnEntryTag);
    form->setMenu(entries);
  } else {
    connect(form, &QAction::triggered, this, &ODToolbarItem::dummyToolbarMenuAction);
    // The button's own menu is shared, not copied.
    if (auto* button = qobject_cast<QToolButton*>(view_); button && button->menu()) form->setMenu(button->menu());
  }
  menuForm_ = form;
}

void ODToolbarItem::dummyToolbarMenuAction() {
  if (auto* button = qobject_cast<QAbstractButton*>(view_); button && button->isEnabled()) button->click();
}

void ODToolbarItem::dummySegmentedToolbarMenuAction(QAction* entry) {
  auto* segmented = qobject_cast<ODToolbarSegmentedControl*>(view_);
  if (!segmented || !entry || entry->data().toInt() == kOwnEntryTag) return;
  const int segment = segmented->segmentForTag(entry->data().toInt());
  if (segment >= 0) segmented->performClick(segment);
}

// A segment's entry needs both the control and that segment enabled; any other entry follows the
// view alone.
bool ODToolbarItem::validateMenuItem(const QAction* entry) const {
  if (!view_ || !entry) return false;
  const bool segmentEntry =
      std::find(segmentEntries_.begin(), segmentEntries_.end(), entry) != segmentEntries_.end();
  if (!segmentEntry) return view_->isEnabled();
  const auto* segmented = qobject_cast<ODToolbarSegmentedControl*>(view_);
  const int segment = segmented ? segmented->segmentForTag(entry->data().toInt()) : -1;
  return segment >= 0 && segmented->isEnabled() && segmented->isEnabledForSegment(segment);
}

// Reasons are read from the controls' current descriptions, so the controls have to be validated
// before this runs. A form that is the caller's own action is passed over.
void ODToolbarItem::validateMenuForm() {
  // Each entry says why as its control does: the control's description carries the reason
  // (a segment's, or the whole control's when it is disabled).
  const auto reason = [this](const QAction* entry) {
    const auto* segmented = qobject_cast<ODToolbarSegmentedControl*>(view_);
    if (!view_ || !entry) return QString();
    if (!view_->isEnabled() || !segmented || entry == menuForm_) return view_->accessibleDescription();
    const QToolButton* button = segmented->buttonForSegment(segmented->segmentForTag(entry->data().toInt()));
    return button ? button->accessibleDescription() : QString();
  };
  if (menuForm_ && menuForm_ != proposed_) {
    const bool enabled = validateMenuItem(menuForm_);
    validateWithReason(menuForm_.data(), enabled, enabled ? QString() : reason(menuForm_));
  }
  for (const QPointer<QAction>& entry : segmentEntries_)
    if (entry) {
      const bool enabled = validateMenuItem(entry);
      validateWithReason(entry.data(), enabled, enabled ? QString() : reason(entry));
    }
}

}  // namespace od
