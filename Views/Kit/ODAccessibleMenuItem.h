// The accessibility interface of the items of the application's menus, menu bars and
// context menus.
#pragma once

class QAccessibleInterface;
class QAction;
class QObject;
class QString;

namespace od {

/// Qt's own interface for a menu item answers its name and shortcut only: a disabled
/// item's reason, which the menu shows as the item's tooltip, never reaches an assistive
/// tool. This interface answers as Qt's does (role, states, name, shortcut, actions,
/// place, submenu) and gives the tooltip set on the item as its description and its
/// "What's This?" text as its help. Installed before the application object, so that it
/// comes first.
void installAccessibleMenuItemFactory();

/// The factory itself (tests call it with the object's class name): an interface for an
/// action shown in a menu or a menu bar, none for any other object.
QAccessibleInterface* accessibleMenuItemFactory(const QString& className, QObject* object);

/// The tooltip set on the item; empty when none was (Qt then answers the item's title
/// as its tooltip, which says nothing more).
QString explicitToolTip(const QAction* action);

}  // namespace od
