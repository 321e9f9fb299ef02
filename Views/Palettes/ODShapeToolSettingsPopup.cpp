#include "Views/Palettes/ODShapeToolSettingsPopup.h"

#include <QVBoxLayout>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od {
namespace {

ODUserDefaultsBridge* parameters() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->userDefaults() : nullptr;
}
ODUserDefaultsStore* standardStore() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->stdUserDefaults() : nullptr;
}

// A box bound to a standard user default (absent: the fallback).
void bindStandard(QCheckBox* box, const char* key, bool fallback) {
  ODUserDefaultsStore* d = standardStore();
  box->setChecked(d && !d->objectForKey(key).isNull() ? d->boolForKey(key) : fallback);
  QObject::connect(box, &QCheckBox::toggled, box, [key](bool on) {
    if (ODUserDefaultsStore* store = standardStore()) store->setBool(on, key);
  });
}

// A box bound to a flag of the parameter record.
void bindParameter(QCheckBox* box, const char* key) {
  ODUserDefaultsBridge* p = parameters();
  box->setChecked(p && p->integerForKey(key) != 0);
  QObject::connect(box, &QCheckBox::toggled, box, [key](bool on) {
    if (ODUserDefaultsBridge* prefs = parameters()) prefs->setValueForKey(PropertyValue(on), key);
  });
}

}  // namespace

ODToolSettingsChoice toolSettingsForTool(int tool) {
  switch (tool) {
    case 14: case 18: return {ODToolSettingsKind::shape, true};
    case 15: case 19: return {ODToolSettingsKind::shape, false};
    case 28: return {ODToolSettingsKind::softBrushPalette, false};
    default: return {};
  }
}

ODShapeToolSettingsPopup::ODShapeToolSettingsPopup() {
  window()->setObjectName(QStringLiteral("ODShapeToolPopupSettingsWindow"));
  window()->setWindowTitle(QObject::tr("Shape Settings"));
  QWidget* content = contentView();
  content->setStyleSheet(QStringLiteral("QCheckBox { color: white; }"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(8, 6, 8, 6);
  antialias_ = new QCheckBox(QObject::tr("Antialias"), content);
  fromCenter_ = new QCheckBox(QObject::tr("Draw from center"), content);
  clip_ = new QCheckBox(QObject::tr("Clip to visible area"), content);
  backFill_ = new QCheckBox(QObject::tr("Fill with background color, frame with foreground color"), content);
  for (QCheckBox* box : {antialias_, fromCenter_, clip_, backFill_}) column->addWidget(box);
  bindStandard(antialias_, "ODAntialias", true);
  bindStandard(fromCenter_, "ODDrawFromCenter", false);
  bindParameter(clip_, "clipToVisibleArea");
  bindParameter(backFill_, "useBackColorToFillAndForeColorToFrame");
  fitToContent();
}

void ODShapeToolSettingsPopup::setEnableFillAttributes(bool enable) {
  enableFillAttributes_ = enable;
  backFill_->setEnabled(enable);
}

}  // namespace od
