// The EXIF orientation reset over libexiv2, built as its own module (see EXIFModule.h).
#include <exiv2/exif.hpp>
#include <exiv2/error.hpp>

#include <exception>

#include "Backend/Formats/JPEGFiles/EXIFModule/EXIFModule.h"

namespace od::exifmodule {
namespace {

bool resetOrientation(const std::uint8_t* tiffBytes, std::size_t length, const std::uint8_t* thumbnail,
                      std::size_t thumbnailLength, TakeTIFF take, void* context) {
  try {
    Exiv2::ExifData exif;
    Exiv2::ByteOrder order = Exiv2::bigEndian;
    // Parsed from a copy that the writer may update in place.
    Exiv2::Blob tiff(tiffBytes, tiffBytes + length);
    if (!tiff.empty()) {
      order = Exiv2::ExifParser::decode(exif, tiff.data(), uint32_t(tiff.size()));
      if (order == Exiv2::invalidByteOrder) return false;
    }
    exif["Exif.Image.Orientation"] = uint16_t(1);
    if (thumbnail && thumbnailLength > 0) {
      Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail, long(thumbnailLength));
      exif["Exif.Thumbnail.Orientation"] = uint16_t(1);
    } else if (exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.Orientation")) != exif.end()) {
      exif["Exif.Thumbnail.Orientation"] = uint16_t(1);
    }
    Exiv2::Blob rewritten;
    const Exiv2::WriteMethod method =
        Exiv2::ExifParser::encode(rewritten, tiff.empty() ? nullptr : tiff.data(), uint32_t(tiff.size()), order, exif);
    // Written in place: the copy holds the result.
    const Exiv2::Blob& result = method == Exiv2::wmNonIntrusive ? tiff : rewritten;
    if (result.empty()) return false;
    take(context, result.data(), result.size());
    return true;
  } catch (const std::exception&) {
    // A damaged EXIF structure libexiv2 gives up on (or no memory).
    return false;
  }
}

constexpr Table kTable{kTableVersion, &resetOrientation};

}  // namespace
}  // namespace od::exifmodule

extern "C" __attribute__((visibility("default"))) const void* odEXIFModuleTable() { return &od::exifmodule::kTable; }
