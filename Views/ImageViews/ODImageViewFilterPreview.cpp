// The state of the filter preview (input and output images at image size and at the
// view's size, the background flag, the positional parameters) and the rendering of the
// filter's result into a bitmap.
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {

// Images are compared by pointer, so an equal picture in a new object counts as a new input. A new
// input drops the output made from the old one, while setting the same input again keeps it.
void ODImageView::setOriginalFilterImage(CIImageRef image) {
  if (image == originalFilterImage_) return;
  originalFilterImage_ = std::move(image);
  setOutputFilterImage(nullptr, false);
  setNeedsDisplay();
}

void ODImageView::setOriginalScaledFilterImage(CIImageRef image) {
  if (image == originalScaledFilterImage_) return;
  originalScaledFilterImage_ = std::move(image);
  setOutputScaledFilterImage(nullptr, false);
  setNeedsDisplay();
}

void ODImageView::setOutputFilterImage(CIImageRef image, bool useOriginalAsBackground) {
  // The early return comes before the flag is stored: passing the current output with a different
  // flag changes nothing.
  if (image == outputFilterImage_) return;
  outputFilterImage_ = std::move(image);
  useOriginalImageAsBackground_ = useOriginalAsBackground;
  setNeedsDisplay();
}

void ODImageView::setOutputScaledFilterImage(CIImageRef image, bool useOriginalAsBackground) {
  if (image == outputScaledFilterImage_) return;
  outputScaledFilterImage_ = std::move(image);
  // The flag is shared with the full-size output, so whichever of the two outputs changed last
  // decides it.
  useOriginalImageAsBackground_ = useOriginalAsBackground;
  setNeedsDisplay();
}

void ODImageView::setFilterVectors(const std::shared_ptr<const ODFilterVectors>& vectors) {
  if (vectors == filterVectorsSource_) return;
  filterVectorsSource_ = vectors;
  // The map is copied but its entries are pointers, so setFilterVector writes through to the
  // entries the caller holds.
  filterVectors_ = vectors ? *vectors : ODFilterVectors{};
  setNeedsDisplay();
}

void ODImageView::setFilterVector(const CIVector& vector, const std::string& key) {
  // A key that is absent or has a null entry leaves the values as they were; no entry is added.
  for (auto& [name, entry] : filterVectors_)
    if (name == key && entry) {
      entry->value = vector;
      break;
    }
  setNeedsDisplay();
}

CGImageRef ODImageView::newFilterOutputImage() {
  return newFilterOutputImageWithInputImage(originalFilterImage_.get(), outputFilterImage_.get(),
                                            useOriginalImageAsBackground_);
}

// The caller owns the returned image and must release it. Null means there was no output or a
// rendering failed.
CGImageRef ODImageView::newFilterOutputImageWithInputImage(const CIImage* input, const CIImage* output,
                                                           bool useImageAsBackground) {
  auto data = imageData();
  CGImageRef content = contentImage();
  CGColorSpaceRef space = content ? CGImageGetColorSpace(content) : nullptr;
  const std::size_t bits = content ? CGImageGetBitsPerComponent(content) : 8;
  // The rendering needs a context; a one-pixel bitmap stands for the window's.
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> port(CGBitmapContextCreate(nullptr, 1, 1, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  std::shared_ptr<CIContext> ci = CIContext::contextWithCGContext(port.get());
  const std::shared_ptr<ODBitmapLayer> layer = data ? data->currentLayer() : nullptr;
  const CGRect bounds = layer ? layer->bounds() : CGRectZero;
  // The area takes the current layer's size with its origin at zero, so an output cropped to 5 x 5
  // on a 20 x 10 layer still gives a 20 x 10 image.
  const CGRect area = CGRectMake(0, 0, bounds.size.width, bounds.size.height);
  const CIFormat format = bits == 16 ? kCIFormatRGBA16 : kCIFormatARGB8;
  if (!output || !ci) return nullptr;
  const bool grey = data && data->isGrayImage();
  const auto render = [&](const CIImage* image) {
    // Grey documents pass neither format nor colour space, so a 16-bit grey one is rendered with 8
    // bits per component.
    return grey ? ci->createCGImage(image, area) : ci->createCGImage(image, area, format, space);
  };
  CGPtr<CGImage> rendered(render(output));
  if (!useImageAsBackground) return rendered.take();
  CGPtr<CGImage> background(render(input));
  if (!background) return nullptr;
  // If only the output fails to render, the result is null, not the bare background.
  return rendered ? newCGImageFromCGImage(background.get(), rendered.get()) : nullptr;
}

}  // namespace od
