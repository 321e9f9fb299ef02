// The two colour profile dialogs of an image: Change Colour Profile converts the pixels
// to the chosen profile with the chosen rendering priority (one undo step); the assign
// dialog attaches a profile without touching the pixels, each choice at once and
// undoable, Cancel back to the image's first profile. The rules live in
// ODColorProfileDialogStates. Main thread only.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "Controllers/Dialogs/ODColorProfileDialogStates.h"
#include "Controllers/Windows/ODWindowController.h"

namespace od {

class ODChangeColorProfileDialog : public ODWindowController {
 public:
  ODChangeColorProfileDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                             std::shared_ptr<ODUndoManaging> undoManager);
  static std::unique_ptr<ODChangeColorProfileDialog> changeColorProfileDialogWithDocumentData(
      const std::shared_ptr<ODImageDocumentDataBridge>& data, std::shared_ptr<ODUndoManaging> undoManager) {
    return std::make_unique<ODChangeColorProfileDialog>(data, std::move(undoManager));
  }
  ODChangeColorProfileState& state() { return state_; }
  QComboBox* colorProfilePopUp() const { return colorProfilePopUp_; }
  /// The action of every profile item.
  void setColorProfile(int item);
  void prepareToShow() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void refresh();
  ODChangeColorProfileState state_;
  std::shared_ptr<ODUndoManaging> undoManager_;
  QPointer<QComboBox> colorProfilePopUp_, priority_;
  QPointer<QLabel> source_;
  QPointer<QPushButton> ok_;
};

class ODAssignColorProfileDialog : public ODWindowController {
 public:
  ODAssignColorProfileDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                             std::shared_ptr<ODUndoManaging> undoManager);
  static std::unique_ptr<ODAssignColorProfileDialog> assignColorProfileDialogWithDocumentData(
      const std::shared_ptr<ODImageDocumentDataBridge>& data, std::shared_ptr<ODUndoManaging> undoManager) {
    return std::make_unique<ODAssignColorProfileDialog>(data, std::move(undoManager));
  }
  ODAssignColorProfileState& state() { return state_; }
  QComboBox* colorProfilePopUp() const { return colorProfilePopUp_; }
  void setColorProfile(int item);
  /// Called after OK when the image's profile changed: marks the document edited.
  std::function<void()> markDocumentChanged;
  void prepareToShow() override;
  void performOk() override;
  void performCancel() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void refresh();
  ODAssignColorProfileState state_;
  QPointer<QComboBox> colorProfilePopUp_;
  QPointer<QCheckBox> doNothing_;
};

}  // namespace od
