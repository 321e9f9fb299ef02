/*
 * Edits a private copy of a layout through number fields, and holds the unit arithmetic for
 * resolutions. A typed value runs through a validate method, which only computes the value to
 * keep, then through a setter, which writes it and calls notify. begin must come first: without a
 * layout or a selection, the readers fall back to fixed values and the field setters return early.
 * The selection begin makes shares its zone object with the layout's list, so changing it changes
 * the layout.
 */
#include "CollageMaker/PicturePackage/ODPicturePackageEditor.h"

#include <algorithm>

#include "Backend/Utils/Services/ODUtilities.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "CollageMaker/PicturePackage/ODPicturePackageGeometry.h"

namespace od {

// ---- Resolution per unit ------------------------------------------------------------

double packageUnitsPerInch(std::uint32_t unit) {
  if (unit == kPackageUnitPixel) return 0;  // a pixel has no length without a resolution
  return ODUtilities::sharedUtilities().convertValue(1.0, kPackageUnitInch, SInt64(unit), 0);
}

double packageResolutionToUnit(double pixelsPerInch, std::uint32_t unit) {
  const double factor = packageUnitsPerInch(unit);
  // More units per inch means fewer pixels per unit: 300 per inch is about 118.11 per centimetre
  // (300 / 2.54).
  return factor > 0 ? pixelsPerInch / factor : pixelsPerInch;
}

double packageResolutionFromUnit(double pixelsPerUnit, std::uint32_t unit) {
  const double factor = packageUnitsPerInch(unit);
  return factor > 0 ? pixelsPerUnit * factor : pixelsPerUnit;
}

std::vector<std::uint32_t> packageLengthUnits() {
  return {kPackageUnitMillimetre, kPackageUnitCentimetre, kPackageUnitInch, kPackageUnitPoint, kPackageUnitPica};
}

void ODPicturePackageAdvancedSettings::setResolutionWithKind(double value) {
  // std::clamp lets NaN through, because its comparisons are all false, so non-finite input is
  // dropped here and the old resolution stays.
  if (!std::isfinite(value)) return;
  value = std::clamp(value, kPackageResolutionMinimum, kPackageResolutionMaximum);
  // The limits apply before the conversion, so the stored figure may exceed them: 6000 per
  // centimetre is kept as 15240 per inch.
  resolution = packageResolutionFromUnit(value, resolutionUnitKind);
}

bool isPackagePresetNameValid(const std::string& name, const std::vector<std::string>& nameList) {
  // An empty name would give the preset no file name of its own.
  if (name.empty()) return false;
  return std::find(nameList.begin(), nameList.end(), name) == nameList.end();
}

// ---- The layout editor ----------------------------------------------------------------

void ODPicturePackageEditor::begin(const ODPicturePackageLayout& current) {
  editorLayout_ = current.copy();
  currentZone_ = editorLayout_->zoneList().empty() ? nullptr : editorLayout_->zoneList().front();
  notify();
}

void ODPicturePackageEditor::end() {
  editorLayout_.reset();
  currentZone_.reset();
  notify();
}

void ODPicturePackageEditor::setCurrentZone(ODPicturePackageZonePtr zone) {
  currentZone_ = std::move(zone);
  notify();
}

std::string ODPicturePackageEditor::editorModeWindowTitle() const {
  return getLocalizedString("Picture Package") + " - " + getLocalizedString("Layout Editor") + " : " +
         (editorLayout_ ? editorLayout_->name() : std::string());
}

int ODPicturePackageEditor::pageSizeSelectorTag() const {
  if (!editorLayout_) return 7;
  const std::vector<ODLayoutPageSize> sizes = predefinedPageSizeList();
  const ODLayoutPageSize edited{std::string(), editorLayout_->pageSize(), editorLayout_->unitType()};
  for (std::size_t i = 0; i < sizes.size(); ++i)
    if (sizes[i].isEqualToPageSize(edited)) return int(i) + 1;
  return 7;
}

CGRect ODPicturePackageEditor::pageRect() const {
  return editorLayout_ ? CGRect{{0, 0}, editorLayout_->pageSize()} : CGRect{};
}

CGRect ODPicturePackageEditor::currentZoneVisibleBounds() const {
  if (!editorLayout_ || !currentZone_) return {};
  return zoneInsidePage(currentZone_->bounds(), editorLayout_->pageSize());
}

double ODPicturePackageEditor::currentZoneAspectRatio() const {
  const CGRect r = currentZoneVisibleBounds();
  // zoneInsidePage gives either all zeros or two positive sides, so past this test the ratio is
  // above zero and the side methods can divide by it.
  if (!currentZone_ || r.size.height == 0) return 1;
  return r.size.width / r.size.height;
}

// Puts the visible rectangle at the proposed place and lets validateMoveZoneBounds push it back:
// on a page 8 wide, a visible width of 3 typed to x = 6 ends at 5. A missing value gives 0.
double ODPicturePackageEditor::validateZoneOrigin(std::optional<double> value, bool horizontal) const {
  if (!value) return 0;
  CGRect r = currentZoneVisibleBounds();
  (horizontal ? r.origin.x : r.origin.y) = *value;
  const CGRect kept = validateMoveZoneBounds(r, pageRect());
  return horizontal ? kept.origin.x : kept.origin.y;
}

double ODPicturePackageEditor::validateZoneSide(std::optional<double> value, bool width) const {
  if (!value) return width ? minimumZoneSize_.width : minimumZoneSize_.height;
  const CGRect visible = currentZoneVisibleBounds();
  const double ratio = currentZoneAspectRatio();
  CGRect r = visible;
  if (width) {
    r.size.width = *value;
    if (keepAspectRatio_) r.size.height = *value / ratio;
  } else {
    r.size.height = *value;
    if (keepAspectRatio_) r.size.width = *value * ratio;
  }
  // The flag only steers the origin, and just the size is read back, so kResizeRight serves for
  // heights too. On a 5 by 8 page, a 4 by 2 zone at (0, 0) with its ratio kept and width 6 typed
  // is proposed as 6 by 3, cut to 5 by 3, then to 5 by 2.5.
  const CGRect kept =
      validateResizeZoneBounds(r, kResizeRight, visible, minimumZoneSize_, pageRect(), keepAspectRatio_);
  return width ? kept.size.width : kept.size.height;
}

void ODPicturePackageEditor::setZoneOrigin(double v, bool horizontal) {
  if (!currentZone_) return;
  if (horizontal) currentZone_->setLeft(v);
  else currentZone_->setTop(v);
  notify();
}

void ODPicturePackageEditor::setZoneSide(double v, bool width) {
  if (!currentZone_) return;
  if (keepAspectRatio_) {
    // Both sides from the proportions measured before the change.
    const CGRect visible = currentZoneVisibleBounds();
    const double ratio = currentZoneAspectRatio();
    currentZone_->setBounds({visible.origin, width ? CGSize{v, v / ratio} : CGSize{v * ratio, v}});
  } else if (width) {
    currentZone_->setWidth(v);
  } else {
    currentZone_->setHeight(v);
  }
  notify();
}

double ODPicturePackageEditor::pageWidth() const { return editorLayout_ ? editorLayout_->pageWidth() : 0; }
double ODPicturePackageEditor::pageHeight() const { return editorLayout_ ? editorLayout_->pageHeight() : 0; }

double ODPicturePackageEditor::validatePageSide(std::optional<double> value, bool width) const {
  if (!editorLayout_) return 0;
  const CGSize minimum = editorLayout_->minPageSize();
  const double least = width ? minimum.width : minimum.height;
  return value && std::isfinite(*value) ? std::max(*value, least) : least;
}

void ODPicturePackageEditor::pageSizeChanged() {
  // The fields follow the page; the page view keeps its own selection.
  currentZone_.reset();
  notify();
}

void ODPicturePackageEditor::setPageSide(double v, bool width) {
  if (!editorLayout_) return;
  if (width) editorLayout_->setPageWidth(v);
  else editorLayout_->setPageHeight(v);
  pageSizeChanged();
}

void ODPicturePackageEditor::setUnitType(std::uint32_t unit) {
  if (!editorLayout_ || unit == editorLayout_->unitType()) return;
  // Size and unit are read before the setters below replace them, as both scale factors need the
  // old values. From inches to centimetres an 8 by 10 page becomes 20.32 by 25.4, both factors are
  // 2.54, and a zone at x = 1 moves to 2.54.
  const CGSize old = editorLayout_->pageSize();
  // At resolution 1 a pixel counts as one inch.
  const CGSize now = ODUtilities::sharedUtilities().convertSize(old, SInt64(editorLayout_->unitType()), SInt64(unit), 1);
  editorLayout_->setUnitType(unit);
  editorLayout_->setPageSize(now);
  const double sx = old.width != 0 ? now.width / old.width : 1;
  const double sy = old.height != 0 ? now.height / old.height : 1;
  for (const ODPicturePackageZonePtr& zone : editorLayout_->zoneList()) {
    const CGRect b = zone->bounds();
    zone->setBounds({{b.origin.x * sx, b.origin.y * sy}, {b.size.width * sx, b.size.height * sy}});
  }
  pageSizeChanged();
}

void ODPicturePackageEditor::selectPredefinedPageSize(const ODLayoutPageSize& size) {
  if (!editorLayout_) return;
  // Must come before setPageSize, since setUnitType overwrites the page size with the converted
  // old one. When the unit differs, changed fires twice, as setUnitType notifies by itself.
  setUnitType(size.unitKind);
  editorLayout_->setPageSize(size.size);
  pageSizeChanged();
}

void ODPicturePackageEditor::addZone() {
  if (!editorLayout_) return;
  const double w = editorLayout_->pageWidth(), h = editorLayout_->pageHeight();
  auto zone = ODPicturePackageZone::picturePackageZoneWithBounds({{w * 0.25, h * 0.25}, {w * 0.5, h * 0.5}});
  editorLayout_->insertZone(zone, 0);
  currentZone_ = zone;
  notify();
}

void ODPicturePackageEditor::deleteZone() {
  if (!editorLayout_ || !currentZone_) return;
  const auto& zones = editorLayout_->zoneList();
  // Matching is by value, so among zones with equal rectangles the first in the list is the one
  // removed.
  const auto it = std::find_if(zones.begin(), zones.end(),
                               [&](const ODPicturePackageZonePtr& z) { return z->isEqualToZone(*currentZone_); });
  if (it == zones.end()) return;
  const std::size_t i = std::size_t(it - zones.begin());
  // The neighbour is picked before the removal, while the indices still hold: of three zones,
  // deleting index 1 selects index 2, and deleting index 2 selects index 1.
  if (i + 1 < zones.size()) currentZone_ = zones[i + 1];
  else if (i > 0) currentZone_ = zones[i - 1];
  else currentZone_.reset();
  editorLayout_->removeZoneAtIndex(i);
  notify();
}

// Stores the rectangle without clamping it, unlike the enter methods, which validate first.
void ODPicturePackageEditor::setCurrentZoneBounds(CGRect bounds) {
  if (!currentZone_) return;
  currentZone_->setBounds(bounds);
  notify();
}

}  // namespace od
