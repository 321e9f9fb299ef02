// The small dialogs of the new-image and red-eye commands: the name of a duplicate, the
// dither matrix, the two images and the result name of the image calculator, the frames
// per row of the merged film, and the red-eye settings. Each is a settings dialog: OK
// keeps the values, Cancel puts the stored ones back. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Views/Kit/ODImagePreviewView.h"
#include "Effects/Velcron/Mordane.h"
#include "Effects/Velcron/Velcron.h"

namespace od {

/// Asks for the name of a copy of the image; it starts as "Copy of <name>".
class ODDuplicateDialog : public ODSettingsDialog {
 public:
  explicit ODDuplicateDialog(const std::string& name)
      : ODDuplicateDialog(name, std::make_shared<std::string>()) {}
  static std::unique_ptr<ODDuplicateDialog> duplicateDialogWithName(const std::string& name) {
    return std::make_unique<ODDuplicateDialog>(name);
  }
  const std::string& oldName() const { return oldName_; }
  std::string outputName() const { return *outputName_; }
  void setOutputName(const std::string& name) { *outputName_ = name; }

 private:
  ODDuplicateDialog(const std::string& name, std::shared_ptr<std::string> output);
  std::string oldName_;
  std::shared_ptr<std::string> outputName_;
};

/// The dither matrix of a dithered copy, 1 (2x2) to 7 (8x8), kept in the parameter record.
class ODDitherDialog : public ODSettingsDialog {
 public:
  ODDitherDialog();
  static std::unique_ptr<ODDitherDialog> ditherDialog() { return std::make_unique<ODDitherDialog>(); }
  std::int64_t ditherMatrixIndex() const { return integerValue("ditherMatrixIndex"); }
};

/// The two open images the calculator combines (the window's own first, movies left
/// out), the operation (1 to 10) with its multiplier and addend (0 to 255, two decimals)
/// kept in the parameter record, and the name of the result (kept for the next use); the
/// preview shows the combination and is built again when a choice changes.
class ODImageCalculatorDialog : public ODSettingsDialog {
 public:
  ODImageCalculatorDialog(ODImageDocument* document, std::vector<ODImageDocumentPtr> candidates);
  /// The candidates are the open image documents, in the document list's order.
  static std::unique_ptr<ODImageCalculatorDialog> imageCalculatorDialogForDocument(ODImageDocument* document);
  ODImageDocument* firstDocument() const;
  ODImageDocument* secondDocument() const;
  std::string resultName() const;
  std::int64_t operatorCode() const { return integerValue("imageCalculatorMode"); }
  double multiFactor() const { return doubleValue("imageCalculatorMultiFactor"); }
  double plusFactor() const { return doubleValue("imageCalculatorPlusFactor"); }
  /// How many previews were built (each change of operand, operation or factor builds one).
  int previewsBuilt() const { return previews_; }
  void prepareToShow() override;

 protected:
  QWidget* buildExtraView(QWidget* parent) override;
  void settingsDidChange() override;

 private:
  ODImageDocument* candidate(const char* key) const;
  void updatePreview();
  std::vector<ODImageDocumentPtr> candidates_;
  QPointer<ODImagePreviewView> preview_;
  bool initialized_ = false;
  int previews_ = 0;
};

/// How many film frames go in one row of the merged picture (2 to 500).
class ODMergeFramesInWindowDialog : public ODSettingsDialog {
 public:
  ODMergeFramesInWindowDialog();
  static std::unique_ptr<ODMergeFramesInWindowDialog> mergeFramesInWindowDialog() {
    return std::make_unique<ODMergeFramesInWindowDialog>();
  }
  void prepareToShow() override;
};

/// How strongly red pupils are darkened, the reduction level of the pro correction, how
/// red a pixel must be to count, and the replacement colour, all kept in the parameter
/// record where the red-eye removal reads them. The sliders (tags 100, 101 and 102)
/// step by 1 or 10 within their ranges; Reset gives 25, 20, 30 and grey; Cancel puts
/// back what the dialog found.
class ODRedEyeSettingsDialog : public ODSteppedSettingsDialog {
 public:
  ODRedEyeSettingsDialog();
  static std::unique_ptr<ODRedEyeSettingsDialog> redEyeSettingsDialog() {
    return std::make_unique<ODRedEyeSettingsDialog>();
  }
  double darkenLevel() const { return doubleValue("redEyeDarkenLeve"); }
  double reduceLevelForPro() const { return doubleValue("redEyeReduceLevelForPro"); }
  double redDetectionLevel() const { return doubleValue("redEyeRedDetectionLevel"); }
  void reset() override;
};

}  // namespace od
