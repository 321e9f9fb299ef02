// The GIF save options, for GIF (save format 4) and the JIF variant of the same encoder
// (51): version, interlaced rows, a transparent palette index and the settings of a GIF
// film (frame delay, looping, centring, frame optimisation). The film settings sit in a
// right-hand area 295 points wide that only the global (batch) options show.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

class QWidget;
class QHBoxLayout;

namespace od {

class ODSaveOptionsGIFDialog final : public ODSaveOptionsDialog {
 public:
  static constexpr int kFilmAreaWidth = 295;

  ODSaveOptionsGIFDialog(bool global, bool gif);
  static std::shared_ptr<ODSaveOptionsGIFDialog> saveOptionsGIFDialogWithStorage(ODSaveOptionsStorage storage,
                                                                                 bool isGlobal, bool gif);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return saveFormatOptionsKeysOf<ODSaveOptionsGIFDialog>(); }
  static void setPropertyDefaultsTo(ODOrderedDictionary& defaults);

  bool global() const { return global_; }
  bool gif() const { return gif_; }
  // The derived enables of the controls.
  bool rowOrderEnabled() const { return state().integer("version") != 2; }
  bool enableVersionOptimize() const { return gif_; }
  bool enableDelayValue() const { return state().integer("createGIFFilm") == 1; }
  bool enableDelayStepper() const { return enableDelayValue(); }
  bool enableIndexValue() const { return state().integer("transparentGIF") == 1; }
  bool enableIndexStepper() const { return enableIndexValue(); }

  void prepareToShow() override;
  /// The right-hand area and the OK button, for the layout's tests.
  QWidget* filmArea() const { return filmArea_; }
  QWidget* okButton() const;
  QWidget* cancelButton() const;
  /// The delay and index fields with their steppers; their ranges (0 to 32767, the
  /// delay to three decimals) are the fields' number formats.
  QWidget* delayStepper() const { return widgetForProperty("delayGIF"); }
  QWidget* indexStepper() const { return widgetForProperty("transparentIndexGIF"); }

 protected:
  QLayout* layoutForProperty(const std::string& property, QLayout* form) override;
  void didBuildWindow(QDialog* window) override;
  bool isPropertyEnabled(const std::string& property) const override;

 private:
  bool global_;
  bool gif_;
  QWidget* filmArea_ = nullptr;
  QLayout* filmForm_ = nullptr;
};

}  // namespace od
