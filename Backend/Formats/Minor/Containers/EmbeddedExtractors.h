// Readers that open other programs' documents by the picture they carry: web archives
// (MHT), Paint.NET thumbnails, MTF files, Pages previews, Snagit projects, DCX page
// collections, and Webshots files, which are refused with a notice. Each declines
// foreign data without a message.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

struct ODTemporaryFile;

/// Image parts of a web archive looked at, at most.
inline constexpr std::size_t kMHTMaxParts = 1000;
/// The Webshots notice.
inline constexpr SInt32 kWebshotsMessage = 186;

/// The bytes of a quoted-printable text: "=XX" gives the byte, "=" before a line end
/// joins the lines, a hard line break (CR LF or LF) gives CR LF. A malformed escape is
/// kept as it stands.
std::vector<UInt8> decodeQuotedPrintable(std::string_view text);

/// The body of the MIME part whose header block starts the text, decoded by its
/// "Content-Transfer-Encoding" (base64, quoted-printable, else as it stands); the body
/// ends at the boundary line (a line starting "--") or the text's end. None when the
/// part has no body.
std::optional<std::vector<UInt8>> decodeMIMEPart(std::string_view part);
/// decodeMIMEPart written whole into a new file of the private temporary folder, which
/// the holder removes when it goes; *fileOut names it.
bool decodeMIMEPartToFile(ODTemporaryFile* holder, FSRef* fileOut, std::string_view part);

/// Web archives (extension "MHT"): the picture of the "Content-Type: image/" part the
/// page chooser picks (or of an "application/octet-stream" part when there is none),
/// tried as GIF, JPEG and PNG; a page per part, up to 1,000.
bool readMHTImage(const CodecReadArgs& args);
/// Paint.NET documents ("PDN3", extension "PDN"): their Base64 PNG thumbnail.
bool readPDNThumbnail(const CodecReadArgs& args);
/// MTF files: the JPEG of the first part; a sound and a GIF part stay with the record.
/// Parts that reach beyond the file are refused.
bool readMTFImage(const CodecReadArgs& args);
/// Snagit projects: their first embedded PNG.
bool readSnagitProjectImage(const CodecReadArgs& args);
/// DCX files: the PCX page the page chooser picks; every page offset must point at a
/// PCX header inside the file.
bool readDCXImage(const CodecReadArgs& args);
/// Webshots files (extension "WBZ" or "WBC", or file type 'WBZf') holding a picture:
/// the notice that they are not decoded. Always false.
bool readWebshotsImage(const CodecReadArgs& args);

}  // namespace od
