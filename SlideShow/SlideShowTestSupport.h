// The slide show's tests: a host that records what the windows were asked to do, and
// small pictures written as real files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ODQImageIO.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "SlideShow/ODSlideShowController.h"

namespace od::test {

/// The windows' side, recorded: what each controller was asked to show.
class RecordingSlideHost : public ODSlideShowHost {
 public:
  std::vector<std::pair<const ODSlideShowController*, std::string>> presented;
  std::vector<ODSlideCacheEntry> slides;
  std::vector<const ODSlideShowController*> darkened;
  int alerts = 0, questions = 0, assertionsTaken = 0, assertionsReleased = 0;
  void presentSlide(ODSlideShowController& c, const ODSlideCacheEntry& slide) override {
    presented.emplace_back(&c, slide.path);
    slides.push_back(slide);
  }
  void darkenScreen(ODSlideShowController& c) override { darkened.push_back(&c); }
  /// What the metadata and map palettes were last given.
  std::shared_ptr<ODOrderedDictionary> metadataInfo;
  std::shared_ptr<const ODSlideLocation> mapLocation;
  void setMetadataListPaletteInfo(const std::shared_ptr<ODOrderedDictionary>& info) override { metadataInfo = info; }
  void setMapPaletteLocation(const std::shared_ptr<const ODSlideLocation>& location) override { mapLocation = location; }
  void showAlertWithNoSupportedFiles(ODSlideShowController&) override { ++alerts; }
  void askEnhanceWithVelcron(ODSlideShowController&) override { ++questions; }
  bool takeDisplayAssertion(const std::string& name) override {
    EXPECT_EQ(name, "Ordalith is Running SlideShow");
    ++assertionsTaken;
    return true;
  }
  void releaseDisplayAssertion() override { ++assertionsReleased; }
};

/// Drains the main queue until the condition holds or the time is up.
template <class Condition>
bool drainSlidesUntil(Condition done, std::chrono::milliseconds most) {
  const auto end = std::chrono::steady_clock::now() + most;
  for (;;) {
    drainMainQueue();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

/// A JPEG of one colour.
inline void writeSlideJPEG(const std::string& path, std::size_t width, std::size_t height, double red = 0.8,
                           double green = 0.4, double blue = 0.2) {
  CGPtr<CGContext> c(ODQCreateARGBBitmapContext(width, height));
  CGContextSetRGBFillColor(c.get(), red, green, blue, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, double(width), double(height)));
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
  ODQWriteImageAsJPEG(image.get(), path);
}

}  // namespace od::test
