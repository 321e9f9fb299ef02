/*
 * Fills a tool button's popup menu from the entries of a quick-convert model and sends a triggered
 * entry back to the model by its position. The menu keeps nothing of its own: refresh() clears and
 * rebuilds it at construction, when a button is set, before the menu opens and after an entry was
 * performed.
 */
#include "Browser/Views/ODBrowserConvertPullDown.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

ODBrowserConvertPullDown::ODBrowserConvertPullDown(ODBrowserContainer& container, QObject* parent)
    : QObject(parent), model_(std::make_shared<ODBrowserQuickConvert>(container)), menu_(new QMenu) {
  menu_->setObjectName(QStringLiteral("ODDestinationAndFormatMenu"));
  // The model's batch entries are brought up to date first, because refresh() only copies what the
  // model holds at that moment.
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    model_->updateBatchesMenu();
    refresh();
  });
  refresh();
}

// The menu has no Qt parent, so it is deleted here. The button is not owned and may live on, so it
// lets go of the menu first; button_ reads null if the button is already gone.
ODBrowserConvertPullDown::~ODBrowserConvertPullDown() {
  if (button_) button_->setMenu(nullptr);
  delete menu_;
}

// The old button gives up the menu before the new one gets it. With null the menu stays filled and
// no title is shown.
void ODBrowserConvertPullDown::setButton(QToolButton* button) {
  if (button_) button_->setMenu(nullptr);
  button_ = button;
  if (button_) {
    button_->setMenu(menu_);
    button_->setPopupMode(QToolButton::InstantPopup);
  }
  refresh();
}

namespace {

// Which state enables a disabled item of the menu.
QString disabledReason(const ODBrowserQuickConvert& model, const ODConvertMenuItem& item) {
  using K = ODConvertMenuItem::Kind;
  switch (item.kind) {
    case K::formatOptions:
      return QObject::tr("The chosen format has no options: choose another format");
    case K::defineBatch:
      return QObject::tr("Batches cannot be edited in this window");
    case K::editBatch:
    case K::deleteBatch:
      return QObject::tr("Choose a batch first: No Batch is chosen");
    case K::quickConvert:
      return model.isConverting() ? QObject::tr("A conversion is running: wait until it ends")
                                  : awaitedStateReason(ODAwaitedState::browserFolder);
    default:
      return QString();
  }
}

}  // namespace

void ODBrowserConvertPullDown::refresh() {
  menu_->clear();
  const std::vector<ODConvertMenuItem>& items = model_->destinationAndFormatMenu();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ODConvertMenuItem& item = items[i];
    if (item.kind == ODConvertMenuItem::Kind::separator) {
      menu_->addSeparator();
      continue;
    }
    // A heading is a section of the menu, not an item.
    if (item.kind == ODConvertMenuItem::Kind::title) {
      menu_->addSection(QString::fromStdString(item.title));
      continue;
    }
    // Qt menus have no indentation; the check marks and separators set the parts apart.
    QAction* action = menu_->addAction(QString::fromStdString(item.title));
    action->setData(item.tag);
    validateWithReason(action, model_->validateItem(item), disabledReason(*model_, item));
    if (item.kind == ODConvertMenuItem::Kind::destination || item.kind == ODConvertMenuItem::Kind::format ||
        item.kind == ODConvertMenuItem::Kind::batch || item.kind == ODConvertMenuItem::Kind::noBatch) {
      action->setCheckable(true);
      action->setChecked(item.on);
    }
    // The menu is rebuilt once the triggering action has returned.
    connect(action, &QAction::triggered, this, [this, i] {
      // The position counts headings and separators too: in a list of heading, item, separator,
      // item the last item performs 3.
      model_->perform(i);
      // refresh() clears the menu, which deletes its actions, so a direct call would destroy the
      // action whose signal is still being delivered.
      QMetaObject::invokeMethod(this, &ODBrowserConvertPullDown::refresh, Qt::QueuedConnection);
    });
  }
  if (button_) {
    const QString title = QString::fromStdString(model_->titleForConvertPullDown());
    button_->setText(title);
    button_->setToolTip(title);
  }
}

}  // namespace od
