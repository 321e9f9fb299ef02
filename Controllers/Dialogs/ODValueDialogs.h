// The image window's dialogs that only set values, on the one table-driven form of the
// value dialogs (ODValueForm: sliders with number fields, check boxes, choices, colour
// wells, text and file fields). Each row reads its value from its store (the parameter
// record's properties or the standard defaults) or from the caller when the dialog
// opens; OK writes the stored rows back, Cancel writes nothing; the caller reads the
// results by key afterwards.
//
// The classes carry the names the commands create them by; each is the form with its
// rows. Main thread only.
#pragma once

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "Controllers/Dialogs/ODSizeDialogs.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODImageDocumentDataBridge;

class ODValueDialog : public ODSizeDialogBase {
 public:
  ODValueDialog(const char* name, const char* title, std::vector<ODDialogField> rows);

  // The values by row key (numbers, flags and choices as numbers).
  double number(const std::string& key) const { return form_.value(key); }
  bool flag(const std::string& key) const { return number(key) != 0; }
  RGBColor color(const std::string& key) const { return form_.colour(key); }
  std::string text(const std::string& key) const { return form_.text(key); }
  void setNumber(const std::string& key, double value);
  void setColor(const std::string& key, RGBColor colour) { form_.setColour(key, colour); }
  void setText(const std::string& key, const std::string& value) { form_.setText(key, value); }
  /// A number row's range (the position dialog's offsets depend on the image).
  void setRange(const std::string& key, double minimum, double maximum) { form_.setRange(key, minimum, maximum); }
  const ODValueForm& form() const { return form_; }

  /// Stores the stored rows, then closes with OK.
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;
  /// The user changed the row (after its value is held).
  virtual void rowChanged(const std::string&) {}
  ODValueForm& editableForm() { return form_; }

 private:
  const char* title_;
  ODValueForm form_;
};

// ---- The dialogs --------------------------------------------------------------------------

class ODPictureColorColorizeDialog final : public ODValueDialog {
 public:
  ODPictureColorColorizeDialog();
  static std::unique_ptr<ODPictureColorColorizeDialog> pictureColorColorizeDialog();
  RGBColor colour() const { return color("colorizeRec"); }
  bool limitColorRange() const { return flag("ODColorizeLimitColorRange"); }
};

/// The angle (degrees) goes to "rotationAngle". Method 0 turns each layer by drawing;
/// any other method maps the pixels, and only that honours smoothing and the added alpha
/// channel (which needs 32 or more bits per pixel).
class ODRotateDialog final : public ODValueDialog {
 public:
  /// bitsPerPixel of the document, 0 without one.
  explicit ODRotateDialog(std::int64_t bitsPerPixel = 0);
  static std::unique_ptr<ODRotateDialog> rotateDialogForDocumentData(ODImageDocumentDataBridge* documentData);

  double angle() const { return number("rotationAngle"); }
  std::int64_t algorithm() const { return std::int64_t(number("rotationAlgorithm")); }
  bool useErrorCorrection() const { return flag("rotationUseErrorCorrection"); }
  bool useAutoCrop() const { return flag("rotationUseAutoCrop"); }
  bool useKeepProportions() const { return flag("rotationUseKeepProportions"); }
  bool isQuickTimeAlgorithm() const { return algorithm() == 0; }
  /// True also without a document.
  bool is32BitsImage() const { return bitsPerPixel_ == 0 || bitsPerPixel_ >= 32; }
  /// Whether the smoothing and the alpha option take input.
  bool isSmoothingEnabled() const { return !isQuickTimeAlgorithm(); }
  bool isAddAlphaEnabled() const { return !isQuickTimeAlgorithm() && is32BitsImage(); }

 protected:
  void rowChanged(const std::string& key) override;

 private:
  std::int64_t bitsPerPixel_;
};

class ODRotationLiveOptionsDialog final : public ODValueDialog {
 public:
  ODRotationLiveOptionsDialog();
  static std::unique_ptr<ODRotationLiveOptionsDialog> rotationLiveOptionsDialog();
};

/// The display grid over every image: shown or not, its colour, how it is drawn (0 at
/// 60 % over the picture, 1 by difference, 2 by luminosity) and its spacing, 2 to 256
/// pixels each way; OK stores them in the parameter record.
class ODGridOptionsDialog final : public ODValueDialog {
 public:
  ODGridOptionsDialog();
  static std::unique_ptr<ODGridOptionsDialog> gridOptionsDialog();
  bool isDisplay() const { return flag("isGridDisplay"); }
  RGBColor displayColor() const { return color("gridColor"); }
  std::int64_t displayMode() const { return std::int64_t(number("gridDisplayMode")); }
  std::int64_t distanceX() const { return std::int64_t(number("gridDistanceX")); }
  std::int64_t distanceY() const { return std::int64_t(number("gridDistanceY")); }
};

class ODTrimOptionDialog final : public ODValueDialog {
 public:
  ODTrimOptionDialog();
  static std::unique_ptr<ODTrimOptionDialog> trimOptionDialog();
  // The settings as the dialog shows them; OK stores them in the parameter record.
  std::int64_t tolerance() const { return std::int64_t(number("trimTolerance")); }
  bool isTop() const { return flag("isTrimTop"); }
  bool isBottom() const { return flag("isTrimBottom"); }
  bool isLeft() const { return flag("isTrimLeft"); }
  bool isRight() const { return flag("isTrimRight"); }
  bool useFirstColor() const { return flag("useTrimFirstColor"); }
  bool useSecondColor() const { return flag("useTrimSecondColor"); }
  RGBColor firstColor() const { return color("trimFirstColor"); }
  RGBColor secondColor() const { return color("trimSecondColor"); }
  bool isAllTransparentParts() const { return flag("isTrimAllTransparentParts"); }
};

class ODCopyAsHTMLOptionsDialog final : public ODValueDialog {
 public:
  ODCopyAsHTMLOptionsDialog();
  static std::unique_ptr<ODCopyAsHTMLOptionsDialog> HTMLOptionsForCopingDialog();
  bool enableBorderValue() const { return flag("htmlCopyBorderAktiv"); }
  std::int64_t hSpace() const { return std::int64_t(number("htmlCopyHSpace")); }
  std::int64_t vSpace() const { return std::int64_t(number("htmlCopyVSpace")); }

 protected:
  void rowChanged(const std::string& key) override;
};

/// Stores "borderSize" (1 to 100 pixels) and "borderKind" (0 inside the edge, 1 outside it,
/// 2 centred on it).
class ODAddBorderDialog final : public ODValueDialog {
 public:
  ODAddBorderDialog();
  static std::unique_ptr<ODAddBorderDialog> addBorderDialog();
};

/// Where the clipboard's picture is pasted: the selection's origin (the copy position)
/// while "copy offset" is on, else the last paste position; each within 0 and the
/// largest offset set by setImageWidth and setImageHeight. OK stores the switch, then
/// the position into the pair the switch chooses.
class ODPastePICTAtPositionDialog final : public ODValueDialog {
 public:
  ODPastePICTAtPositionDialog();
  static std::unique_ptr<ODPastePICTAtPositionDialog> pastePICTAtPositionDialog();
  void setImageWidth(std::int64_t largestOffset);
  void setImageHeight(std::int64_t largestOffset);
  bool copyOffset() const { return flag("copyOffset"); }
  /// Switches the source of the position and shows that pair.
  void setCopyOffset(bool on);
  std::int64_t xPosition() const { return std::int64_t(number("xPosition")); }
  std::int64_t yPosition() const { return std::int64_t(number("yPosition")); }
  void performOk() override;

 protected:
  void rowChanged(const std::string& key) override;

 private:
  void loadPosition();
};

/// How the marked quadrilateral is straightened: kind 0 to the size its edges imply,
/// kind 1 to the width and height given (10 to 32,000; a stored size below 1 opens as
/// 400 by 600), and whether the whole picture is straightened as well. OK stores all
/// four in the parameter record, where the unskew reads them.
class ODUnskewDialog final : public ODValueDialog {
 public:
  ODUnskewDialog();
  static std::unique_ptr<ODUnskewDialog> unskewDialog() { return std::make_unique<ODUnskewDialog>(); }
  std::int64_t kind() const { return std::int64_t(number("unskewKind")); }
  void setKind(std::int64_t kind);
  std::int64_t width() const { return std::int64_t(number("unskewWidth")); }
  std::int64_t height() const { return std::int64_t(number("unskewHeight")); }
  bool shouldTryCompleteImage() const { return flag("unskewShouldApplyForCompleteImage"); }
  /// The size fields take input for kind 1 only.
  bool enabledWidth() const { return kind() == 1; }
  /// The size the marked corners give: while "As Marked" is chosen the size fields show
  /// it (the size the result will have), and the given size comes back with the other
  /// kind. OK keeps the given size stored either way.
  void setMarkedSize(std::optional<std::pair<std::int64_t, std::int64_t>> size);
  void prepareToShow() override;
  void performOk() override;

 protected:
  void rowChanged(const std::string& key) override;

 private:
  void showSizeOfKind();

  std::optional<std::pair<std::int64_t, std::int64_t>> marked_;
  std::optional<std::pair<double, double>> given_;  // kept while the fields show the marked size
};

/// The length of a caliper measurement in the user's own unit: OK gives the document
/// that unit and the scale user length / measured pixels, and stores both as the
/// defaults' unit and factor.
class ODDefineUnitDialog final : public ODValueDialog {
 public:
  ODDefineUnitDialog(std::shared_ptr<ODImageDocumentDataBridge> data, std::int64_t pixelLength);
  static std::unique_ptr<ODDefineUnitDialog> defineUnitDialogWithDocumentData(
      std::shared_ptr<ODImageDocumentDataBridge> data, std::int64_t pixelLength) {
    return std::make_unique<ODDefineUnitDialog>(std::move(data), pixelLength);
  }
  std::int64_t pixelLength() const { return pixelLength_; }
  std::string pixelLengthString() const;
  /// The document's caliper unit, kept.
  std::int64_t unit() const { return unit_; }
  double userLength() const { return number("userLength"); }
  bool caliperRuleStoreAsDefault() const { return flag("ODCaliperRulerUseAsDefault"); }
  void performOk() override;

 private:
  std::weak_ptr<ODImageDocumentDataBridge> data_;
  std::int64_t pixelLength_;
  std::int64_t unit_ = 1;
};

/// The two open pictures to compare and the factor by which their differences are
/// brightened ("ODPictureCompareFactor", 0.1 to 10, two decimals). Each menu lists the
/// candidates in the order given; the first selects the first, the second the next.
/// A stored factor below 0.1 is raised in the defaults when the dialog opens; OK and
/// Cancel both store the factor as the dialog holds it.
class ODEditComparePicturesDialog final : public ODValueDialog {
 public:
  struct Candidate {
    /// The document's display name.
    std::string name;
    std::shared_ptr<ODImageDocumentDataBridge> data;
  };
  explicit ODEditComparePicturesDialog(std::vector<Candidate> candidates);
  static std::unique_ptr<ODEditComparePicturesDialog> editComparePicturesDialog(std::vector<Candidate> candidates) {
    return std::make_unique<ODEditComparePicturesDialog>(std::move(candidates));
  }
  /// "<name> <size and depth>" of a candidate, as the menus show it.
  static std::string itemTitle(const Candidate& candidate);
  double intensityDiff() const { return number("intensityDiff"); }
  void setIntensityDiff(double factor) { setNumber("intensityDiff", factor); }
  std::shared_ptr<ODImageDocumentDataBridge> getCompareFilesDocData() const { return chosen("compareFile"); }
  std::shared_ptr<ODImageDocumentDataBridge> getWithFilesDocData() const { return chosen("withFile"); }
  void selectCompareFile(std::int64_t index) { setNumber("compareFile", double(index)); }
  void selectWithFile(std::int64_t index) { setNumber("withFile", double(index)); }
  void prepareToShow() override;
  void performCancel() override;

 private:
  std::shared_ptr<ODImageDocumentDataBridge> chosen(const std::string& key) const;
  std::vector<Candidate> candidates_;
};

/// The offsets by which the selection grows (positive) or shrinks (negative) on each
/// side: "xOffset", "yOffset", -100 to 100, not stored.
class ODExpandContractSelectionDialog final : public ODValueDialog {
 public:
  ODExpandContractSelectionDialog();
  static std::unique_ptr<ODExpandContractSelectionDialog> expandContractSelectionDialog();
  std::int64_t xOffset() const { return std::int64_t(number("xOffset")); }
  std::int64_t yOffset() const { return std::int64_t(number("yOffset")); }
};

/// The settings of the capture-date stamp (standard defaults): its font and size, its
/// corner, its offsets from the corner's edges and whether the time is stamped too.
class ODInsertDateTimeOptionsDialog final : public ODValueDialog {
 public:
  ODInsertDateTimeOptionsDialog();
  static std::unique_ptr<ODInsertDateTimeOptionsDialog> insertDateTimeOptionsDialog();
};

/// The size of the slices that cover the picture: "width", "height", 5 to 32,000 pixels,
/// stored as "ODSaveOptionWidthOfSlice" and "ODSaveOptionHeightOfSlice".
class ODCreateFullSlicedImageDialog final : public ODValueDialog {
 public:
  ODCreateFullSlicedImageDialog();
  static std::unique_ptr<ODCreateFullSlicedImageDialog> createFullSlicedImageDialog();
  std::int64_t width() const { return std::int64_t(number("width")); }
  std::int64_t height() const { return std::int64_t(number("height")); }
};

/// The settings of sending pictures by e-mail, which the sending step reads (standard
/// defaults): the message's recipient, subject and text, whether the desktop's mail
/// program gets the pictures or they only collect in a desktop folder, and how each
/// attachment is prepared (size, JPEG quality, metadata, the name printed under it in
/// its font, red diagonals).
class ODSendMailDialog final : public ODValueDialog {
 public:
  ODSendMailDialog();
  /// With the batch menu's names (the none entry first) and the font families.
  ODSendMailDialog(std::vector<std::string> batches, std::vector<std::string> families);
  static std::unique_ptr<ODSendMailDialog> sendMailDialog();
  const std::vector<std::string>& batches() const { return batches_; }
  const std::vector<std::string>& filenameFonts() const { return families_; }
  std::string filenameFont() const;
  /// The chosen batch's name; empty for none.
  std::string selectedBatch() const;
  /// Any recipient, subject and text may be sent.
  bool sendPossible() const { return true; }

 private:
  std::vector<std::string> batches_, families_;
};

/// The new name of the image's file, preset with its present one; not stored.
class ODRenameDialog final : public ODValueDialog {
 public:
  ODRenameDialog();
  static std::unique_ptr<ODRenameDialog> renameDialog();
  void setFilename(const std::string& name) {
    oldFilename_ = name;
    setText("filename", name);
  }
  std::string enteredFilename() const { return text("filename"); }
  /// The name the dialog was opened with.
  const std::string& oldFilename() const { return oldFilename_; }

 private:
  std::string oldFilename_;
};

/// The pages of a PDF to export as a text of ranges ("1-3, 7"); not stored.
class ODExportPDFPageRange final : public ODValueDialog {
 public:
  ODExportPDFPageRange();
  static std::unique_ptr<ODExportPDFPageRange> exportPDFPageRangeDialog();
  void setPageRangeText(const std::string& ranges) { setText("pageRange", ranges); }
  std::string pageRangeText() const { return text("pageRange"); }
};

}  // namespace od
