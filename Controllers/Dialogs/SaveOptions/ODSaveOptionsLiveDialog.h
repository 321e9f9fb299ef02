// The common part of the JPEG 2000 and WebP save options: their writers read the
// options from the storage, so these dialogs write their main options into it as they
// change (so that an estimate follows) and, on Cancel, put back every key they wrote as
// it was before the dialog opened (removing the keys it added). For a document they show
// the source file's size and, on request, the exact size the save would write.
#pragma once

#include <functional>
#include <memory>

#include "Backend/Utils/OrderedDictionary.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

class QLabel;

namespace od {

class ODImageDocumentDataBridge;

class ODSaveOptionsLiveDialog : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsLiveDialog(QString windowName, QString title, std::vector<ODSaveOptionField> fields,
                          const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, bool isSelected);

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

 protected:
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
};

/// The byte-size text of a length, "?" for 0.
std::string estimateText(std::int64_t length);

}  // namespace od
