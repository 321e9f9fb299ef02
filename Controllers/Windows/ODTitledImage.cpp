/*
 * Keeps one reference to each bitmap context a titled image holds, exchanged in the setters and
 * given up in the destructor.
 */
#include "Controllers/Windows/ODTitledImage.h"

namespace od {

ODTitledImage::~ODTitledImage() {
  if (context_) CGContextRelease(context_);
  if (previewContext_) CGContextRelease(previewContext_);
}

void ODTitledImage::setWorkingContext(CGContextRef context) {
  if (context == context_) return;
  // Taken before the old context is let go, in case releasing that one frees the new one.
  if (context) CGContextRetain(context);
  if (context_) CGContextRelease(context_);
  context_ = context;
}

void ODTitledImage::setPreviewContext(CGContextRef context) {
  if (context == previewContext_) return;
  if (context) CGContextRetain(context);
  if (previewContext_) CGContextRelease(previewContext_);
  previewContext_ = context;
}

}  // namespace od
