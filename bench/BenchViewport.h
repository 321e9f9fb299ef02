// The viewport the image-view benchmarks paint into: 1,920 x 1,080 points of a scroll view
// at a backing scale, showing the part of the view from origin on.
#pragma once

#include <string>

#include "Views/ImageViews/ODImageView.h"

namespace od::bench {

inline constexpr double kViewWidth = 1920;
inline constexpr double kViewHeight = 1080;

struct BenchViewport : ODImageViewHost {
  double scale = 1;
  CGRect frame{};
  CGPoint origin{};  // the visible part's lower-left corner
  double backingScaleFactor() const override { return scale; }
  void setFrame(CGRect f) override { frame = f; }
  CGRect visibleRect() const override {
    return CGRectIntersection(CGRectMake(origin.x, origin.y, kViewWidth, kViewHeight),
                              CGRectMake(0, 0, frame.size.width, frame.size.height));
  }
  bool hasScrollView() const override { return true; }
  CGSize contentSize() const override { return CGSizeMake(kViewWidth, kViewHeight); }
  void scrollPoint(CGPoint p) override { origin = p; }
  void setNeedsDisplay() override {}
  void setNeedsDisplayInRect(CGRect) override {}
  void setPasteboardString(const std::string&) override {}
};

}  // namespace od::bench
