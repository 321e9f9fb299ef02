/*
 * Sizes, draws and archives the borders of collage slides. A solid border asks its collage for the
 * width in points each time, and uses that one figure both to inset the picture and to stroke the
 * band. An image frame watches the URL of its mask location, loads the mask on a serial background
 * queue and installs it on the main thread, after which it clips the picture. A cancel flag shared
 * with each load lets a newer URL overrule an older one.
 */
#include "CollageMaker/Model/ODCollageBorders.h"

#include <cmath>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/SerialQueue.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "CollageMaker/Model/ODCollageLayout.h"

namespace od {

double ODCollagePageMetrics::valueOfBorderWidth(double relativeWidth) const {
  return ODCollageLayoutHelper::valueOfBorderWidth(relativeWidth, pageSize_, margin_, slideCount_);
}

// ---- Solid colour -----------------------------------------------------------------------------

void ODCollageSlideSolidColorBorder::setColor(ODCollageColorPtr color) {
  willChangeValueForKey("changed");
  willChangeValueForKey("color");
  color_ = std::move(color);
  didChangeValueForKey("color");
  didChangeValueForKey("changed");
}

void ODCollageSlideSolidColorBorder::setWidth(double width) {
  willChangeValueForKey("changed");
  willChangeValueForKey("width");
  width_ = width;
  didChangeValueForKey("width");
  didChangeValueForKey("changed");
}

// The stored width is relative and only the collage can turn it into points. Without a collage, or
// with a result that is not finite, the border counts as 0 wide.
double ODCollageSlideSolidColorBorder::widthInPoints() const {
  auto owner = collage();
  const double w = owner ? owner->valueOfBorderWidth(width_) : 0;
  return std::isfinite(w) ? w : 0;
}

CGRect ODCollageSlideSolidColorBorder::imageRectForSlideRect(CGRect slideRect) const {
  const double w = widthInPoints();
  return CGRectInset(slideRect, w, w);
}

void ODCollageSlideSolidColorBorder::drawBorderInRect(CGContextRef context, CGRect slideRect) const {
  CGPtr<CGColor> color = collageCGColor(color_.get());
  if (!color) return;
  const double w = widthInPoints();
  // A stroke lies half on each side of its path, so the path is moved in by half the width. With w
  // 10 it runs 5 inside the slide's edge and covers 0 to 10, ending where imageRectForSlideRect
  // begins the picture.
  const CGRect band = CGRectInset(slideRect, w / 2, w / 2);
  // A border as wide as the slide leaves no path to stroke: a side of 20 with w 20 gives 0.
  if (CGRectIsEmpty(band) || band.size.width <= 0 || band.size.height <= 0) return;
  CGContextSaveGState(context);
  CGContextSetStrokeColorWithColor(context, color.get());
  CGContextStrokeRectWithWidth(context, band, w);
  CGContextRestoreGState(context);
}

void ODCollageSlideSolidColorBorder::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(color_, "color");
  coder.encodeDouble(width_, "width");
}

std::shared_ptr<ArchivableObject> ODCollageSlideSolidColorBorder::decode(KeyedUnarchiver& coder) {
  auto border = std::make_shared<ODCollageSlideSolidColorBorder>();
  border->setColor(std::dynamic_pointer_cast<ArchivedColor>(coder.decodeObject("color")));
  const double width = coder.decodeDouble("width");
  border->setWidth(std::isfinite(width) ? width : 0);
  return border;
}

// ---- Image frame -------------------------------------------------------------------------------

namespace {
// The queue the frame masks load on, away from the main thread.
SerialWorkQueue& frameMaskLoadQueue() {
  static SerialWorkQueue queue("com.quenbright.ordalith9.collage.framemasks");
  return queue;
}
}  // namespace

// The location is shared and can outlive the frame, so the observer must be taken off here.
ODCollageSlideImageFrame::~ODCollageSlideImageFrame() {
  if (maskImageRL_ && urlObservation_) maskImageRL_->removeObserver(urlObservation_);
}

void ODCollageSlideImageFrame::setMaskImageRL(const ODCollageResourceLocationPtr& location) {
  if (location == maskImageRL_) return;
  // The observer has to come off the old location before the pointer is replaced.
  if (maskImageRL_ && urlObservation_) maskImageRL_->removeObserver(urlObservation_);
  urlObservation_ = 0;
  maskImageRL_ = location;
  if (maskImageRL_) {
    // The location keeps this callback and the frame keeps the location, so a strong pointer here
    // would form a cycle and neither would be freed.
    std::weak_ptr<ODCollageSlideImageFrame> weak = weak_from_this();
    urlObservation_ = maskImageRL_->addObserver("url", [weak](const std::string&, KeyValueChange change) {
      if (change != KeyValueChange::didChange) return;
      if (auto frame = weak.lock()) frame->maskURLChanged();
    });
  }
  // The observer hears only later changes, so the URL that the new location already has is handled
  // here.
  maskURLChanged();
}

void ODCollageSlideImageFrame::maskURLChanged() {
  const std::string path = maskImageRL_ ? maskImageRL_->url() : std::string();
  if (fetchState_) {
    // The flag does not stop a load that is running; it makes the load's main-thread step drop the
    // result.
    fetchState_->cancelFlag = true;
    fetchState_.reset();
  }
  if (path.empty()) {
    setFrameMask(nullptr);
    return;
  }
  auto state = std::make_shared<ODFetchRequestState>();
  fetchState_ = state;
  // The frame stays alive until its main-queue step has run; a frame made outside a
  // shared pointer loads nothing.
  std::shared_ptr<ODCollageSlideImageFrame> self = weak_from_this().lock();
  if (!self) return;
  std::shared_ptr<ODBPrivateContextManager> context = ODBContextManager::privateInstance();
  frameMaskLoadQueue().async([self, state, context, path] {
    CGPtr<CGImage> mask;
    if (ODDataBridgePtr data = ODLoaderBridge::documentDataForURL(path, ODLoaderBridge::kRecogniseFileFormat,
                                                                  context.get(), nullptr, true))
      mask = CGPtr<CGImage>(data->copyCGImageWithAlpha(true, true, false, false));
    // Shared ownership carries the mask to the main thread without copying the image. A failed
    // load carries an empty mask, which clears the frame's present one.
    auto shared = std::make_shared<CGPtr<CGImage>>(std::move(mask));
    performOnMainThread([self, state, shared] {
      if (!state->cancelFlag) {
        self->setFrameMask(shared->get());
        // Observers called by setFrameMask may already have started another load, so the state is
        // cleared only if it still belongs to this one.
        if (self->fetchState_ == state) self->fetchState_.reset();
      }
    });
  });
}

void ODCollageSlideImageFrame::setFrameMask(CGImageRef mask) {
  if (mask == frameMask_.get()) return;
  willChangeValueForKey("changed");
  frameMask_ = CGPtr<CGImage>::retained(mask);
  didChangeValueForKey("changed");
}

void ODCollageSlideImageFrame::prepareForImageDrawingInRect(CGContextRef context, CGRect imageRect) const {
  // The clip stays in force after returning, so the caller must save the graphics state before and
  // restore it after drawing the picture. Without a mask the picture is drawn unclipped.
  if (frameMask_) CGContextClipToMask(context, imageRect, frameMask_.get());
}

void ODCollageSlideImageFrame::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(maskImageRL_, "maskImageRL");
}

std::shared_ptr<ArchivableObject> ODCollageSlideImageFrame::decode(KeyedUnarchiver& coder) {
  auto frame = std::make_shared<ODCollageSlideImageFrame>();
  // Going through the setter starts the observation and the load. It relies on the frame already
  // being held by a shared pointer, and the mask arrives later.
  frame->setMaskImageRL(std::dynamic_pointer_cast<ODCollageResourceLocation>(coder.decodeObject("maskImageRL")));
  return frame;
}

// ---- Kinds ------------------------------------------------------------------------------------

ODCollageSlideBorderPtr activeCollageBorder(bool useBorder, const ODCollageSlideBorderPtr& border) {
  // One empty border is shared by all callers, so the result is never null and needs no test.
  static const ODCollageSlideBorderPtr empty = std::make_shared<ODCollageSlideBorderEmpty>();
  return useBorder && border ? border : empty;
}

void registerCollageBorderArchiveClasses() {
  KeyedUnarchiver::registerClass("ODCollageSlideBorderEmpty", [](KeyedUnarchiver&) {
    return std::static_pointer_cast<ArchivableObject>(std::make_shared<ODCollageSlideBorderEmpty>());
  });
  KeyedUnarchiver::registerClass("ODCollageSlideSolidColorBorder", &ODCollageSlideSolidColorBorder::decode);
  KeyedUnarchiver::registerClass("ODCollageSlideImageFrame", &ODCollageSlideImageFrame::decode);
}

}  // namespace od
