/*
 * Disables menu items, widgets and list entries and puts the reason where the user can read it.
 * There are two kinds of disabling: a lasting mark, kept as a property on the action, and a state
 * that callers may validate again and again. The action form of validateWithReason looks for the
 * mark first, so validating cannot enable a marked command. markIfUnavailable finds out whether to
 * mark by looking up the action name held in the item's data.
 */
#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QAction>
#include <QObject>
#include <QMenu>
#include <QStandardItem>
#include <QVariant>
#include <QWidget>

namespace od {

namespace {

// Tooltip and status tip get the same text on purpose: validateWithReason later takes their being
// equal as the sign that the tooltip is a reason it may clear. Setting them apart would leave old
// reasons standing on enabled items.
void showReason(QAction* item, const QString& why) {
  item->setToolTip(why);
  item->setStatusTip(why);
  item->setWhatsThis(why);
  // A QMenu hides its actions' tooltips by default, so the nearest menu among the item's parents
  // is told to show them.
  for (QObject* parent = item->parent(); parent; parent = parent->parent())
    if (auto* menu = qobject_cast<QMenu*>(parent)) {
      menu->setToolTipsVisible(true);
      break;
    }
}

}  // namespace

// The item must not be null here; markIfUnavailable checks that before it calls.
void markUnavailable(QAction* item, const QString& why) {
  item->setProperty("notAvailable", true);
  showReason(item, why);
  item->setEnabled(false);
}

void validateWithReason(QAction* item, bool enabled, const QString& why) {
  if (!item || isMarkedUnavailable(item)) return;
  item->setEnabled(enabled);
  // A tooltip of the item's own (a title too long for its menu) is left alone.
  if (!enabled)
    showReason(item, why);
  else if (item->toolTip() == item->statusTip() && !item->statusTip().isEmpty())
    showReason(item, QString());
}

void validateWithReason(QWidget* control, bool enabled, const QString& why) {
  if (!control) return;
  // The control's own tooltip (a colour's name) is kept the first time.
  if (!control->property("ownToolTip").isValid()) control->setProperty("ownToolTip", control->toolTip());
  const QString own = control->property("ownToolTip").toString();
  control->setEnabled(enabled);
  control->setAccessibleDescription(enabled ? QString() : why);
  // Built from the saved tooltip, not the current one, so repeated calls do not pile reasons up:
  // "Red" with the reason "No image" gives "Red: No image" every time, and "Red" again once
  // enabled.
  control->setToolTip(enabled || why.isEmpty() ? own : own.isEmpty() ? why : own + QStringLiteral(": ") + why);
}

void validateWithReason(QStandardItem* entry, bool enabled, const QString& why) {
  if (!entry) return;
  entry->setEnabled(enabled);
  entry->setToolTip(enabled ? QString() : why);
  entry->setData(enabled ? QVariant() : QVariant(why), Qt::AccessibleDescriptionRole);
}

QString awaitedStateReason(ODAwaitedState state) { return QObject::tr(awaitedStateText(state)); }

void validateAwaiting(QAction* item, bool enabled, ODAwaitedState state) {
  validateWithReason(item, enabled, enabled ? QString() : awaitedStateReason(state));
}

QAction* addUnavailableAction(QMenu* menu, const QString& title, const QString& action, const QString& why) {
  QAction* item = menu->addAction(title);
  item->setData(action);
  markUnavailable(item, why);
  return item;
}

QString unavailableReason(const QString& action) {
  // Commands whose road on other systems does not exist here. Each reason says what
  // the user can do instead.
  static const struct {
    const char* action;
    const char* why;
  } kUnavailable[] = {
      {"showInGoogleEarth:",
       "Google Earth cannot be driven on this system: use Show in Google Maps or OpenStreetMap, or export a KML file "
       "and open it in a globe program."},
      {"setCreationToModDate:",
       "File creation dates cannot be set on Linux: only the modification date can be written."},
      {"setJPEGCreationFileDateDependingOnEXIF:",
       "File creation dates cannot be set on Linux: use File Date from EXIF, which sets the modification date."},
  };
  for (const auto& u : kUnavailable)
    if (action == QLatin1String(u.action)) return QObject::tr(u.why);
  return QString();
}

bool markIfUnavailable(QAction* item) {
  if (!item) return false;
  // An item without data gives an empty name, which matches no entry, so it is left untouched.
  const QString why = unavailableReason(item->data().toString());
  if (why.isEmpty()) return false;
  markUnavailable(item, why);
  return true;
}

bool isMarkedUnavailable(const QAction* item) { return item && item->property("notAvailable").toBool(); }

}  // namespace od
