// The browser toolbar's own controls: a segmented control (one button per segment, each
// with its tag, tool tip and enabled state, either one segment selected at a time or
// momentary segments); a pop-up button whose picture repeats the last choice: a short
// click on it sends the picture's action, holding it or pressing the arrow at its right
// end opens the pop-up menu; and the toolbar item, whose menu form stands for it in the
// toolbar's overflow menu.
#pragma once

#include <QAction>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <vector>

namespace od {

class ODToolbarSegmentedControl : public QWidget {
  Q_OBJECT

 public:
  enum class Tracking { selectOne, momentary };
  explicit ODToolbarSegmentedControl(Tracking tracking, QWidget* parent = nullptr);

  /// Adds a segment at the end: its text, tool tip (also its accessible name) and tag.
  void addSegment(const QString& text, const QString& toolTip, int tag);
  int segmentCount() const { return int(buttons_.size()); }
  int tagForSegment(int segment) const;
  QString toolTipForSegment(int segment) const;
  /// The segment that has the tag; -1 for none.
  int segmentForTag(int tag) const;
  using QWidget::setEnabled;
  /// Enables the segment, or disables it saying why in its tooltip and description (which
  /// state enables it); its overflow entry says the same.
  void setEnabled(bool enabled, int segment, const QString& why = QString());
  bool isEnabledForSegment(int segment) const;
  /// The selected segment's tag; -1 when none is selected.
  int selectedTag() const;
  /// Selects the segment with that tag (none for a tag no segment has), without action.
  void setSelectedTag(int tag);
  int selectedSegment() const { return selected_; }
  /// Selects the segment and runs the action, as a click on an enabled segment does.
  void performClick(int segment);
  /// What a click on a segment runs (the control's selected segment is the clicked one).
  void setAction(std::function<void(ODToolbarSegmentedControl&)> action) { action_ = std::move(action); }
  QToolButton* buttonForSegment(int segment) const;

 private:
  Tracking tracking_;
  std::vector<QToolButton*> buttons_;
  std::vector<int> tags_;
  std::vector<QString> toolTips_;
  int selected_ = -1;
  std::function<void(ODToolbarSegmentedControl&)> action_;
};

class ODImageToolbarItemPopupCell : public QToolButton {
  Q_OBJECT

 public:
  /// The width of the arrow at the right end that opens the menu at once.
  static constexpr int kArrowWidth = 14;
  /// How long a press on the picture waits before the menu opens.
  static constexpr int kHoldMilliseconds = 500;

  explicit ODImageToolbarItemPopupCell(QWidget* parent = nullptr);

  /// What a short click on the picture sends (with this control as sender).
  void setImageClickAction(std::function<void(ODImageToolbarItemPopupCell&)> action) {
    imageClickAction_ = std::move(action);
  }
  /// The tag of the last choice (0 in the browser's order, 1 random).
  int tag() const { return tag_; }
  void setTag(int tag);
  /// Opens the pop-up menu under the control (a no-op without one).
  void openMenu();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void(ODImageToolbarItemPopupCell&)> imageClickAction_;
  QTimer hold_;
  bool pressedOnImage_ = false;
  int tag_ = 0;
};

/// One item of a toolbar: its view and its menu form. A text field keeps the entry it is
/// given; a segmented control gets one entry per segment (titled by the segment's tool
/// tip, tagged with its tag) that selects the segment and runs the control's action;
/// another view gets an entry that clicks it, with the view's menu as submenu when it has
/// one. Entries are enabled with the item, a segment's entry with its segment.
class ODToolbarItem : public QObject {
  Q_OBJECT

 public:
  /// The tag of the item's own entry in a segmented control's menu form.
  static constexpr int kOwnEntryTag = -1;

  ODToolbarItem(QWidget* view, QIcon image, QObject* parent = nullptr);

  QWidget* view() const { return view_; }
  /// Builds the menu form from a proposed entry (its title); kept by the item.
  void setMenuFormRepresentation(QAction* proposed);
  QAction* menuFormRepresentation() const { return menuForm_; }
  /// Sends the item's own action (a click on its button).
  void dummyToolbarMenuAction();
  /// A segment's entry: selects the segment of the entry's tag and runs the control's action.
  void dummySegmentedToolbarMenuAction(QAction* entry);
  bool validateMenuItem(const QAction* entry) const;
  /// Validates the menu form's entries (as the overflow menu opens).
  void validateMenuForm();

 private:
  QPointer<QWidget> view_;
  QIcon image_;
  QPointer<QAction> menuForm_;
  QPointer<QAction> proposed_;
  std::vector<QPointer<QAction>> segmentEntries_;
};

}  // namespace od
