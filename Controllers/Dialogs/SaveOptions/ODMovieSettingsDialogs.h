// The settings of writing images as a movie. ODAdditionalMovieSettingsDialog: saving
// images (a batch of them) as a movie (save format 15): frame compression, one movie of
// all media or one per folder, the movie's name, dimensions and frame rate; its window
// is 332 points high when combining and 173 otherwise, its top edge kept in place.
// ODMovieToMovieSettingsDialog: converting movies into a movie: compression, the first
// frame's size or custom dimensions, frame rate.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODAdditionalMovieSettingsDialog final : public ODSaveOptionsDialog {
 public:
  static constexpr int kCombinedHeight = 332, kSingleHeight = 173;

  ODAdditionalMovieSettingsDialog();
  static std::shared_ptr<ODAdditionalMovieSettingsDialog> additionalMovieSettingsDialogWithStorage(
      ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() {
    return saveFormatOptionsKeysOf<ODAdditionalMovieSettingsDialog>();
  }

  bool combineAllMediaIntoOneMovie() const { return state().boolean("combineAllMediaIntoOneMovie"); }
  void setCombineAllMediaIntoOneMovie(bool on) { state().setBoolean("combineAllMediaIntoOneMovie", on); }
  bool usesCustomDimentions() const { return state().integer("dimentions") == 1; }
  void setDimentions(std::int64_t value) { state().setInteger("dimentions", value); }

  void prepareToShow() override;

 protected:
  void didBuildWindow(QDialog* window) override;
  bool isPropertyEnabled(const std::string& property) const override;
  QString disabledPropertyReason(const std::string& property) const override;

 private:
  /// The window's height follows the combine switch; the top edge stays.
  void fitWindowToCombineSwitch();
};

class ODMovieToMovieSettingsDialog final : public ODSaveOptionsDialog {
 public:
  ODMovieToMovieSettingsDialog();
  static std::shared_ptr<ODMovieToMovieSettingsDialog> movieToMovieSettingsDialogWithStorage(
      ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();

  bool firstFrameSize() const { return state().boolean("firstFrameSize"); }
  void setFirstFrameSize(bool on) { state().setBoolean("firstFrameSize", on); }

  void prepareToShow() override;
  void performOk() override;

 protected:
  bool readsStorage() const override { return false; }
  bool isPropertyEnabled(const std::string& property) const override;
  QString disabledPropertyReason(const std::string& property) const override;
};

}  // namespace od
