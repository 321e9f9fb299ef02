// The record of one slide: the decoded picture, the file it came from, the slide's size
// and the screen's scale, its place in the show's list and its metadata text. From these
// it renders the finished slide: the background, the picture scaled and placed, the
// metadata band at the bottom and the file-name caption at the top left.
#pragma once

#include <cstddef>
#include <string>

#include "Platform/Foundation/AttributedString.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "SlideShow/ODSlideGenerationInfo.h"

namespace od {

/// A finished slide: an RGBA bitmap of width × height points at the backing scale.
struct ODSlidePicture {
  CGPtr<CGImage> image;
  double width = 0, height = 0;
  double backingScaleFactor = 1;
  explicit operator bool() const { return bool(image); }
};

/// Where a drawn picture sits in the area above the metadata band, in pixels with the y
/// axis up: the rectangle itself and the area it is clipped to.
struct ODSlidePlacement {
  CGRect drawn{};
  CGRect area{};
  ODSlideScale scale;
};

class ODSlideInfo {
 public:
  ODSlideInfo() = default;
  ODSlideInfo(const ODSlideInfo&) = default;
  ODSlideInfo& operator=(const ODSlideInfo&) = default;

  CGImageRef image() const { return image_.get(); }
  /// Keeps the picture (retained).
  void setImage(CGImageRef image) { image_ = CGPtr<CGImage>::retained(image); }
  bool hasImage() const { return bool(image_); }
  /// The picture's size in pixels; zero without one.
  CGSize imageSize() const;

  /// The finished slide, or none when the slide size is empty or the bitmap cannot be made.
  ODSlidePicture slideImageWithGenerationInfo(const ODSlideGenerationInfo& info) const;
  /// The caption: name or path, rating stars, label name, position, display scale and
  /// elapsed time, as the settings ask.
  std::string fileNameWithGenerationInfo(const ODSlideGenerationInfo& info) const;
  /// Draws the caption 20 points in from the left and top edges (the context in points).
  void drawFileNameString(CGContextRef context, const std::string& caption, const ODSlideGenerationInfo& info) const;
  /// The height in points of the metadata band (0 unless it is shown and not empty).
  double metadataBandHeight(const ODSlideGenerationInfo& info) const;
  /// The placement of the picture for the settings and the stored "ODSlideshowJustify".
  ODSlidePlacement placement(const ODSlideGenerationInfo& info) const;

  /// The file the slide shows.
  std::string path;
  /// The finished slide's size in points.
  double slideWidth = 0, slideHeight = 0;
  /// Pixels per point of the target screen.
  double backingScaleFactor = 1.0;
  /// Zero-based place in the show's list; kODSlideInfoNotFound when it has none.
  std::size_t filesLocation = static_cast<std::size_t>(-1);
  std::size_t filesCount = 0;
  AttributedString metaData;

 private:
  CGPtr<CGImage> image_;
};

inline constexpr std::size_t kODSlideInfoNotFound = static_cast<std::size_t>(-1);

}  // namespace od
