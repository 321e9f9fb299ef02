// The information palette of the image windows: one shared floating palette whose six
// pages (image facts, EXIF, XMP, ExifTool, comment, map) show the image of the main
// image window. Its widgets show ODInfoPaletteState and forward to it; each value label
// and text view carries the name of the key it shows.
#pragma once

#include <memory>

#include "Views/Palettes/ODInfoPaletteState.h"
#include "Views/Palettes/ODPalette.h"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTextEdit;

namespace od {

class ODGPSOrMapViewController;

class ODInfoPalette final : public ODPalette {
  Q_OBJECT

 public:
  /// The one palette, made on first use; it lives until the application ends.
  static ODInfoPalette* sharedInstance();
  /// The palette when it has been made, else null.
  static ODInfoPalette* sharedInstanceIfExists();

  ODInfoPaletteState& state() { return *state_; }
  /// The six pages, in tag order.
  QStackedWidget* tabView() const { return tabView_; }
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) { state_->setDocumentData(data); }
  /// Hangs the palette's top-left corner at p (screen coordinates, y up) when it
  /// follows the main window.
  void setToolboxTopLeft(CGPoint p);
  /// Places the palette beside the main window's frame (screen coordinates, y up) where
  /// the screens have room for it, when it follows the main window or has no place of
  /// its own yet.
  void placeBesideWindow(CGRect windowFrame);
  void prepareToTerminate() override;

 private:
  ODInfoPalette();
  void refreshInformation();
  void refreshMetadata();
  void refreshComment();
  void refreshPage();
  void refreshGPS();

  std::unique_ptr<ODInfoPaletteState> state_;
  QButtonGroup* matrix_ = nullptr;
  QStackedWidget* tabView_ = nullptr;
  QTextEdit* EXIFView_ = nullptr;
  QPlainTextEdit* XMPView_ = nullptr;
  QTextEdit* EXIFToolInfoView_ = nullptr;
  QPlainTextEdit* commentView_ = nullptr;
  QWidget* GPSView_ = nullptr;
  ODGPSOrMapViewController* mapView_ = nullptr;
  std::vector<std::pair<std::string, QLabel*>> values_;
  QLabel* latitude_ = nullptr;
  QLabel* longitude_ = nullptr;
  QLabel* location_ = nullptr;
  bool showingComment_ = false;
};

}  // namespace od
