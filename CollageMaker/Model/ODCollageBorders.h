// The borders every slide of a collage is drawn with: none, a solid colour band, or an
// image frame (a mask that shapes the slide). Callers draw in this order, inside one saved
// graphics state: image rectangle = imageRectForSlideRect(slide rectangle);
// prepareForImageDrawingInRect(image rectangle); the image; drawBorderInRect(slide rectangle).
#pragma once

#include <cstdint>
#include <memory>

#include "Backend/Utils/KeyValueObserving.h"
#include "CollageMaker/Model/ODCollageBackgrounds.h"
#include "CollageMaker/Model/ODCollageElement.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

enum ODCollageSlideBorderType : std::int64_t {
  kODCollageBorderEmpty = 0,
  kODCollageBorderSolidColor = 1,
  kODCollageBorderImageFrame = 2,
};

/// What a border asks of its collage: a relative border width in page points.
class ODCollageBorderOwner {
 public:
  virtual ~ODCollageBorderOwner() = default;
  virtual double valueOfBorderWidth(double relativeWidth) const = 0;
};

/// The page's metrics as a border owner: the width through the layout metrics.
class ODCollagePageMetrics : public ODCollageBorderOwner {
 public:
  ODCollagePageMetrics(CGSize pageSize, double margin, std::size_t slideCount)
      : pageSize_(pageSize), margin_(margin), slideCount_(slideCount) {}
  double valueOfBorderWidth(double relativeWidth) const override;

 private:
  CGSize pageSize_;
  double margin_;
  std::size_t slideCount_;
};

class ODCollageSlideBorder : public ArchivableObject, public ODKeyValueObservable {
 public:
  virtual CGRect imageRectForSlideRect(CGRect slideRect) const { return slideRect; }
  virtual void prepareForImageDrawingInRect(CGContextRef, CGRect) const {}
  virtual void drawBorderInRect(CGContextRef, CGRect) const {}
  virtual std::int64_t type() const = 0;
  std::shared_ptr<ODCollageBorderOwner> collage() const { return collage_.lock(); }
  void setCollage(std::weak_ptr<ODCollageBorderOwner> collage) { collage_ = std::move(collage); }

 private:
  std::weak_ptr<ODCollageBorderOwner> collage_;
};
using ODCollageSlideBorderPtr = std::shared_ptr<ODCollageSlideBorder>;

class ODCollageSlideBorderEmpty : public ODCollageSlideBorder {
 public:
  std::int64_t type() const override { return kODCollageBorderEmpty; }
  std::vector<std::string> archiveClassNames() const override { return {"ODCollageSlideBorderEmpty", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver&) const override {}
};

class ODCollageSlideSolidColorBorder : public ODCollageSlideBorder {
 public:
  ODCollageSlideSolidColorBorder() : color_(ArchivedColor::whiteColor()) {}
  std::int64_t type() const override { return kODCollageBorderSolidColor; }
  const ODCollageColorPtr& color() const { return color_; }
  void setColor(ODCollageColorPtr color);
  double width() const { return width_; }
  void setWidth(double width);
  /// The border's width in points (0 without a collage).
  double widthInPoints() const;

  CGRect imageRectForSlideRect(CGRect slideRect) const override;
  /// A band of the width between the slide rectangle and the image rectangle; nothing
  /// without a colour or when the band would fill the whole slide.
  void drawBorderInRect(CGContextRef context, CGRect slideRect) const override;

  std::vector<std::string> archiveClassNames() const override {
    return {"ODCollageSlideSolidColorBorder", "NSObject"};
  }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  ODCollageColorPtr color_;
  double width_ = 30;
};

/// Whether a mask load has been superseded.
struct ODFetchRequestState {
  bool cancelFlag = false;
};

class ODCollageSlideImageFrame : public ODCollageSlideBorder,
                                 public std::enable_shared_from_this<ODCollageSlideImageFrame> {
 public:
  ~ODCollageSlideImageFrame() override;
  std::int64_t type() const override { return kODCollageBorderImageFrame; }

  const ODCollageResourceLocationPtr& maskImageRL() const { return maskImageRL_; }
  /// A different location starts loading its file's mask off the main thread (and again
  /// whenever its URL changes); the mask arrives on the main queue, the latest request
  /// winning. A location without a URL removes the mask at once.
  void setMaskImageRL(const ODCollageResourceLocationPtr& location);
  CGImageRef frameMask() const { return frameMask_.get(); }
  void setFrameMask(CGImageRef mask);
  const std::shared_ptr<ODFetchRequestState>& fetchState() const { return fetchState_; }

  /// Clips the context to the mask stretched over the image rectangle.
  void prepareForImageDrawingInRect(CGContextRef context, CGRect imageRect) const override;

  std::vector<std::string> archiveClassNames() const override { return {"ODCollageSlideImageFrame", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);

 private:
  void maskURLChanged();

  ODCollageResourceLocationPtr maskImageRL_;
  ODKeyValueObservable::Token urlObservation_ = 0;
  CGPtr<CGImage> frameMask_;
  std::shared_ptr<ODFetchRequestState> fetchState_;
};

/// The border a collage draws with: its border when it uses one, else the empty border.
ODCollageSlideBorderPtr activeCollageBorder(bool useBorder, const ODCollageSlideBorderPtr& border);
void registerCollageBorderArchiveClasses();

}  // namespace od
