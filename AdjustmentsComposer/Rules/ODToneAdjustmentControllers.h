// The controllers of the tone panels without a toolkit: levels (the input and output
// levels views kept in step with the effect's five values), curves (a curve editor over
// the effect's three channel curves and a combined curve of its own) and colour balance
// (four tonal facets shown one at a time). The panels' widgets own the views' states and
// hand them to their controller; the controllers write the effects through their keys so
// the composer records every change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Rules/ODComposerWork.h"
#include "AdjustmentsComposer/Rules/ODImageAdjustmentController.h"
#include "Effects/Dialogs/States/ODCurvesViewState.h"
#include "Effects/Dialogs/States/ODLevelsViewState.h"

namespace od {

/// Registers the levels, curves and colour balance controllers.
void registerToneControllerClasses();

class ODLevelsImageAdjustmentController : public ODImageAdjustmentController {
 public:
  enum class AutoLevels { both, white, black };
  static Ptr create(const ODImageEffectPtr& effect);
  ~ODLevelsImageAdjustmentController() override;
  std::string nibName() const override { return "ODLevelsImageAdjustment"; }

  /// The effect's medium of a grey knob between the black and the white knob: 2 on the
  /// black, 1 half way, 0 on the white.
  static double mediumForGrey(double low, double grey, double high);
  /// The grey knob of a medium, kept between low + 1 and high - 1.
  static double greyForMedium(double medium, double low, double high);

  /// The panel's views (none to let go); the views start at the effect's values.
  void setLevelsViews(ODLevelsViewState* input, ODOutLevelsViewState* output);
  void setImageData(const ODComposerImagePtr& image);
  /// The medium the input view's knobs give.
  double medium() const;
  /// A view's value changed: the effect follows (levels truncated to whole numbers).
  void levelsViewChanged();
  /// The views show the effect's values.
  void effectSettingsChanged() override;
  void setImageAdjustment(ODImageEffectPtr effect) override;
  /// The automatic levels on the input view's luminance histogram and the image's pixel
  /// count; nothing without an image.
  void autoLevels(AutoLevels which);

 private:
  ODImageEffectLevels* effect() const;
  void write(const char* key, std::int64_t* slot, std::int64_t value);
  ODLevelsViewState* input_ = nullptr;
  ODOutLevelsViewState* output_ = nullptr;
  std::weak_ptr<ODImageDocumentDataBridge> imageData_;
  bool syncing_ = false;
};

class ODCurvesImageAdjustmentController : public ODImageAdjustmentController {
 public:
  static Ptr create(const ODImageEffectPtr& effect);
  ~ODCurvesImageAdjustmentController() override;
  std::string nibName() const override { return "ODCurvesImageAdjustment"; }
  static std::vector<CGPoint> defaultAllCurve() { return ODImageEffectCurves::identityCurve(); }

  /// The combined curve shown for all channels (index 0); never stored in the effect.
  const std::vector<CGPoint>& allPoints() const { return allPoints_; }
  /// Undoable; the view shows it when it is on index 0.
  void setAllPoints(std::vector<CGPoint> points);
  /// The panel's editor (none to let go): its points come from here, its edits go to
  /// the effect.
  void setCurvesView(ODCurvesViewState* view);
  void setImageData(const ODComposerImagePtr& image);
  const ODComposerImagePtr imageData() const { return imageData_.lock(); }

  /// The combined curve to the identity, the editor to index 0.
  void reset() override;
  /// The combined curve is the channels' common curve when they agree, else the identity.
  void invalidateDataPresentation() override;
  void setImageAdjustment(ODImageEffectPtr effect) override;
  void effectSettingsChanged() override { updateCurvesViewPoints(); }
  /// The editor gets the points of its index: a channel's curve (1 to 3) or the combined one.
  void updateCurvesViewPoints();
  /// A committed edit of the editor.
  void curvesViewDidUpdate();
  /// The four curves of a curves file: combined, red, green, blue.
  std::vector<std::vector<CGPoint>> curvesForFile() const;
  /// Takes the four curves of a curves file; fewer than four, or one that is no tone
  /// curve, change nothing.
  bool takeCurvesFromFile(const std::vector<std::vector<CGPoint>>& curves);

 private:
  ODImageEffectCurves* effect() const;
  void setChannel(int index, const std::vector<CGPoint>& points);
  std::vector<CGPoint> allPoints_ = defaultAllCurve();
  ODCurvesViewState* view_ = nullptr;
  std::weak_ptr<ODImageDocumentDataBridge> imageData_;
};

class ODColorBalanceImageAdjustmentController : public ODImageAdjustmentController {
 public:
  enum Axis { cyanRed = 0, magentaGreen = 1, yellowBlue = 2 };
  static Ptr create(const ODImageEffectPtr& effect);
  std::string nibName() const override { return "ODColorBalanceImageAdjustment"; }

  std::int64_t currentFacetIndex() const { return facet_; }
  /// Announces the three values of the facet.
  void setCurrentFacetIndex(std::int64_t facet);
  /// The current facet's value of the axis; 0 (and writes ignored) outside facets 0 to 3.
  double value(Axis axis) const;
  void setValue(Axis axis, double value);
  double valueCyanRed() const { return value(cyanRed); }
  double valueMagentaGreen() const { return value(magentaGreen); }
  double valueYellowBlue() const { return value(yellowBlue); }
  void setPreserveLuminosity(bool on);

  void setImageAdjustment(ODImageEffectPtr effect) override;
  void reset() override { setCurrentFacetIndex(0); }
  /// An effect key changed: announced only for a key of the current facet.
  void effectValueChanged(const std::string& key);
  /// Undo and resets announce the current facet's values again.
  void effectSettingsChanged() override { upadateValues(); }
  /// Heard with the name of each value announced ("valueCyanRed", …).
  void setValueAnnounced(std::function<void(const std::string&)> listener) { announced_ = std::move(listener); }
  /// The twelve keys, facet by facet, cyan-red first.
  static const std::vector<std::string>& observedKeys();
  /// The facet of a key; -1 for other keys.
  static int facetOfKey(const std::string& key);

 private:
  void upadateValues();
  double* slot(Axis axis) const;
  ODImageEffectColorBalance* effect() const;
  std::int64_t facet_ = 0;
  std::function<void(const std::string&)> announced_;
};

class ODWhiteCorrectionImageAdjustmentController : public ODImageAdjustmentController {
 public:
  static Ptr create(const ODImageEffectPtr& effect);
  std::string nibName() const override { return "ODWhiteCorrectionImageAdjustment"; }
  /// The composer's switch between the white-point picker and no tool.
  void setComposerToolToggle(std::function<void()> toggle) { toggle_ = std::move(toggle); }
  /// The panel's picker button.
  void togleWhitePointColorTool() {
    if (toggle_) toggle_();
  }
  /// The reference colour to become neutral; none for no correction.
  void setColor(std::shared_ptr<ArchivedColor> color);
  std::shared_ptr<ArchivedColor> color() const;

 private:
  ODImageEffectWhiteCorrection* effect() const;
  std::function<void()> toggle_;
};

}  // namespace od
