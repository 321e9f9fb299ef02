// The accessibility interface of the application's plain scroll areas (the picture's
// scroll view, the panels' and dialogs' scroll areas).
#pragma once

#include <QWidgetList>

class QAbstractScrollArea;
class QAccessibleInterface;
class QObject;
class QString;

namespace od {

/// Qt's own interface for a scroll area lists the viewport and the scroll bars shown at
/// the moment it is asked, but answers a child index without checking it against that
/// list: an assistive tool that counted the children while a scroll bar showed and asks
/// for the last one after the bar went reads past the list's end and the program
/// crashes. This interface gives the same children and refuses an index out of range.
/// Item views, text editors and the other scroll areas with an interface of their own
/// keep theirs. Installed after the application object, which installs Qt's own
/// interfaces: the factory installed last is asked first.
void installAccessibleScrollAreaFactory();

/// A scroll area of ours with an interface of its own (its own factory) carries this
/// property, true: the factory leaves it to that interface.
inline constexpr const char* kOwnAccessibleInterfaceProperty = "odOwnAccessibleInterface";

/// The children a scroll area shows assistive tools: its viewport, the containers of the
/// scroll bars shown and the corner widget shown, in this order (as Qt's own interface
/// lists them). An interface of its own that lists more (items) lists these after them.
QWidgetList accessibleScrollAreaChildren(QAbstractScrollArea* area);

/// The factory itself (tests call it with the object's class name).
QAccessibleInterface* accessibleScrollAreaFactory(const QString& className, QObject* object);

}  // namespace od
