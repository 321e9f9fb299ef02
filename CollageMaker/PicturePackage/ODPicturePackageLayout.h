// The picture package's model: a layout is a named page size in a length unit with an
// ordered list of zones; a zone is a rectangle on the page (origin at the page's top-left
// corner, y growing downwards, in the layout's unit) that may show one picture; a zone
// picture names one image file through a browser item. The first zone is drawn on top
// and receives pictures first. The classes hold data only; they draw nothing and touch
// no file.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/PropertyValue.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Length units of page sizes and zones (the units the program converts between).
enum ODPicturePackageUnit : std::uint32_t {
  kPackageUnitPixel = 1,
  kPackageUnitMillimetre = 2,
  kPackageUnitCentimetre = 3,
  kPackageUnitInch = 4,
  kPackageUnitPoint = 5,
  kPackageUnitPica = 6,
};

/// One picture placed in zones: the browser item of its file. Several zones may share one.
class ODPicturePackageZoneImage {
 public:
  explicit ODPicturePackageZoneImage(ODItem::Ptr item) : imageItem_(std::move(item)) {}
  const ODItem::Ptr& imageItem() const { return imageItem_; }
  /// The file's path; empty without an item.
  std::string imagePath() const { return imageItem_ ? imageItem_->url() : std::string(); }
  /// The item's URL (this system names files by their paths).
  std::string imageURL() const { return imagePath(); }

 private:
  ODItem::Ptr imageItem_;
};
using ODPicturePackageZoneImagePtr = std::shared_ptr<ODPicturePackageZoneImage>;

class ODPicturePackageZone : public ArchivableObject {
 public:
  ODPicturePackageZone() = default;
  explicit ODPicturePackageZone(CGRect bounds) : bounds_(bounds) {}
  static std::shared_ptr<ODPicturePackageZone> picturePackageZoneWithBounds(CGRect bounds) {
    return std::make_shared<ODPicturePackageZone>(bounds);
  }

  const CGRect& bounds() const { return bounds_; }
  void setBounds(CGRect bounds) { bounds_ = bounds; }
  double left() const { return bounds_.origin.x; }
  double top() const { return bounds_.origin.y; }
  double width() const { return bounds_.size.width; }
  double height() const { return bounds_.size.height; }
  void setLeft(double v) { bounds_.origin.x = v; }
  void setTop(double v) { bounds_.origin.y = v; }
  void setWidth(double v) { bounds_.size.width = v; }
  void setHeight(double v) { bounds_.size.height = v; }

  const ODPicturePackageZoneImagePtr& image() const { return image_; }
  void setImage(ODPicturePackageZoneImagePtr image) { image_ = std::move(image); }

  /// The same bounds and the same picture object.
  std::shared_ptr<ODPicturePackageZone> copy() const { return std::make_shared<ODPicturePackageZone>(*this); }
  /// Equal rectangles (origin and size); pictures do not count.
  bool isEqualToZone(const ODPicturePackageZone& other) const;
  /// "{{x, y}, {width, height}}".
  std::string description() const;

  // Archive: "x", "y", "w", "h"; the picture is not archived.
  std::vector<std::string> archiveClassNames() const override { return {"ODPicturePackageZone", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ODPicturePackageZone> decode(KeyedUnarchiver& coder);

 private:
  CGRect bounds_{};
  ODPicturePackageZoneImagePtr image_;
};
using ODPicturePackageZonePtr = std::shared_ptr<ODPicturePackageZone>;

class ODPicturePackageLayout : public ArchivableObject {
 public:
  /// An empty layout: no name, inches, page size zero.
  ODPicturePackageLayout() = default;
  /// Name, inches, page size and the zones given.
  static std::shared_ptr<ODPicturePackageLayout> picturePackageLayoutWithName(const std::string& name, CGSize pageSize,
                                                                               std::vector<ODPicturePackageZonePtr> zones);
  /// A layout (in inches) from "name" (text), "size" ("{w, h}") and "zones" (array of
  /// "{{x, y}, {w, h}}"); values of another type are ignored, unparsable texts give zeros.
  static std::shared_ptr<ODPicturePackageLayout> picturePackageLayoutWithProperties(const PropertyValue& properties);

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  std::uint32_t unitType() const { return unitType_; }
  void setUnitType(std::uint32_t unit) { unitType_ = unit; }
  const CGSize& pageSize() const { return pageSize_; }
  void setPageSize(CGSize size) { pageSize_ = size; }
  double pageWidth() const { return pageSize_.width; }
  double pageHeight() const { return pageSize_.height; }
  void setPageWidth(double w) { pageSize_.width = w; }
  void setPageHeight(double h) { pageSize_.height = h; }

  const std::vector<ODPicturePackageZonePtr>& zoneList() const { return zones_; }
  void setZoneList(std::vector<ODPicturePackageZonePtr> zones) { zones_ = std::move(zones); }
  void insertZone(ODPicturePackageZonePtr zone, std::size_t index);
  void removeZoneAtIndex(std::size_t index);

  /// Same name, unit and page size; every zone copied (the copies keep their pictures).
  std::shared_ptr<ODPicturePackageLayout> copy() const;
  /// The same unit, page width and height and zone rectangles in the same order; names
  /// and pictures do not count.
  bool isEqualToLayout(const ODPicturePackageLayout& other) const;
  /// "name: %@, size: {w, h}, zones: (...)".
  std::string description() const;
  /// The smallest page the layout editor accepts: 1 x 1 inch in the layout's unit.
  CGSize minPageSize() const;

  /// The zones' pictures in zone order (a shared picture once per zone holding it).
  std::vector<ODPicturePackageZoneImagePtr> fetchZoneImageList() const;
  void clearZoneImageList();
  /// Hands the pictures out in zone order; with fillAll they repeat until every zone
  /// holds one, without it the first zones receive them and the others keep theirs.
  void addImagesToZones(const std::vector<ODPicturePackageZoneImagePtr>& images, bool fillAll);

  /// A unit the program converts (1 to 6) and a page size finite and above zero: what a
  /// stored preset must have to be offered.
  bool isUsable() const;

  // Archive: "name", "unitType", "pageWidth", "pageHeight", "zoneList".
  std::vector<std::string> archiveClassNames() const override { return {"ODPicturePackageLayout", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ODPicturePackageLayout> decode(KeyedUnarchiver& coder);
  /// Registers the two model classes with the unarchiver (once).
  static void registerArchiveClasses();
  /// The layout of a preset file's bytes: only the model's classes and plain values may
  /// appear in it, and only a usable layout is answered; none otherwise.
  static std::shared_ptr<ODPicturePackageLayout> layoutFromArchive(const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> archive() const;

  /// Most zones a layout read from a file may have.
  static constexpr std::size_t kMaximumZones = 4096;

 private:
  std::string name_;
  std::uint32_t unitType_ = kPackageUnitInch;
  CGSize pageSize_{};
  std::vector<ODPicturePackageZonePtr> zones_;
};
using ODPicturePackageLayoutPtr = std::shared_ptr<ODPicturePackageLayout>;

/// A length a page may have: finite and above zero.
inline bool isPackageLengthPositive(double v) { return std::isfinite(v) && v > 0; }

/// "{w, h}" and "{{x, y}, {w, h}}" as the platform's size and rectangle strings give
/// them: the numbers in order, whatever braces and commas stand around them; zeros for
/// what is missing.
CGSize packageSizeFromString(const std::string& text);
CGRect packageRectFromString(const std::string& text);
std::string packageStringFromSize(CGSize size);
std::string packageStringFromRect(CGRect rect);

}  // namespace od
