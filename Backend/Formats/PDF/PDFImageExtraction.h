// The pictures stored inside a PDF, taken without rendering its pages: every distinct
// picture into numbered files of a folder, or the one picture of a scanned page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/CarbonCore/Files.h"

namespace od {

/// The batch's extract-images action: the pictures of source into folder, named after
/// the source without its extension. Returns 0.
int extractPDFImagesForBatch(const FSRef* source, const FSRef* folder);

/// Writes every distinct picture of every page as "<folder>/<baseName>NNNN.ext": JPEG
/// and JPEG 2000 pictures with their stored bytes unchanged (.jpg, .jp2), others decoded
/// as TIFF (.tif); one counter from 0001 in page order. A stored picture drawn again
/// is written once; an inline picture each time. Returns 1 (also when nothing was
/// written).
int extractPDFImagesToFolder(const std::string& pdfPath, const std::string& folderPath, const std::string& baseName);

/// The one picture of a one-page PDF, pictures under 11 pixels wide or high left out:
/// a JPEG or JPEG 2000 picture's stored bytes or a decoded picture as a TIFF, in a
/// malloc'ed buffer the caller frees. False (nothing handed over) for more pages, no
/// picture or more than one.
bool extractFirstPDFImageData(const std::string& pdfPath, std::uint8_t** buffer, std::size_t* length);

}  // namespace od
