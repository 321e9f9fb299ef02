// The picture package's layout editor without a toolkit: a copy of the current layout
// whose page size, unit and zones the user changes through number fields and the page
// view, and the rules of the two small sheets beside it (the rendered page's resolution
// shown per a chosen unit, and the name a preset is saved under). The window shows the
// editor's state and sends the fields' values here; tests drive it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CollageMaker/PicturePackage/ODPicturePackageLayout.h"
#include "CollageMaker/PicturePackage/ODPicturePackageLibrary.h"

namespace od {

// ---- Resolution per unit ------------------------------------------------------------

/// How many of the unit make one inch (2.54 for cm); 0 for a unit without a length.
double packageUnitsPerInch(std::uint32_t unit);
/// Pixels per inch shown per the unit, and a value typed per the unit back to pixels per
/// inch. A unit without a length leaves the value as it is.
double packageResolutionToUnit(double pixelsPerInch, std::uint32_t unit);
double packageResolutionFromUnit(double pixelsPerUnit, std::uint32_t unit);
/// The resolution field's limits, in the unit shown.
inline constexpr double kPackageResolutionMinimum = 1;
inline constexpr double kPackageResolutionMaximum = 6000;
/// The units a length field offers: millimetre, centimetre, inch, point and pica (the
/// pixel has no length of its own).
std::vector<std::uint32_t> packageLengthUnits();

/// The advanced settings sheet's values: the resolution kept per inch whatever unit it
/// is shown in, and the colour mode.
struct ODPicturePackageAdvancedSettings {
  double resolution = 300;
  std::int64_t colorMode = 6;
  std::uint32_t resolutionUnitKind = kPackageUnitInch;
  double resolutionWithKind() const { return packageResolutionToUnit(resolution, resolutionUnitKind); }
  /// A typed value, held within the field's limits in the shown unit.
  void setResolutionWithKind(double value);
};

/// A preset name may be used: not empty and equal (exactly, letter case counting) to
/// none of the names in use.
bool isPackagePresetNameValid(const std::string& name, const std::vector<std::string>& nameList);

// ---- The layout editor ----------------------------------------------------------------

class ODPicturePackageEditor {
 public:
  /// Starts editing a copy of the layout (its zones keep their pictures); the first zone
  /// is selected.
  void begin(const ODPicturePackageLayout& current);
  /// Drops the edited copy and the selection.
  void end();
  bool isEditing() const { return bool(editorLayout_); }
  const ODPicturePackageLayoutPtr& editorLayout() const { return editorLayout_; }

  const ODPicturePackageZonePtr& currentZone() const { return currentZone_; }
  void setCurrentZone(ODPicturePackageZonePtr zone);
  bool keepAspectRatio() const { return keepAspectRatio_; }
  void setKeepAspectRatio(bool keep) { keepAspectRatio_ = keep; }
  /// The smallest zone the page view lets a side shrink to (in the layout's unit).
  CGSize minimumZoneSize() const { return minimumZoneSize_; }
  void setMinimumZoneSize(CGSize size) { minimumZoneSize_ = size; }

  /// "Picture Package - Layout Editor : <name>".
  std::string editorModeWindowTitle() const;
  /// The page-size menu's tag for the edited page: 1 to 6 for the predefined size of
  /// that unit and exact size, 7 ("Custom") otherwise.
  int pageSizeSelectorTag() const;

  /// The selected zone's part inside the page (all zero without a selection).
  CGRect currentZoneVisibleBounds() const;
  /// Visible width over height; 1 without a selection or with no visible height.
  double currentZoneAspectRatio() const;

  // Zone fields: a proposed value is replaced by the one kept (clamped into the page,
  // at least the minimum size, in proportion when asked); the setters take it.
  double zoneXPos() const { return currentZoneVisibleBounds().origin.x; }
  double zoneYPos() const { return currentZoneVisibleBounds().origin.y; }
  double zoneWidth() const { return currentZoneVisibleBounds().size.width; }
  double zoneHeight() const { return currentZoneVisibleBounds().size.height; }
  double validateZoneXPos(std::optional<double> value) const { return validateZoneOrigin(value, true); }
  double validateZoneYPos(std::optional<double> value) const { return validateZoneOrigin(value, false); }
  double validateZoneWidth(std::optional<double> value) const { return validateZoneSide(value, true); }
  double validateZoneHeight(std::optional<double> value) const { return validateZoneSide(value, false); }
  void setZoneXPos(double x) { setZoneOrigin(x, true); }
  void setZoneYPos(double y) { setZoneOrigin(y, false); }
  void setZoneWidth(double w) { setZoneSide(w, true); }
  void setZoneHeight(double h) { setZoneSide(h, false); }
  /// A field's value typed by the user: validated, then set.
  void enterZoneXPos(double v) { setZoneXPos(validateZoneXPos(v)); }
  void enterZoneYPos(double v) { setZoneYPos(validateZoneYPos(v)); }
  void enterZoneWidth(double v) { setZoneWidth(validateZoneWidth(v)); }
  void enterZoneHeight(double v) { setZoneHeight(validateZoneHeight(v)); }

  // Page fields: at least one inch in the layout's unit.
  double pageWidth() const;
  double pageHeight() const;
  double validatePageWidth(std::optional<double> value) const { return validatePageSide(value, true); }
  double validatePageHeight(std::optional<double> value) const { return validatePageSide(value, false); }
  void setPageWidth(double w) { setPageSide(w, true); }
  void setPageHeight(double h) { setPageSide(h, false); }
  void enterPageWidth(double v) { setPageWidth(validatePageWidth(v)); }
  void enterPageHeight(double v) { setPageHeight(validatePageHeight(v)); }

  /// A new unit: the page size is converted to it and every zone scaled with the page.
  void setUnitType(std::uint32_t unit);
  /// A predefined page size: its unit first (converting as above), then its size; the
  /// zones keep their places on the new page.
  void selectPredefinedPageSize(const ODLayoutPageSize& size);

  /// A zone of half the page's size, centred, at the front of the list and selected.
  void addZone();
  /// Deletes the selected zone (found by equal rectangles); the next zone, or the one
  /// before when it was the last, becomes selected. Nothing without a selection.
  void deleteZone();

  /// The selected zone's bounds from a move or resize in the page view.
  void setCurrentZoneBounds(CGRect bounds);

  /// Told after every change of the edited copy or of the selection.
  std::function<void()> changed;

 private:
  CGRect pageRect() const;
  double validateZoneOrigin(std::optional<double> value, bool horizontal) const;
  double validateZoneSide(std::optional<double> value, bool width) const;
  void setZoneOrigin(double v, bool horizontal);
  void setZoneSide(double v, bool width);
  double validatePageSide(std::optional<double> value, bool width) const;
  void setPageSide(double v, bool width);
  void pageSizeChanged();
  void notify() {
    if (changed) changed();
  }

  ODPicturePackageLayoutPtr editorLayout_;
  ODPicturePackageZonePtr currentZone_;
  bool keepAspectRatio_ = false;
  CGSize minimumZoneSize_{0.05, 0.05};
};

}  // namespace od
