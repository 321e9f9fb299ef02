// The text tool's and the white-point tool's settings pop-ups. The text pop-up edits
// whether a text erases the background under it (the image's setting) and antialiasing;
// the white-point pop-up chooses what a click with the tool makes of the picked colour:
// white (each channel stretched) or its neutral grey (each channel scaled to the average),
// kept as the image's white-point kind.
#pragma once

#include <memory>

#include "Views/Palettes/ODToolSettingsPopups.h"

namespace od {

class ODUserDefaultsBridge;

class ODTextToolSettingsPopup : public ODSettingsFieldsPopup {
 public:
  static ODTextToolSettingsPopup* textToolSettingsPopup() { return createInstance<ODTextToolSettingsPopup>(); }
  static constexpr const char* kWindowNibName = "ODTextToolPopupSettingsWindow";

  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_; }
  /// The controls show the image's settings from then on.
  void setDocumentData(std::shared_ptr<ODImageDocumentDataBridge> data);
  /// The shared preferences (read-only).
  ODUserDefaultsBridge* userDefaults() const;

 protected:
  ODTextToolSettingsPopup();
  friend class ODToolSettingsPopup;

 private:
  std::shared_ptr<ODImageDocumentDataBridge> documentData_;
  QCheckBox* eraseBackground_;
};

class ODWhitePointToolSettingsPopup : public ODSettingsFieldsPopup {
 public:
  static ODWhitePointToolSettingsPopup* whitePointToolSettingsPopup() {
    return createInstance<ODWhitePointToolSettingsPopup>();
  }
  static constexpr const char* kWindowNibName = "ODWhitePointToolPopupSettingsWindow";
  double arrowProportion() const override { return 0.5; }

  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_; }
  void setDocumentData(std::shared_ptr<ODImageDocumentDataBridge> data);
  ODUserDefaultsBridge* userDefaults() const;
  QComboBox* kindPopup() const { return kind_; }

 protected:
  ODWhitePointToolSettingsPopup();
  friend class ODToolSettingsPopup;

 private:
  std::shared_ptr<ODImageDocumentDataBridge> documentData_;
  QComboBox* kind_;
};

}  // namespace od
