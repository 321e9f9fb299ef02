// How a slide is made from a picture: the scaling mode and custom scale, interpolation,
// tiling, the file-name caption and its look, the metadata text and its look, the 3D
// mode and the automatic enhancement. A snapshot of the user defaults: a change in the
// preferences reaches a running show only at the next refresh.
#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

/// A pair of scale factors (horizontal, vertical).
struct ODSlideScale {
  double x = 1, y = 1;
};

class ODSlideGenerationInfo {
 public:
  /// Reads every setting as refresh does; the start time is now.
  ODSlideGenerationInfo();

  /// Reads every setting again from the user defaults, in declaration order.
  void refresh();
  /// The start time becomes now.
  void resetTime();

  /// The scale factors of a w × h picture on a W × H slide area (pixels) for the screen mode.
  ODSlideScale imageScaleWithSize(double width, double height, double slideWidth, double slideHeight) const;
  /// The metadata text of a file in the metadata colour and size; empty without runs
  /// when the dictionary yields no text.
  AttributedString getMetadataString(const ODOrderedDictionary& metadata) const;
  /// The slide background colour, read anew at every call (black when nothing is stored).
  static ODRGBAColor backgroundColor();

  /// The colour archived under the user-defaults key; the fallback when nothing is stored
  /// or the archive holds anything but a colour.
  static ODRGBAColor storedColor(const char* key, ODRGBAColor fallback);
  /// The current absolute time in seconds.
  static double absoluteTimeNow();

  bool showsMetadataOnSlide = false;
  bool showsFileName = false;
  bool showsPath = false;
  bool showsExtension = false;
  bool showsDetails = false;
  int screenMode = 0;
  /// Percent; a value that is not positive or not finite counts as 100.
  double customScaleFactor = 100.0;
  bool showsElapsedTime = false;
  double startTime = 0;
  bool splineInterpolation = true;
  bool displayTiled = false;
  bool metadataOnSlideWithNewLine = true;
  bool enhanceWithVelcronInSlideShow = false;
  std::optional<std::string> fileNameFontFamily;
  double fileNameFontSize = 14.0;
  ODRGBAColor fileNameColor = ODRGBAColor::white();
  double metadataFontSize = 12.0;
  ODRGBAColor metadataColor = ODRGBAColor::white();
  long convert3DMode = 0;
};

}  // namespace od
