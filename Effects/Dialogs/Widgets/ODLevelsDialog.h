// The levels dialog in Qt: the input levels view with its black, gamma and white fields,
// the output levels view with its two fields, automatic levels and reset, over the
// toolkit-free dialog state. The caller sets the document, runs it modally and reads
// low, medium (the gamma), high, outlow and outhigh after OK.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <memory>

#include "Effects/Dialogs/Widgets/ODEffectPreviewBaseDialog.h"
#include "Effects/Dialogs/States/ODLevelsDialogState.h"
#include "Effects/Dialogs/Widgets/ODLevelsView.h"

namespace od {

class ODImageDocumentDataBridge;

class ODLevelsDialog : public ODEffectPreviewBaseDialog {
  Q_OBJECT

 public:
  explicit ODLevelsDialog(QObject* parent = nullptr);
  ~ODLevelsDialog() override;

  /// The dialog's values while it is shown.
  ODLevelsDialogState* dialogState() const { return state_.get(); }
  /// The values the dialog closed with (what OK confirms).
  int low() const { return result_.low; }
  double medium() const { return result_.medium; }
  int high() const { return result_.high; }
  int outlow() const { return result_.outlow; }
  int outhigh() const { return result_.outhigh; }
  ODLevelsView* levelsView() const { return levelsView_; }
  ODOutLevelsView* outLevelsView() const { return outLevelsView_; }
  QLineEdit* lowTextField() const { return fields_[0]; }
  QLineEdit* middleTextField() const { return fields_[1]; }
  QLineEdit* highTextField() const { return fields_[2]; }
  QLineEdit* outLowTextField() const { return fields_[3]; }
  QLineEdit* outHighTextField() const { return fields_[4]; }

  /// Told after every change of a value, after the preview was recomputed.
  std::function<void()> onParametersDidChange;

  /// The user default "ODLevelsShowCombinedHistogramm"; setting it stores it and redraws.
  bool showCombinedHistogram() const;
  void setShowCombinedHistogram(bool on);

  void prepareToClose() override;
  void setupInitialValues() override;
  bool useSelectionImageForPreview() const override { return state_ && state_->useSelectionImageForPreview(); }
  bool canFullScreenPreview() const override { return !state_ || state_->canFullScreenPreview(); }
  void applyEffectForPreviewContext(CGContextRef context) override;
  void postFullScreenPreviewNotificationIfNeed() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void writeFields(const std::array<std::string, 5>& texts);
  void fieldEdited(int index);

  std::unique_ptr<ODLevelsDialogState> state_;
  struct Result {
    int low = 0;
    double medium = 1;
    int high = 255, outlow = 0, outhigh = 255;
  } result_;
  QPointer<ODLevelsView> levelsView_;
  QPointer<ODOutLevelsView> outLevelsView_;
  QPointer<QLineEdit> fields_[5];
};

}  // namespace od
