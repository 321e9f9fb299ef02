// The browser's filter bar: a field whose text shows only the items whose names hold it,
// in each data source it is given.
#pragma once

#include <QObject>
#include <QString>

#include <vector>

#include "Browser/FileSystemModel/DataSource/ODItemDataSource.h"

class QLineEdit;
class QWidget;

namespace od {

class ODBrowserFilterController : public QObject {
  Q_OBJECT

 public:
  explicit ODBrowserFilterController(QWidget* parent);

  QLineEdit* filterField() const { return field_; }
  /// The data sources that the field filters.
  void setDataSources(std::vector<ODItemDataSource::Ptr> dataSources);
  /// The field takes the keyboard focus, its text selected.
  void makeFilterTextFieldFirstResponder();
  /// The text the data sources filter by; empty for none.
  QString effectiveFilter() const;

 private:
  void apply();

  QLineEdit* field_;
  std::vector<ODItemDataSource::Ptr> dataSources_;
};

}  // namespace od
