// The settings of the rectangle and ellipse tools in a tool-settings pop-up: antialiasing
// ("ODAntialias"), drawing from the centre ("ODDrawFromCenter"), clipping to the visible
// area and, for the filled shapes only, filling with the background colour and framing
// with the foreground colour. The pop-up keeps no copy: each box reads and writes its
// preference.
#pragma once

#include <QCheckBox>
#include <memory>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Views/Palettes/ODToolSettingsPopups.h"

namespace od {

class ODShapeToolSettingsPopup : public ODSettingsFieldsPopup {
 public:
  static ODShapeToolSettingsPopup* shapeToolSettingsPopup() { return createInstance<ODShapeToolSettingsPopup>(); }

  bool enableFillAttributes() const { return enableFillAttributes_; }
  /// The fill controls are enabled only while this is set (the filled shapes).
  void setEnableFillAttributes(bool enable);
  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_; }
  void setDocumentData(std::shared_ptr<ODImageDocumentDataBridge> data) { documentData_ = std::move(data); }

  QCheckBox* antialiasBox() const { return antialias_; }
  QCheckBox* drawFromCenterBox() const { return fromCenter_; }
  QCheckBox* clipBox() const { return clip_; }
  QCheckBox* fillWithBackgroundBox() const { return backFill_; }

 protected:
  ODShapeToolSettingsPopup();
  friend class ODToolSettingsPopup;

 private:
  bool enableFillAttributes_ = true;
  std::shared_ptr<ODImageDocumentDataBridge> documentData_;
  QCheckBox* antialias_;
  QCheckBox* fromCenter_;
  QCheckBox* clip_;
  QCheckBox* backFill_;
};

}  // namespace od
