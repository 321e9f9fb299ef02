// Image > Window Options…: the image window's quick-working settings (ODWindowOptionsState)
// in a window: stepping with an edited image, where and in which format the window's
// save writes, the label, remove-and-next, the zoom carried over and the fine rotation.
#pragma once

#include <QPointer>
#include <memory>

#include "Controllers/Dialogs/ODWindowOptionsState.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Views/Kit/Drawn/ODPathPopUp.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace od {



class ODOptionsDialog final : public ODWindowController {
 public:
  explicit ODOptionsDialog(ODWindowOptionsState::FolderStore folder);
  static std::unique_ptr<ODOptionsDialog> optionsDialog(ODWindowOptionsState::FolderStore folder);

  ODWindowOptionsState& state() { return state_; }
  QComboBox* formatPopUp() const { return formatPopUp_; }
  ODPathPopUp* saveToPopUp() const { return saveToPopUp_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* optionsButton() const { return options_; }
  /// The selected format has an options dialog of its own.
  bool enabledOptionsButton() const;

  void prepareToShow() override;
  void performOk() override;
  /// The format pop-up's choice: a format is stored; "Show All" lists every format.
  void formatDidChanged();
  void showAllFormats();
  /// The options button: the selected format's options, edited as its global options.
  void options();

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void fillFormats(bool all);
  void refresh();

  ODWindowOptionsState state_;
  QPointer<QComboBox> formatPopUp_, location_, label_;
  QPointer<ODPathPopUp> saveToPopUp_;
  QPointer<QPushButton> ok_, options_;
  QPointer<QCheckBox> nextAndPrevious_, keepOriginal_, changeLabel_, deleteAndNext_, applyDefault_, showGrid_,
      cropWhite_, keepProportions_;
  bool refreshing_ = false;
};

}  // namespace od
