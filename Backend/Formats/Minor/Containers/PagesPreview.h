// Pages documents (zip archives) by their QuickLook preview, "QuickLook/Preview.pdf",
// read from the archive in memory through libzip (taken when the first one is opened).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The most bytes a preview may claim: a member whose declared size is larger (or
/// larger than the readers' memory) is refused before anything is decompressed.
inline constexpr SInt64 kPagesPreviewMaxBytes = SInt64(256) << 20;
inline constexpr const char* kPagesPreviewMember = "QuickLook/Preview.pdf";

/// The preview of the zip archive in bytes; none without one, for a damaged archive, or
/// one over the cap.
std::optional<std::vector<UInt8>> readPagesPreviewData(const UInt8* bytes, SInt64 length);

/// Files with the extension "PAGES" starting "PK": their preview through the PDF reader.
bool readPagesPreview(const CodecReadArgs& args);

/// Writes the preview of the Pages document into the folder, under the document's name
/// with the extension "pdf" in place of its own, or under targetName when one is given
/// (the batch's name after its existing-target rule); written whole, then put in place.
/// True when it did.
bool exportPagesPreviewPDF(const FSRef* source, const FSRef* destinationFolder, const std::string& targetName = {});

}  // namespace od
