/*
 * Builds four check boxes, each bound by its key to a standard default or to a parameter, and lets
 * the caller switch the fill box on and off.
 */
#include "Views/Palettes/ODShapeToolSettingsPopup.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

ODShapeToolSettingsPopup::ODShapeToolSettingsPopup()
    : ODSettingsFieldsPopup("ODShapeToolPopupSettingsWindow", QObject::tr("Shape Settings")) {
  using S = ODSettingBinding::Store;
  antialias_ = addBox(QObject::tr("Antialias"), {S::standardDefault, "ODAntialias", 1});
  fromCenter_ = addBox(QObject::tr("Draw from center"), {S::standardDefault, "ODDrawFromCenter", 0});
  clip_ = addBox(QObject::tr("Clip to visible area"), {S::parameter, "clipToVisibleArea", 0});
  backFill_ = addBox(QObject::tr("Fill with background color, frame with foreground color"),
                     {S::parameter, "useBackColorToFillAndForeColorToFrame", 0});
  // Comes after the last box, so that the size takes in all four.
  fitToContent();
}

void ODShapeToolSettingsPopup::setEnableFillAttributes(bool enable) {
  enableFillAttributes_ = enable;
  // The box is disabled with a reason, not hidden.
  validateWithReason(backFill_, enable, QObject::tr("Choose a filled shape first: only it has a fill"));
}

}  // namespace od
