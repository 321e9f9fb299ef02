// The browser's sort controls: the sort pop-up and the direction button over the item
// views, the list's column headers and the View menu's Sort By items. Each sets the data
// source's sort mode and direction and keeps them as the defaults a new browser starts
// with ("ODBrowserDefaultSortMode", "ODBrowserDefaultSortDirection"), so the order
// survives a relaunch; every control shows the order the data source sorts by.
#pragma once

#include <QComboBox>
#include <QObject>
#include <QWidget>

#include <memory>
#include <vector>

#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"

class QMenu;
class QToolButton;
class QPushButton;

namespace od {

/// The pop-up the data source fills in: the thirteen modes, and a fourteenth while a
/// photo-application album is shown.
class ODSortPopUpButton : public QComboBox, public ODSortPopUpControl {
  Q_OBJECT

 public:
  explicit ODSortPopUpButton(QWidget* parent = nullptr);
  long numberOfItems() const override { return count(); }
  void insertItem(const std::string& title, long index, long tag) override;
  void setItemTitle(long index, const std::string& title) override;
  void removeItemAtIndex(long index) override;
  /// Selects the item of that tag (none when no item has it) without a signal.
  void selectTag(long tag);

 protected:
  /// The browser's dark look draws its own bezel and a white title.
  void paintEvent(QPaintEvent* event) override;
};

/// The list view's header: one button per column, the sorted column marked with its
/// direction. A click sorts by the column; a second click reverses the order.
class ODListSortHeader : public QWidget {
  Q_OBJECT

 public:
  struct Column {
    const char* title;
    std::int32_t mode;
  };
  static const std::vector<Column>& columns();

  explicit ODListSortHeader(QWidget* parent = nullptr);
  void showOrder(std::int32_t mode, bool descending);
  QPushButton* buttonForMode(std::int32_t mode) const;

 signals:
  void columnClicked(std::int32_t mode);

 private:
  std::vector<QPushButton*> buttons_;
};

class ODBrowserSortControls : public QObject {
  Q_OBJECT

 public:
  /// The titles of the modes 0 to 12, in the order of the modes.
  static const std::vector<const char*>& modeTitles();

  ODBrowserSortControls(ODItemDataSource::Ptr dataSource, QWidget* parent);

  ODSortPopUpButton* popUp() const { return popUp_; }
  QToolButton* directionButton() const { return direction_; }
  ODListSortHeader* listHeader() const { return header_; }

  std::int32_t mode() const;
  bool descending() const;
  /// Sorts by the mode in the direction, keeps both as the defaults and shows them.
  void sortBy(std::int32_t mode, bool descending);
  /// A click on a list column: the column's mode ascending, or the other direction when
  /// the list already sorts by it.
  void columnClicked(std::int32_t mode);
  /// Fills a menu with the modes and the two directions, the current ones ticked (the
  /// ticks are set again each time it opens).
  void fillMenu(QMenu* menu);
  /// Shows the data source's order in the pop-up, the button and the header.
  void showOrder();

 private:
  ODItemDataSource::Ptr dataSource_;
  ODSortPopUpButton* popUp_;
  std::shared_ptr<ODSortPopUpControl> popUpHandle_;
  QToolButton* direction_;
  ODListSortHeader* header_;
};

}  // namespace od
