// The floating palettes' base: a panel that does not take the keyboard unless needed,
// whose frame is kept in the user defaults under its autosave name followed by "Frame"
// and whose being shown is the user default of that name followed by "Visible".
#pragma once

#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "Views/Kit/ODPanels.h"

class QMoveEvent;
class QResizeEvent;

namespace od {

class ODPalette;

/// The shared palettes by class name. It lets them go when the core announces
/// "ODBridgeWillTerminate"; from then on no palette is made again.
class ODPaletteHolder {
 public:
  /// The holder; null after termination.
  static ODPaletteHolder* sharedHolder();
  ODPalette* paletteForName(const std::string& name) const;
  void setPalette(ODPalette* palette, const std::string& name);
  /// The palettes in the order they were made.
  std::vector<ODPalette*> palettes() const;
  /// Sends every palette prepareToTerminate, drops the holder and sets the terminated flag.
  static void bridgeWillTerminate();
  static bool isTerminated();

 private:
  std::vector<std::pair<std::string, QPointer<ODPalette>>> storage_;
};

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

  /// The shared palette of class T (made on first use; T answers its class name as
  /// kClassName); null after termination. The base class has none.
  template <class T>
  static T* sharedInstance() {
    ODPaletteHolder* holder = ODPaletteHolder::sharedHolder();
    if (!holder) return nullptr;
    if (ODPalette* p = holder->paletteForName(T::kClassName)) return static_cast<T*>(p);
    return new T;  // registers itself under its autosave name
  }
  template <class T>
  static T* sharedInstanceIfExists() {
    ODPaletteHolder* holder = ODPaletteHolder::sharedHolder();
    return holder ? static_cast<T*>(holder->paletteForName(T::kClassName)) : nullptr;
  }

  /// The stored "<name>Visible" flag; NO when none is stored.
  bool isPaletteVisibleByDefault() const { return isPaletteVisibleByDefault(false); }
  void setIsPaletteVisibleByDefault(bool visible);
  /// Hides every shown palette, keeping it visible by default, so showDefaultPalettes
  /// brings it back.
  static void hideAllPalettes();
  /// Deletes every palette still alive, once the event loop has ended: palettes have no
  /// parent, and the application's end frees no top-level window.
  static void deleteAllPalettes();
  static void showDefaultPalettes();
  /// NO as soon as one palette is visible by default but not shown.
  static bool isDefaultPalettesShowen();
  /// Hides a shown palette without changing its preference; showAgain undoes only that.
  void temporaryHide();
  void showAgain();
  bool isTemporaryHidden() const { return isTemporaryHidden_; }
  /// The rectangle (screen coordinates, y upward) moved, and if need be cut, into the
  /// visible frame of the screen it overlaps most (strictly larger wins); the main
  /// screen's when it overlaps none.
  static CGRect constrainFrameRectToScreensVisibleFrame(CGRect r, const std::vector<CGRect>& visibleFrames,
                                                        CGRect mainVisibleFrame);
  /// The same over the screens of the display.
  static CGRect constrainFrameRectToScreensVisibleFrame(CGRect r);
  void constrainFrameToScreensVisibleFrame();
  ~ODPalette() override;

  /// Posted (the palette as sender) whenever a palette shows or hides, however that came
  /// about: the controls that show it follow.
  static constexpr const char* kVisibilityDidChangeNotification = "ODPaletteVisibilityDidChange";

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  /// The user's close: the palette is hidden by default from then on.
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void saveFrame();

  std::string autosaveName_;
  bool restoring_ = false;
  bool isTemporaryHidden_ = false;
  std::uint64_t terminateToken_ = 0;
};

}  // namespace od
