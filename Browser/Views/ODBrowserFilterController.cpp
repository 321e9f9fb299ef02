#include "Browser/Views/ODBrowserFilterController.h"

#include <QLineEdit>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

ODBrowserFilterController::ODBrowserFilterController(QWidget* parent)
    : QObject(parent), field_(new QLineEdit(parent)) {
  const QString name = QString::fromStdString(getLocalizedString("Filter"));
  field_->setObjectName(QStringLiteral("ODBrowserFilterField"));
  field_->setPlaceholderText(name);
  field_->setAccessibleName(name);
  field_->setClearButtonEnabled(true);
  connect(field_, &QLineEdit::textChanged, this, [this] { apply(); });
}

void ODBrowserFilterController::setDataSources(std::vector<ODItemDataSource::Ptr> dataSources) {
  dataSources_ = std::move(dataSources);
  apply();
}

void ODBrowserFilterController::makeFilterTextFieldFirstResponder() {
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
}

QString ODBrowserFilterController::effectiveFilter() const { return field_->text(); }

void ODBrowserFilterController::apply() {
  const QString text = effectiveFilter();
  const std::optional<std::string> filter =
      text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
  for (const ODItemDataSource::Ptr& source : dataSources_)
    if (source && source->filterString() != filter) source->setFilterString(filter);
}

}  // namespace od
