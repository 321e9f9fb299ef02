// The IPTC information dialog over several files: the fields of the first file that
// loads, each with an apply flag. A set flag makes the field's value replace every
// selected file's own; the flags live in the parameter record, where the IPTC writer
// reads them. The dialog itself writes no image file.
#pragma once

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Browser/FileCommands/ODFilesInfoApplyFlags.h"
#include "Browser/Metadata/ODBrowserFileInfoDialog.h"

class QCheckBox;
class QPushButton;
class QToolButton;

namespace od {

class ODBrowserFilesInfoDialog : public ODFileInfoDialog {
  Q_OBJECT

 public:
  static std::unique_ptr<ODBrowserFilesInfoDialog> browserFilesInfoDialogWithData(
      const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& file);
  ODBrowserFilesInfoDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& file);
  ~ODBrowserFilesInfoDialog() override;

  /// The flag slot of a form row (a text field, the urgency or the copyright status).
  static int applySlotOfRow(int row);

  const ODFilesInfoApplyFlags& applyFlags() const { return flags_; }
  void setApplyFlag(int slot, int value);
  QCheckBox* applyBox(int slot) const;
  QToolButton* optionsDisclosure() const { return disclosure_; }

  /// Collapses the options, shows the values and then the stored flags.
  void prepareToShow() override;
  /// The fields into the data, the flags into the parameter record, the tab and the
  /// options into their stores.
  void performOk() override;
  void optionsToggle(bool on);

  /// Save…: the fields and flags stored, then the record written as a template; a
  /// failure is told with the path. Open…: the template's values shown, marking the
  /// fields it changes.
  void save();
  void open();
  std::function<std::optional<std::string>(const std::string& folder)> chooseSavePath;
  std::function<std::optional<std::string>(const std::string& folder)> chooseOpenPath;
  /// How a failure is told; tests record it.
  std::function<void(const std::string& message)> tell;

 protected:
  QWidget* rowWidget(int row, QWidget* editor) override;
  void addControls(QDialog* window) override;

 private:
  void showFlags();
  ODFilesInfoApplyFlags flags_;
  std::array<QPointer<QCheckBox>, ODFilesInfoApplyFlags::kCount> boxes_;
  QPointer<QToolButton> disclosure_;
  bool loading_ = false;
};

class ODBrowserContainer;

/// The browser's File Info for several files: the dialog over the first file's data,
/// modal for the host; true after OK.
bool runBrowserFilesInfoDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& file,
                               QWidget* host);

}  // namespace od
