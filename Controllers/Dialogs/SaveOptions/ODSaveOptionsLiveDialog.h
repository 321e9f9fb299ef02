// The common part of the JPEG 2000 and WebP save options: their writers read the
// options from the storage, so these dialogs write their main options into it as they
// change (so that an estimate follows) and, on Cancel, put back every key they wrote as
// it was before the dialog opened (removing the keys it added). For a document they show
// the source file's size and, on request, the exact size the save would write, and a
// before/after pair of one square of the picture at 1:1 pixels: the square as it is and
// as the format's writer and reader give it back with the current options.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "Backend/Utils/OrderedDictionary.h"
#include "Controllers/Dialogs/SaveOptions/ODJPEGImagePreviewView.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

class QLabel;

namespace od {

class ODImageDocumentDataBridge;

class ODSaveOptionsLiveDialog : public ODSaveOptionsDialog, public ODJPEGImagePreviewViewDelegate {
 public:
  ODSaveOptionsLiveDialog(QString windowName, QString title, std::vector<ODSaveOptionField> fields,
                          const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, bool isSelected);
  ~ODSaveOptionsLiveDialog() override;

  bool global() const { return global_; }
  bool isSelected() const { return isSelected_; }
  /// The preview, estimate and ask switches are for one document's save only.
  bool enabledShowPreview() const { return !global_; }
  bool enabledCalcFileSize() const { return !global_; }
  bool enabledAskBeforeSaving() const { return !global_; }
  /// The source's and the estimate's texts; empty in global mode or with the estimate off.
  std::string originalSize() const;
  std::string outputFileSize() const;

  void performCancel() override;

  /// The two preview views (null before the window is built).
  ODJPEGImagePreviewView* beforeView() const { return beforeView_; }
  ODJPEGImagePreviewView* afterView() const { return afterView_; }
  /// The pixels the previews work on (the selection's or the drawn picture), not retained.
  CGContextRef originalBitmapData() const { return originalBitmap_; }
  /// Whether the previews show (the preview switch is 1).
  bool showsPreview() const { return state().integer("showPreview") == 1; }
  /// Encodes the after view's square again with the current options and shows it.
  void reloadAfterPreview();
  /// The window moved to a screen of another backing scale: the square follows it.
  void windowDidChangeBackingProperties(double newScale, double oldScale);

  // The views' delegate: a drag in one view moves the square of the other, the after
  // view showing the plain crop; its end encodes once.
  void JPEGImagePreviewViewIsChangingVisibleImageRect(ODJPEGImagePreviewView* view, CGRect rect) override;
  void JPEGImagePreviewViewDidChangeVisibleImageRect(ODJPEGImagePreviewView* view, CGRect rect) override;

 protected:
  /// The square (a 32-bit context) written and read back with the current options: a
  /// new image the caller releases, or null.
  virtual CGImageRef copyPreviewForContext(CGContextRef square) = 0;
  /// Whether a change of this live property encodes the after square again.
  virtual bool changesPreview(const std::string&) const { return true; }
  /// The properties written live, in order.
  virtual std::vector<std::string> liveProperties() const = 0;
  /// The byte length the save would write now; 0 on failure.
  virtual std::int64_t estimate(ODImageDocumentDataBridge& document) = 0;
  /// The calc-size switch's property.
  virtual const char* calcFileSizeProperty() const { return "calcFileSize"; }
  /// After a value changed (the widgets already follow): a live property is written and
  /// the size estimated again; the calc-size switch estimates again.
  virtual void optionChanged(const std::string& property);

  std::shared_ptr<ODImageDocumentDataBridge> document() const { return document_.lock(); }
  /// Writes the live properties into the storage (nothing while opening).
  void optionsToGlobal();
  /// A new estimate into the output size text (nothing while opening).
  void invalidateOutputFileSize();
  /// Remembers the live keys as the storage holds them, for Cancel.
  void rememberLiveKeys();
  /// Remembers one key before the dialog writes it (once), for Cancel.
  void rememberKey(const std::string& key);
  /// The source file's length as text ("?" for 0).
  void takeOriginalSize();
  /// The end of every opening: the preview's pixels taken, the loading over, the first
  /// estimate and the first preview made.
  void finishOpening();
  /// Both previews from the current square (the before view's picture only with the
  /// preview on).
  void reloadPreviews();
  bool eventFilter(QObject* watched, QEvent* event) override;

  bool disablePreviewGeneration = false;
  void didBuildWindow(QDialog* window) override;
  void refreshWidgets() override;
  bool isPropertyEnabled(const std::string& property) const override;
  bool readsStorage() const override { return false; }

 private:
  std::weak_ptr<ODImageDocumentDataBridge> document_;
  bool global_, isSelected_;
  std::string originalSize_, outputFileSize_;
  ODOrderedDictionary before_;
  std::set<std::string> absentBefore_;
  std::set<std::string> rememberedKeys_;
  QLabel* originalLabel_ = nullptr;
  QLabel* outputLabel_ = nullptr;
  QPointer<ODJPEGImagePreviewView> beforeView_;
  QPointer<ODJPEGImagePreviewView> afterView_;
  CGContextRef originalBitmap_ = nullptr;
  CGImageRef originalImage_ = nullptr;
  double backingScale_ = 1;

  void takePreviewPixels();
  void preparePreview();
};

/// The byte-size text of a length, "?" for 0.
std::string estimateText(std::int64_t length);

}  // namespace od
