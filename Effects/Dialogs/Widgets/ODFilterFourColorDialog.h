// The four-colour filter's settings: how many colours are in use (4 to 10), the grey-level
// bound and the colour of each, all in the user defaults. Every change is stored and
// announced at once, so the image window's preview follows; the colours not in use are
// greyed. A whole range is saved to and loaded from a colour-range file.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <array>
#include <memory>
#include <string>

#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Effects/Entries/EffectEntryPoints.h"

namespace od {

class ODFilterFourColorDialog : public ODSteppedSettingsDialog {
 public:
  ODFilterFourColorDialog();
  static std::unique_ptr<ODFilterFourColorDialog> fourColorDialog() {
    return std::make_unique<ODFilterFourColorDialog>();
  }

  std::int64_t colorCount() const { return integerValue("ODFilterFourColorCount"); }
  void setColorCount(std::int64_t n) { setValue("ODFilterFourColorCount", double(n)); }
  /// The bound of colour n (1 … 10).
  std::int64_t colorAmount(int n) const;
  void setColorAmount(int n, std::int64_t bound);
  /// Colour n as stored (its registered colour when none is).
  EffectColor color(int n) const;
  /// Stores colour n and announces the change.
  void setColor(int n, EffectColor colour);
  bool enabled(int n) const;
  bool fullscreenPreview() const { return showsPreview(); }
  /// Colour n's well; the colour panel edits the current one.
  int currentWell() const { return currentWell_; }

  /// The count 4 and the bounds 50, 100, 150 and 200; the colours, the other bounds and
  /// the preview switch stay.
  void reset() override;
  /// Writes the 21 settings to the file; false with the reason when that fails.
  bool saveSettingsToPath(const std::string& path, std::string* reason) const;
  /// Takes the settings of a colour-range file, all or none; false with the reason when
  /// the file cannot be read or is no colour range (the settings then stay).
  bool loadSettingsFromPath(const std::string& path, std::string* reason);

  void prepareToShow() override;
  /// The settings stay as last set; only the document is left as it was.
  void performCancel() override;

 protected:
  QWidget* buildExtraView(QWidget* parent) override;
  void settingsDidChange() override { showColours(); }

 private:
  void showColours();
  void chooseColour(int n);
  void saveWithPanel();
  void loadWithPanel();
  std::array<QPointer<QPushButton>, 10> wells_;
  int currentWell_ = 1;
};

}  // namespace od
