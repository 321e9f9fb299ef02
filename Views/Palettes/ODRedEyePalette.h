// The red-eye tool's palette, shown while that tool is chosen: the size of the circle a
// click looks for red pupils in, the red detection level and how much the pupils are
// darkened, read from and written to the shared preferences the tool paints with.
#pragma once

#include "Views/Palettes/ODPalette.h"

class QSpinBox;

namespace od {

class ODUserDefaultsBridge;

class ODRedEyePalette final : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODRedEyePalette";
  static ODRedEyePalette* sharedInstance() { return ODPalette::sharedInstance<ODRedEyePalette>(); }
  static ODRedEyePalette* sharedInstanceIfExists() { return ODPalette::sharedInstanceIfExists<ODRedEyePalette>(); }
  static const char* windowNibName() { return kClassName; }
  /// The palette keeps no autosave name of its own: its frame is stored under "Frame".
  ODRedEyePalette();

  /// The shared preferences object the fields show.
  ODUserDefaultsBridge* userDefaults() const;
  /// The fields read the preferences again.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QSpinBox *size_ = nullptr, *detection_ = nullptr, *darken_ = nullptr;
};

}  // namespace od
