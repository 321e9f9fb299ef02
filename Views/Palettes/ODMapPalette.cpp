#include "Views/Palettes/ODMapPalette.h"

#include <QVBoxLayout>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

namespace {

QPointer<ODMapPalette>& paletteInstance() {
  static QPointer<ODMapPalette> palette;
  return palette;
}

}  // namespace

ODMapPalette* ODMapPalette::sharedInstance() {
  if (!paletteInstance()) paletteInstance() = new ODMapPalette;
  return paletteInstance();
}

ODMapPalette* ODMapPalette::sharedInstanceIfExists() { return paletteInstance(); }

ODMapPalette::ODMapPalette() : ODPalette("ODMapPalette") {
  setObjectName(QStringLiteral("ODMapPalette"));
  setWindowTitle(QString::fromStdString(getLocalizedString("Map")));
  // Without a stored frame it opens at its own default size (a shown window never
  // sized would shrink to its contents' hint, which is empty for the map).
  if (!testAttribute(Qt::WA_Resized)) resize(320, 240);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  mapViewContainer_ = new QWidget(this);
  mapViewContainer_->setObjectName(QStringLiteral("mapViewContainer"));
  column->addWidget(mapViewContainer_);
  auto* inner = new QVBoxLayout(mapViewContainer_);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->addWidget(mapViewController());
}

ODGPSOrMapViewController* ODMapPalette::mapViewController() {
  if (!mapViewController_) mapViewController_ = new ODGPSOrMapViewController(mapViewContainer_);
  return mapViewController_;
}

}  // namespace od
