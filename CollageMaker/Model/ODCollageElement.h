// The things placed on a collage page: elements with a location (a rectangle and an
// angle), slides that show a cropped image, text elements (no content of their own) and
// the resource locations that name a slide's image. Geometry is unflipped: y grows
// upwards, angles are degrees counter-clockwise.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Backend/Utils/KeyValueObserving.h"
#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// A rectangle with an angle: an element's place in page points, or a crop of a picture
/// in units of its width and height (y from the bottom edge).
struct ODElementLocation {
  CGRect bounds{};
  double angle = 0;
  friend bool operator==(const ODElementLocation&, const ODElementLocation&) = default;
};

/// A location and a crop carried together through a layout switch.
struct ODElementLocationAndCrop {
  ODElementLocation location;
  ODElementLocation cropLocation;
};

/// Where an image is: a file, or the name of a member of a collage package's resources.
class ODCollageResourceLocation : public ArchivableObject, public ODKeyValueObservable {
 public:
  static std::shared_ptr<ODCollageResourceLocation> locationWithURL(const std::string& path);

  /// The file's absolute path; empty for none.
  const std::string& url() const { return url_; }
  void setURL(const std::string& path);
  const std::string& persistentResourceID() const { return resourceID_; }
  void setPersistentResourceID(const std::string& id) { resourceID_ = id; }

  std::shared_ptr<ODCollageResourceLocation> copy() const;

  std::vector<std::string> archiveClassNames() const override { return {"ODCollageResourceLocation", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  std::string url_;
  std::string resourceID_;
};
using ODCollageResourceLocationPtr = std::shared_ptr<ODCollageResourceLocation>;

class ODCollageElement : public ArchivableObject, public ODKeyValueObservable {
 public:
  ODCollageElement() = default;

  const ODElementLocation& location() const { return location_; }
  /// Stores the location, announcing "bounds" and "rotationAngle" only for what changed,
  /// and "location"; nothing when both are unchanged.
  void setLocation(const ODElementLocation& location);
  void setLocationWithBounds(CGRect bounds, double rotationAngle) { setLocation({bounds, rotationAngle}); }

  CGRect bounds() const { return location_.bounds; }
  void setBounds(CGRect bounds) { setLocation({bounds, location_.angle}); }
  double rotationAngle() const { return location_.angle; }
  void setRotationAngle(double angle) { setLocation({location_.bounds, angle}); }
  double left() const { return location_.bounds.origin.x; }
  double top() const { return location_.bounds.origin.y; }
  double width() const { return location_.bounds.size.width; }
  double height() const { return location_.bounds.size.height; }
  void setLeft(double v);
  void setTop(double v);
  void setWidth(double v);
  void setHeight(double v);

  /// The files the element refers to (none for a plain element).
  virtual void enumerateExternalItems(const std::function<void(const ODCollageResourceLocationPtr&)>& block) const;
  virtual void enumerateUsedImages(const std::function<void(const ODCollageResourceLocationPtr&)>& block) const;

  virtual std::shared_ptr<ODCollageElement> copy() const;

  std::vector<std::string> archiveClassNames() const override { return {"ODCollageElement", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 protected:
  /// Reads the element keys; values that are not finite read as 0.
  void decodeLocation(KeyedUnarchiver& coder);
  ODElementLocation location_{};
};
using ODCollageElementPtr = std::shared_ptr<ODCollageElement>;

class ODCollageSlide : public ODCollageElement {
 public:
  ODCollageSlide() { cropLocation_.bounds = {{0, 0}, {1, 1}}; }
  static std::shared_ptr<ODCollageSlide> collageSlideWithBounds(CGRect bounds);

  const ODCollageResourceLocationPtr& imageRL() const { return imageRL_; }
  /// A different location object (even an equal one) resets the crop to the whole image.
  void setImageRL(const ODCollageResourceLocationPtr& location);
  const ODElementLocation& cropLocation() const { return cropLocation_; }
  void setCropLocation(const ODElementLocation& crop);

  /// The same place and angle; image and crop take no part.
  bool isEqual(const ODCollageElement& other) const;
  std::string description() const;

  /// The crop of the image (the image itself for the whole-image crop); none when the
  /// crop leaves no pixels of it.
  CGPtr<CGImage> createCroppedImageFromImage(CGImageRef image, bool imageIsFlipped) const;
  /// The largest centred part of the image with the aspect ratio (width / height).
  static CGPtr<CGImage> createSlideImageFromImage(CGImageRef image, double slideAspectRatio, bool imageIsFlipped);
  /// The crop first, then the centred part of it.
  CGPtr<CGImage> createSlideImageFromImageCropped(CGImageRef image, double slideAspectRatio, bool imageIsFlipped) const;
  /// The centred crop in image units.
  static ODElementLocation centerCropWithAspectRatio(double slideAspectRatio, double imageAspectRatio);

  void enumerateExternalItems(const std::function<void(const ODCollageResourceLocationPtr&)>& block) const override;
  void enumerateUsedImages(const std::function<void(const ODCollageResourceLocationPtr&)>& block) const override;
  std::shared_ptr<ODCollageElement> copy() const override;

  std::vector<std::string> archiveClassNames() const override {
    return {"ODCollageSlide", "ODCollageElement", "NSObject"};
  }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  ODCollageResourceLocationPtr imageRL_;
  ODElementLocation cropLocation_{};
};
using ODCollageSlidePtr = std::shared_ptr<ODCollageSlide>;

/// A text element: it only ever comes out of an archive, and keeps nothing of it.
class ODCollageText : public ODCollageElement {
 public:
  const std::shared_ptr<AttributedString>& text() const { return text_; }
  void setText(std::shared_ptr<AttributedString> text) { text_ = std::move(text); }
  std::shared_ptr<ODCollageElement> copy() const override;
  std::vector<std::string> archiveClassNames() const override {
    return {"ODCollageText", "ODCollageElement", "NSObject"};
  }
  void encodeWithCoder(KeyedArchiver&) const override {}
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  std::shared_ptr<AttributedString> text_;
};

}  // namespace od
