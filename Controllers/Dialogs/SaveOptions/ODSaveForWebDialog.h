// The save-for-web dialog: the open image made into a small JPEG or PNG for web pages.
// Every setting is a user default written at once (ODSaveForWebSettings); each change
// prepares the web bitmap again (size, colour profile, scaling, sharpening) and encodes
// it as the save will, and the preview shows the file decoded again with its size and
// transfer times. OK leaves the prepared bitmap for the caller, who hands it to the
// document's saveForWWW; Cancel puts the thirteen settings back as they were.
//
// The preview view shows a window onto the full-size result at one picture pixel per
// backing pixel; the hand drags it (nothing to drag when the whole result shows). Main
// thread only.
#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include "Backend/Formats/Save/SaveDialogs.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveForWebState.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Controllers/Dialogs/SaveOptions/ODJPEGImagePreviewView.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

namespace od {

class ODImageDocumentDataBridge;

/// The JPEG preview's draggable view with a window the size of the view rather than a
/// fixed square.
class ODSaveForWebPreviewView final : public ODJPEGImagePreviewView {
  Q_OBJECT

 public:
  explicit ODSaveForWebPreviewView(QWidget* parent = nullptr);

  /// Shows the image (retained; the same image again is ignored), the window held inside it.
  void setPreviewImage(CGImageRef image);
  /// The top-left corner of the image at one image pixel per backing pixel.
  void setDefaultVisibleRect();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  /// The rectangle at the view's size in backing pixels (at most the image's), held inside the image.
  CGRect heldInImage(CGRect rect) const;
};

class ODSaveForWebDialog final : public ODWindowController {
 public:
  ODSaveForWebDialog();
  ~ODSaveForWebDialog() override;
  static std::unique_ptr<ODSaveForWebDialog> saveForWebDialog();

  std::shared_ptr<ODImageDocumentDataBridge> docData() const { return docData_.lock(); }
  void setDocData(const std::shared_ptr<ODImageDocumentDataBridge>& data) { docData_ = data; }

  /// The prepared bitmap (not retained): valid while the dialog lives; null when no
  /// web bitmap could be made.
  CGContextRef originalContext() const { return originalContext_; }
  /// The encoded file decoded again (not retained).
  CGImageRef previewImage() const { return originalImage_; }
  std::int64_t fileSize() const { return fileSize_; }
  double imageWidth() const;
  double imageHeight() const;

  // ---- The settings: each getter reads the defaults, each setter stores at once and
  // refreshes the preview (the embed switches only encode again). ----
  std::int64_t setting(const char* key) const { return settings_.value(key); }
  void setSetting(const char* key, std::int64_t value);
  std::int64_t wwwFormat() const { return settings_.format(); }
  std::int64_t wwwQuality() const { return setting("ODWWWJPEGQuality"); }
  bool wwwProgressive() const { return settings_.flag("ODWWWJPEGProgressive"); }
  std::int64_t wwwPNGMode() const { return setting("ODWWWPNGMode"); }
  std::int64_t wwwPNGQuality() const { return setting("ODWWWPNGQuality"); }
  bool wwwScaleToPixel() const { return settings_.flag("ODWWWScaleToPixel"); }
  std::int64_t wwwScaleToPixelVal() const { return setting("ODWWWScaleToPixelVal"); }
  bool wwwSharpen() const { return settings_.flag("ODWWWSharpen"); }
  std::int64_t wwwSharpenVal() const { return setting("ODWWWSharpenVal"); }
  bool wwwReduce72ppi() const { return settings_.flag("ODWWWReduceTo72PPI"); }
  bool wwwMergeColorProfile() const { return settings_.flag("ODWWWMergeColorProfile"); }
  bool wwwEmbedXMPIPTC() const { return settings_.flag("ODWWWEmbedXMPIPTC"); }
  bool wwwEmbedEXIF() const { return settings_.flag("ODWWWEmbedEXIF"); }
  void setWWWFormat(std::int64_t v) { setSetting("ODWWWFormat", v); }
  void setWWWQuality(std::int64_t v) { setSetting("ODWWWJPEGQuality", v); }
  void setWWWProgressive(bool v) { setSetting("ODWWWJPEGProgressive", v); }
  void setWWWPNGMode(std::int64_t v) { setSetting("ODWWWPNGMode", v); }
  void setWWWPNGQuality(std::int64_t v) { setSetting("ODWWWPNGQuality", v); }
  void setWWWScaleToPixel(bool v) { setSetting("ODWWWScaleToPixel", v); }
  void setWWWScaleToPixelVal(std::int64_t v) { setSetting("ODWWWScaleToPixelVal", v); }
  void setWWWSharpen(bool v) { setSetting("ODWWWSharpen", v); }
  void setWWWSharpenVal(std::int64_t v) { setSetting("ODWWWSharpenVal", v); }
  void setWWWReduce72ppi(bool v) { setSetting("ODWWWReduceTo72PPI", v); }
  void setWWWMergeColorProfile(bool v) { setSetting("ODWWWMergeColorProfile", v); }
  void setWWWEmbedXMPIPTC(bool v) { setSetting("ODWWWEmbedXMPIPTC", v); }
  void setWWWEmbedEXIF(bool v) { setSetting("ODWWWEmbedEXIF", v); }
  bool hideJPEGOptions() const { return wwwFormat() != 0; }
  bool hidePNGOptions() const { return wwwFormat() != 1; }
  /// The information line, or why no web picture can be made.
  std::string wwwInfo() const;
  /// Whether OK can be pressed: a web picture was made.
  bool canConfirm() const { return originalContext_ && originalImage_; }

  /// Prepares the bitmap and the preview.
  void preparePreview();
  /// As preparePreview, and only the encoded preview again, each only while the dialog
  /// shows and a preview exists.
  void forceUpdateOfPreview();
  void forceUpdateOfPreviewImage();

  /// The ranges of the quality fields (1 to 100) and of the pixel limit and sharpen
  /// strength (0 to 32,000); the fields take theirs from these.
  const ODNumberFormatter& qualityFormatter() const { return qualityFormatter_; }
  const ODNumberFormatter& pngQualityFormatter() const { return pngQualityFormatter_; }
  const ODNumberFormatter& valFormatter() const { return valFormatter_; }
  /// Applies a settings file; false, with the reason in *error, when it cannot be read.
  bool openSettingsFile(const std::string& path, std::string* error);
  bool saveSettingsFile(const std::string& path, std::string* error) const;
  /// The panels of the two settings buttons.
  void openSettings();
  void saveSettings();

  void prepareToShow() override;
  void performOk() override;
  void performCancel() override;

  ODSaveForWebPreviewView* saveForWebView() const { return view_; }

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void setWWWImage();
  void preparePreviewImage();
  void refreshControls();

  std::weak_ptr<ODImageDocumentDataBridge> docData_;
  ODSaveForWebSettings settings_;
  ODNumberFormatter qualityFormatter_, pngQualityFormatter_, valFormatter_;
  CGContextRef source_ = nullptr;
  CGContextRef originalContext_ = nullptr;
  CGImageRef originalImage_ = nullptr;
  std::int64_t fileSize_ = 0;
  bool renderImage_ = false;
  bool refreshing_ = false;

  QPointer<ODSaveForWebPreviewView> view_;
  QPointer<QComboBox> format_, pngMode_;
  QPointer<QSpinBox> quality_, pngQuality_, scaleToPixelVal_, sharpenVal_;
  QPointer<QCheckBox> progressive_, scaleToPixel_, sharpen_, reduce72_, merge_, embedXMP_, embedEXIF_;
  QPointer<QWidget> jpegOptions_, pngOptions_;
  QPointer<QLabel> info_;
  QPointer<QPushButton> ok_;
};

/// The save panel of the web file: proposes the name, allows only its extension and
/// answers the chosen path; empty when cancelled.
std::string chooseSaveForWebDestination(const std::string& proposedName);
/// Installs that panel as the core's save-for-web request.
void installSaveForWebPanel(ODBExternalDialogImplementer& dialogs);

}  // namespace od
