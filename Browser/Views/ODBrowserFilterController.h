// The browser's filter bar: a field whose text shows only the items whose names hold it,
// in each data source it is given. The toolbar's search field filters the same way until
// the search panel takes it over; the filter field's own text wins while it has one.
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
  /// The toolbar field's term (empty for none).
  void setSearchTerm(const QString& term);
  /// The text the data sources filter by; empty for none.
  QString effectiveFilter() const;

 private:
  void apply();

  QLineEdit* field_;
  QString searchTerm_;
  std::vector<ODItemDataSource::Ptr> dataSources_;
};

}  // namespace od
