// The browser's filter bar: a pop-up that restricts the shown items by rating, files
// versus folders, geotagging, the image verifier's findings and format, and a field whose
// text shows only the items whose names hold it, in each data source it is given.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"
#include "Browser/Views/ODBrowserFilterMenu.h"

class QLineEdit;
class QMenu;
class QToolButton;
class QWidget;

namespace od {

class ODBrowserFilterController : public QObject {
  Q_OBJECT

 public:
  explicit ODBrowserFilterController(QWidget* parent);

  QLineEdit* filterField() const { return field_; }
  QLineEdit* filterTextField() const { return field_; }
  /// The filter pop-up; it shows the rating choice.
  QToolButton* filterPopup() const { return popup_; }
  const ODBrowserFilterMenu& filterMenu() const { return *menu_; }
  /// The action of every item of the pop-up.
  void filterDidChange(std::int64_t index);
  /// Marks the current choices before the menu shows.
  void menuWillOpen();
  /// The data sources that the field filters.
  void setDataSources(std::vector<ODItemDataSource::Ptr> dataSources);
  /// The field takes the keyboard focus, its text selected.
  void makeFilterTextFieldFirstResponder();
  /// The text the data sources filter by; empty for none.
  QString effectiveFilter() const;

 private:
  void apply();

  void showChoice();

  QLineEdit* field_;
  QToolButton* popup_;
  QMenu* popupMenu_;
  std::unique_ptr<ODBrowserFilterMenu> menu_;
  std::vector<ODItemDataSource::Ptr> dataSources_;
};

}  // namespace od
