// The floating palettes' base: a panel that does not take the keyboard unless needed,
// whose frame is kept in the user defaults under its autosave name followed by "Frame"
// and whose being shown is the user default of that name followed by "Visible".
#pragma once

#include <cstdint>
#include <string>

#include "Views/Kit/ODPanels.h"

class QMoveEvent;
class QResizeEvent;

namespace od {

class ODPalette : public ODNotBecomeKeyPanel {
  Q_OBJECT

 public:
  /// Takes its saved frame when one is stored.
  explicit ODPalette(std::string autosaveFrameName, QWidget* parent = nullptr);

  const std::string& autosaveFrameName() const { return autosaveName_; }
  /// The stored "<name>Visible" flag; defaultValue when none is stored.
  bool isPaletteVisibleByDefault(bool defaultValue) const;
  /// Whether the palette has a place of its own: a frame stored when it was last shown
  /// or moved.
  bool hasStoredFrame() const;
  /// Shows the palette (without taking the keyboard) and stores it visible.
  void showPalette();
  /// Hides the palette and stores it hidden.
  void hidePalette();
  /// Sent when the core announces "ODBridgeWillTerminate": palettes let go of what
  /// they show.
  virtual void prepareToTerminate() {}
  ~ODPalette() override;

  /// Posted (the palette as sender) whenever a palette shows or hides, however that came
  /// about: the controls that show it follow.
  static constexpr const char* kVisibilityDidChangeNotification = "ODPaletteVisibilityDidChange";

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void saveFrame();

  std::string autosaveName_;
  bool restoring_ = false;
  std::uint64_t terminateToken_ = 0;
};

}  // namespace od
