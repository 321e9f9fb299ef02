// Whether a picture file decodes to its end. The verifier's format check asks this
// before it asks the image loader: a JPEG is decoded through every scan to its end
// marker, a PNG through every row and every chunk's checksum to its IEND, a TIFF through
// every strip and tile of every directory. A file of any other kind is not judged here.
#pragma once

#include <string>

namespace od {

struct ODPictureIntegrity {
  enum class Kind {
    kNotJudged,  // not a JPEG, PNG or TIFF file (or unreadable): the loader decides
    kSound,      // decoded to its end without a complaint
    kDamaged,    // ends early, or its data does not decode: reason says what was found
  };
  Kind kind = Kind::kNotJudged;
  std::string reason;
};

/// Decodes the file at path (read as a stream, never held whole) and says what it found.
/// The decoders' working memory is bounded by what the file's size can plausibly need.
ODPictureIntegrity checkPictureIntegrity(const std::string& path);

}  // namespace od
