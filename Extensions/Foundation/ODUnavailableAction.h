#pragma once

#include <QString>

#include "Platform/Foundation/AwaitedState.h"

class QAction;
class QMenu;
class QStandardItem;
class QWidget;

namespace od {

/// Marks a shown command that cannot run on this system: disabled for good (menu
/// validation leaves an item with the "notAvailable" property disabled), its reason in
/// the tooltip and the status line.
void markUnavailable(QAction* item, const QString& why);

/// An item that says why a command cannot be offered here: shown, never enabled. The
/// menu shows its items' tooltips, so the reason is seen where the item is.
QAction* addUnavailableAction(QMenu* menu, const QString& title, const QString& action, const QString& why);

/// Why the command of an action name cannot run on this system; empty when it can.
QString unavailableReason(const QString& action);

/// Marks the item unavailable when its action (its data) is one that cannot run on this
/// system; answers whether it did.
bool markIfUnavailable(QAction* item);

/// Whether an item was marked unavailable.
bool isMarkedUnavailable(const QAction* item);

/// Enables an item that a state governs, or disables it saying in its tooltip, status
/// line and description which state would enable it (why); enabled again, the reason
/// goes. An item marked unavailable stays as it is.
void validateWithReason(QAction* item, bool enabled, const QString& why);

/// validateWithReason for a control inside a menu (a star of a rating row): disabled, its
/// description says why and its tooltip adds the reason to its own; enabled, both go.
void validateWithReason(QWidget* control, bool enabled, const QString& why);

/// validateWithReason for an entry of a pop-up's list: disabled, its tooltip and
/// description say why; enabled, both go.
void validateWithReason(QStandardItem* entry, bool enabled, const QString& why);

/// The reason an item waiting for the state shows.
QString awaitedStateReason(ODAwaitedState state);
/// validateWithReason with the awaited state's reason.
void validateAwaiting(QAction* item, bool enabled, ODAwaitedState state);

}  // namespace od
