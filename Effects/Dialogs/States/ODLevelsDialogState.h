// What the levels dialog does with its two levels views, without a toolkit: the values
// it answers (the midtone as a gamma), its five fields' texts, reset, the last levels,
// automatic levels, the preview effect and the full-screen notice "kODLevelsDidChange".
// Every change of a view's value refreshes the fields and tells parametersDidChange.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "Effects/Dialogs/States/ODLevelsViewState.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageDocumentDataBridge;

inline constexpr const char* kODLevelsDidChange = "kODLevelsDidChange";

class ODLevelsDialogState {
 public:
  /// The views outlive the state; the document may be null (no histogram, no last levels).
  ODLevelsDialogState(ODLevelsViewState* levelsView, ODOutLevelsViewState* outLevelsView,
                      std::shared_ptr<ODImageDocumentDataBridge> document);
  ~ODLevelsDialogState();
  ODLevelsDialogState(const ODLevelsDialogState&) = delete;
  ODLevelsDialogState& operator=(const ODLevelsDialogState&) = delete;

  int low() const;
  int high() const;
  /// The gamma: 2 − 2 × (m − l) / (h − l).
  double medium() const;
  int outlow() const;
  int outhigh() const;
  /// The midtone position of a gamma: l + (h − l) × (2 − g) / 2.
  double midtoneForGamma(double gamma) const;

  /// The field actions: a value other than the current one is set and the preview told.
  void setLow(double value);
  void setHigh(double value);
  void setMedium(double gamma);
  void setOutLow(double value);
  void setOutHigh(double value);

  void resetValues();
  void setLastValues();
  void autoLevels();
  void autoWhiteLevels();
  void autoBlackLevels();

  /// The texts of the fields low, gamma, high, output low, output high.
  std::array<std::string, 5> fieldTexts() const;
  bool useSelectionImageForPreview() const;
  bool canFullScreenPreview() const;
  bool canApplyForAllFrames() const;
  /// The preview effect with the dialog's values and the document's palette.
  void applyEffectForPreviewContext(CGContextRef context) const;
  /// Posts "kODLevelsDidChange" (object the document; "low", "high", "outlow", "outhigh"
  /// as long long, "medium" as double) when the preview is full screen.
  void postFullScreenPreviewNotificationIfNeed(bool isFullScreenPreview) const;

  std::function<void()> parametersDidChange;
  /// Told with the new field texts after each change of a view's value.
  std::function<void(const std::array<std::string, 5>&)> fieldsChanged;

 private:
  void observe();
  void viewChanged();
  void automatic(int which);

  ODLevelsViewState* levels_;
  ODOutLevelsViewState* out_;
  std::shared_ptr<ODImageDocumentDataBridge> document_;
};

}  // namespace od
