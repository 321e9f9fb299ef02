/*
 * Builds the filter field and the pop-up button, and passes what the user does in them to the data
 * sources. Pop-up choices go through the ODBrowserFilterMenu, which holds the items and their
 * marks; the widgets only mirror it. The field's text goes to the sources directly, on every edit
 * and whenever the list of sources is replaced.
 */
#include "Browser/Views/ODBrowserFilterController.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "Backend/Formats/Save/ODLoadTypesCollection.h"
#include "Backend/Utils/StringLists/Localization.h"

namespace od {

// The menu's parent is the button, so popup_ has to be initialised before popupMenu_; the member
// order in the class ensures this.
ODBrowserFilterController::ODBrowserFilterController(QWidget* parent)
    : QObject(parent),
      field_(new QLineEdit(parent)),
      popup_(new QToolButton(parent)),
      popupMenu_(new QMenu(popup_)),
      menu_(std::make_unique<ODBrowserFilterMenu>(ODLoadTypesCollection::sharedCollection())) {
  const QString name = QString::fromStdString(getLocalizedString("Filter"));
  field_->setObjectName(QStringLiteral("ODBrowserFilterField"));
  field_->setPlaceholderText(name);
  field_->setAccessibleName(name);
  field_->setClearButtonEnabled(true);
  connect(field_, &QLineEdit::textChanged, this, [this] { apply(); });

  popup_->setObjectName(QStringLiteral("ODBrowserFilterPopup"));
  // Read aloud by what it shows (the rating choice), described as the filter's menu.
  popup_->setAccessibleDescription(QString::fromStdString(getLocalizedString("Filter Menu")));
  popup_->setPopupMode(QToolButton::InstantPopup);
  popup_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  popup_->setMenu(popupMenu_);
  for (const ODFilterMenuItem& item : menu_->items()) {
    if (item.separator) {
      popupMenu_->addSeparator();
      continue;
    }
    QAction* action = popupMenu_->addAction(QString::fromStdString(item.title));
    action->setCheckable(true);
    // The item's index travels with the action, so menuWillOpen can find the matching item again.
    action->setData(QVariant::fromValue(qint64(item.index)));
    const std::int64_t index = item.index;
    // The signal is triggered rather than toggled: setChecked in menuWillOpen emits toggled, which
    // would send the filters again each time the menu opens.
    connect(action, &QAction::triggered, this, [this, index] { filterDidChange(index); });
  }
  connect(popupMenu_, &QMenu::aboutToShow, this, [this] { menuWillOpen(); });
  showChoice();
}

void ODBrowserFilterController::filterDidChange(std::int64_t index) {
  menu_->filterDidChange(index, dataSources_);
  showChoice();
}

void ODBrowserFilterController::menuWillOpen() {
  // The marks are brought up to date first and then copied to the actions. This also undoes the
  // tick that Qt flips by itself when a checkable action is clicked.
  menu_->menuWillOpen(dataSources_);
  const std::vector<ODFilterMenuItem>& items = menu_->items();
  for (QAction* action : popupMenu_->actions()) {
    // Separators carry no data, and their missing value would read as index 0, the first rating
    // item.
    if (action->isSeparator()) continue;
    const auto index = std::size_t(action->data().toLongLong());
    if (index < items.size()) action->setChecked(items[index].marked);
  }
}

void ODBrowserFilterController::showChoice() {
  const std::vector<ODFilterMenuItem>& items = menu_->items();
  const auto shown = std::size_t(menu_->shownIndex());
  if (shown < items.size()) popup_->setText(QString::fromStdString(items[shown].title));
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
  // An empty field becomes no filter at all rather than a filter of an empty string.
  const QString text = effectiveFilter();
  const std::optional<std::string> filter =
      text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
  // The same string again sends nothing (compared by value).
  for (const ODItemDataSource::Ptr& source : dataSources_)
    if (source && source->filterString() != filter) source->setFilterString(filter);
}

}  // namespace od
