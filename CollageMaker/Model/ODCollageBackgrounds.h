// The page backgrounds of a collage: nothing, transparent, an image, a pattern, a plain
// colour or a gradient. Each draws itself into a rectangle of a Quartz context.
#pragma once

#include <cstdint>
#include <memory>

#include "Backend/Utils/KeyValueObserving.h"
#include "CollageMaker/Model/ODCollageElement.h"
#include "CollageMaker/Model/ODCollageImageFetcher.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

enum ODCollageCanvasBackgroundType : std::int64_t {
  kODCollageBackgroundNone = 0,
  kODCollageBackgroundTransparent = 1,
  kODCollageBackgroundImage = 2,
  kODCollageBackgroundPattern = 3,
  kODCollageBackgroundColor = 4,
  kODCollageBackgroundGradient = 5,
};

/// A colour as the archives keep it.
using ODCollageColorPtr = std::shared_ptr<ArchivedColor>;
/// The colour as a Quartz colour (none for none).
CGPtr<CGColor> collageCGColor(const ArchivedColor* color);

/// A colour that tiles an image (kept with the image's pixels in archives).
class ODCollagePatternColor : public ArchivableObject {
 public:
  explicit ODCollagePatternColor(CGPtr<CGImage> image) : image_(std::move(image)) {}
  CGImageRef image() const { return image_.get(); }
  /// Fills the rectangle with the tiles, the first at the rectangle's lower left corner.
  void fillRect(CGContextRef context, CGRect rect) const;

  std::vector<std::string> archiveClassNames() const override {
    return {"ODCollagePatternColor", "NSColor", "NSObject"};
  }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  CGPtr<CGImage> image_;
};

class ODCollageCanvasBackground : public ArchivableObject, public ODKeyValueObservable {
 public:
  virtual std::int64_t type() const = 0;
  /// Draws the background filling the rectangle, inside a saved graphics state.
  virtual void drawBackgroundInRect(CGContextRef context, CGRect rect, ODCollageImageFetcher* fetcher) const = 0;
  virtual std::shared_ptr<ODCollageCanvasBackground> copy() const = 0;
};
using ODCollageCanvasBackgroundPtr = std::shared_ptr<ODCollageCanvasBackground>;

class ODCollageCanvasBackgroundTransparent : public ODCollageCanvasBackground {
 public:
  std::int64_t type() const override { return kODCollageBackgroundTransparent; }
  void drawBackgroundInRect(CGContextRef, CGRect, ODCollageImageFetcher*) const override {}
  ODCollageCanvasBackgroundPtr copy() const override { return std::make_shared<ODCollageCanvasBackgroundTransparent>(); }
  std::vector<std::string> archiveClassNames() const override {
    return {"ODCollageCanvasBackgroundTransparent", "NSObject"};
  }
  void encodeWithCoder(KeyedArchiver&) const override {}
};

class ODCollageCanvasBackgroundImage : public ODCollageCanvasBackground {
 public:
  std::int64_t type() const override { return kODCollageBackgroundImage; }
  const ODCollageResourceLocationPtr& imageRL() const { return imageRL_; }
  void setImageRL(ODCollageResourceLocationPtr location);
  /// White, then the image cut to the rectangle's proportions (centred) over it.
  void drawBackgroundInRect(CGContextRef context, CGRect rect, ODCollageImageFetcher* fetcher) const override;
  ODCollageCanvasBackgroundPtr copy() const override;
  std::vector<std::string> archiveClassNames() const override { return {"ODCollageCanvasBackgroundImage", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  ODCollageResourceLocationPtr imageRL_;
};

class ODCollageCanvasBackgroundPattern : public ODCollageCanvasBackground {
 public:
  std::int64_t type() const override { return kODCollageBackgroundPattern; }
  CGImageRef patternImage() const { return patternImage_.get(); }
  /// A different image also makes the pattern colour from it.
  void setPatternImage(CGImageRef image);
  const std::shared_ptr<ODCollagePatternColor>& patternColor() const { return patternColor_; }
  void setPatternColor(std::shared_ptr<ODCollagePatternColor> color);
  void drawBackgroundInRect(CGContextRef context, CGRect rect, ODCollageImageFetcher* fetcher) const override;
  ODCollageCanvasBackgroundPtr copy() const override;
  std::vector<std::string> archiveClassNames() const override {
    return {"ODCollageCanvasBackgroundPattern", "NSObject"};
  }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  CGPtr<CGImage> patternImage_;
  std::shared_ptr<ODCollagePatternColor> patternColor_;
};

class ODCollageCanvasBackgroundColor : public ODCollageCanvasBackground {
 public:
  ODCollageCanvasBackgroundColor() : color_(ArchivedColor::whiteColor()) {}
  std::int64_t type() const override { return kODCollageBackgroundColor; }
  const ODCollageColorPtr& color() const { return color_; }
  void setColor(ODCollageColorPtr color);
  void drawBackgroundInRect(CGContextRef context, CGRect rect, ODCollageImageFetcher* fetcher) const override;
  ODCollageCanvasBackgroundPtr copy() const override;
  std::vector<std::string> archiveClassNames() const override { return {"ODCollageCanvasBackgroundColor", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  ODCollageColorPtr color_;
};

class ODCollageCanvasBackgroundGradient : public ODCollageCanvasBackground {
 public:
  ODCollageCanvasBackgroundGradient();
  std::int64_t type() const override { return kODCollageBackgroundGradient; }
  std::int64_t gradientType() const { return gradientType_; }
  void setGradientType(std::int64_t type);
  bool gradientTypeLinearIsActive() const { return gradientType_ == 1; }
  bool gradientTypeRadialIsActive() const { return gradientType_ == 2; }
  const ODCollageColorPtr& colorFrom() const { return colorFrom_; }
  const ODCollageColorPtr& colorTo() const { return colorTo_; }
  void setColorFrom(ODCollageColorPtr color);
  void setColorTo(ODCollageColorPtr color);
  double angle() const { return angle_; }
  void setAngle(double angle);
  /// The gradient from colorFrom to colorTo (none without both colours).
  CGPtr<CGGradient> gradient() const;
  /// Type 1 linear across the rectangle at the angle; any other radially from the centre.
  void drawBackgroundInRect(CGContextRef context, CGRect rect, ODCollageImageFetcher* fetcher) const override;
  ODCollageCanvasBackgroundPtr copy() const override;
  std::vector<std::string> archiveClassNames() const override {
    return {"ODCollageCanvasBackgroundGradient", "NSObject"};
  }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  std::int64_t gradientType_ = 1;
  ODCollageColorPtr colorFrom_, colorTo_;
  double angle_ = 0;
};

/// A new background of the kind (none for 0 and unknown kinds).
ODCollageCanvasBackgroundPtr makeCollageCanvasBackground(std::int64_t type);
void registerCollageBackgroundArchiveClasses();

}  // namespace od
