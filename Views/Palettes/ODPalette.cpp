#include "Views/Palettes/ODPalette.h"

#include <QHideEvent>
#include <QMoveEvent>
#include <QShowEvent>
#include <QResizeEvent>
#include <cstdio>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

ODPalette::ODPalette(std::string autosaveFrameName, QWidget* parent)
    : ODNotBecomeKeyPanel(parent), autosaveName_(std::move(autosaveFrameName)) {
  const auto stored = UserDefaults::standardUserDefaults().stringForKey(autosaveName_ + "Frame");
  double x = 0, y = 0, w = 0, h = 0;
  if (stored && std::sscanf(stored->c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h) == 4 && w > 0 && h > 0 && w < 1e5 &&
      h < 1e5) {
    restoring_ = true;
    setWindowFrame(CGRectMake(x, y, w, h));
    restoring_ = false;
  }
  terminateToken_ = ODNotificationCenter::defaultCenter().addObserver(
      "ODBridgeWillTerminate", [this](const std::string&, ODNotificationCenter::Sender) { prepareToTerminate(); });
}

ODPalette::~ODPalette() { ODNotificationCenter::defaultCenter().removeObserver(terminateToken_); }

bool ODPalette::isPaletteVisibleByDefault(bool defaultValue) const {
  const PropertyValue v = UserDefaults::standardUserDefaults().objectForKey(autosaveName_ + "Visible");
  return v.isNull() ? defaultValue : UserDefaults::standardUserDefaults().boolForKey(autosaveName_ + "Visible");
}

bool ODPalette::hasStoredFrame() const {
  return UserDefaults::standardUserDefaults().stringForKey(autosaveName_ + "Frame").has_value();
}

void ODPalette::showPalette() {
  show();
  UserDefaults::standardUserDefaults().setBool(true, autosaveName_ + "Visible");
}

void ODPalette::hidePalette() {
  hide();
  UserDefaults::standardUserDefaults().setBool(false, autosaveName_ + "Visible");
}

void ODPalette::saveFrame() {
  if (restoring_ || !isVisible()) return;
  const CGRect f = windowFrame();
  char text[128];
  std::snprintf(text, sizeof text, "%g %g %g %g", f.origin.x, f.origin.y, f.size.width, f.size.height);
  UserDefaults::standardUserDefaults().setObject(PropertyValue(std::string(text)), autosaveName_ + "Frame");
}

void ODPalette::showEvent(QShowEvent* event) {
  ODNotBecomeKeyPanel::showEvent(event);
  ODNotificationCenter::defaultCenter().postNotificationName(kVisibilityDidChangeNotification, this);
}

void ODPalette::hideEvent(QHideEvent* event) {
  ODNotBecomeKeyPanel::hideEvent(event);
  ODNotificationCenter::defaultCenter().postNotificationName(kVisibilityDidChangeNotification, this);
}

void ODPalette::moveEvent(QMoveEvent* event) {
  ODNotBecomeKeyPanel::moveEvent(event);
  saveFrame();
}

void ODPalette::resizeEvent(QResizeEvent* event) {
  ODNotBecomeKeyPanel::resizeEvent(event);
  saveFrame();
}

}  // namespace od
