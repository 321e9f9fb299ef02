// The floating palette that shows the location of the current image (the slide show
// sets it): a live map or the world-map preview, by "ODMapKitEnabled".
#pragma once

#include <QPointer>
#include <memory>

#include "Metadata/Maps/ODMapViews.h"
#include "Views/Palettes/ODPalette.h"

namespace od {

/// The floating palette of the current image's location.
class ODMapPalette : public ODPalette {
  Q_OBJECT

 public:
  static ODMapPalette* sharedInstance();
  static ODMapPalette* sharedInstanceIfExists();
  ODMapPalette();

  QWidget* mapViewContainer() const { return mapViewContainer_; }
  ODGPSOrMapViewController* mapViewController();
  std::shared_ptr<ODLocationHolder> locationHolder() { return mapViewController()->locationHolder(); }
  void setLocationHolder(const std::shared_ptr<ODLocationHolder>& holder) {
    mapViewController()->setLocationHolder(holder);
  }

 private:
  QPointer<QWidget> mapViewContainer_;
  QPointer<ODGPSOrMapViewController> mapViewController_;
};

}  // namespace od
