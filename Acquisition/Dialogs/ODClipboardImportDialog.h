// The choice among the clipboard's forms of a picture (PICT, PDF, PNG, TIFF, icon
// family) when a new image is made from a clipboard that holds several: one radio
// button per form, enabled when the clipboard has it and labelled with its size, and a
// check box that makes the choice stick for the rest of the run. Every click is stored
// at once as the last clipboard type (also when the dialog is then cancelled); OK sets
// the run-long flag from the check box and is enabled only with a present form chosen.
#pragma once

#include <QPointer>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/Windows/ODWindowController.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace od {

class ODClipboardImportDialog : public ODWindowController {
  Q_OBJECT

 public:
  static constexpr int kFormats = 5;
  /// The sizes of the clipboard's forms by key ("PDFData" ...); a key present with
  /// the size 0 is a form without data.
  using ClipboardImages = std::map<std::string, std::uint64_t>;

  ODClipboardImportDialog();
  static std::unique_ptr<ODClipboardImportDialog> clipboardImportDialog();
  /// The five keys in index order.
  static const std::vector<std::string>& pasteboardKeys();

  void setClipboardImages(ClipboardImages images) { clipboardImages_ = std::move(images); }

  /// The radio state of a form (1 chosen, 0 not); setting 1 chooses it and stores it
  /// as the last clipboard type.
  std::int64_t importFormat(int index) const;
  void setImportFormat(int index, std::int64_t state);
  /// The size text of a form, empty for an absent or empty one.
  std::string label(int index) const;
  /// Whether the clipboard has the form (even with no data).
  bool enabledImport(int index) const;
  /// The chosen form's index, -1 while none is chosen.
  std::int64_t lastImportFormatValue() const { return lastImportFormatValue_; }
  std::int64_t useLastSelection() const { return useLastSelection_; }
  /// Announces "useLastSelection" only when the value changes.
  void setUseLastSelection(std::int64_t value);

  void prepareToShow() override;
  void performOk() override;

  /// The names announced so far (the controls follow them).
  const std::vector<std::string>& announcements() const { return announcements_; }

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void announce(const std::string& key);
  void showState();

  std::int64_t useLastSelection_ = 0;
  std::array<std::int64_t, kFormats> importFormat_{};
  std::array<std::string, kFormats> importFormatLabel_;
  std::int64_t lastImportFormatValue_ = -1;
  ClipboardImages clipboardImages_;
  std::vector<std::string> announcements_;

  std::array<QPointer<QRadioButton>, kFormats> radios_;
  std::array<QPointer<QLabel>, kFormats> sizeLabels_;
  QPointer<QCheckBox> useLastBox_;
  QPointer<QPushButton> okButton_;
};

/// The forms of the core's dialog request ("PDFData=5120,TIFFData=70312"): the known
/// keys with their sizes; anything else is passed over.
ODClipboardImportDialog::ClipboardImages clipboardImagesOfRequest(const std::string& request);
/// Runs the dialog for the core's request without a host window: 1 after OK, 2 after
/// Cancel.
int runClipboardImportDialog(const std::string& request);

}  // namespace od
