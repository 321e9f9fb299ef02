/*
 * Wraps a raster picture in a minimal SVG document: one image element whose link is a base64 data
 * URI. The picture is first encoded as GIF, JPEG or PNG into a temporary file and read back into
 * memory. Only then is the target created and written in order: opening text, base64 pieces,
 * closing text. The in-memory builder joins the same three parts from data that is already
 * encoded.
 */
#include "Backend/Formats/Minor/Legacy/SVGWriter.h"

#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Formats/Raster/GIFWriter.h"
#include "Backend/Formats/Raster/PNGWriter.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Base64.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"

namespace od {

namespace {

constexpr const char* kSVGHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20010904//EN\" "
    "\"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\">\r"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
// Starts with the quote that closes the link attribute imageStart leaves open, so nothing may come
// between the base64 text and this.
constexpr const char* kSVGTail = "\"/></svg>\r";
// Input bytes encoded at a time: a multiple of three, so the pieces join
// without padding.
constexpr std::size_t kBase64Piece = 3 * 2560;

// Ends inside the open link attribute, so the base64 text must follow directly. The id is escaped
// here, but the media type goes in as it is and must already be fit for an attribute.
std::string imageStart(std::string_view id, SInt64 width, SInt64 height, std::string_view mediaType) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  // The root carries the picture's size: without one, renderers such as librsvg
  // refuse the document and others show it at an arbitrary viewport size.
  return std::string(kSVGHead) + " width=\"" + w + "\" height=\"" + h + "\">\r<image id=\"" + htmlAttributeEscaped(id) +
         "\" width=\"" + w + "\" height=\"" + h + "\" xlink:href=\"data:" + std::string(mediaType) + ";base64,";
}

/// Encodes the picture with the embedded format's writer into the private
/// temporary folder (so no name in the user's folder is taken or left behind)
/// and reads it back.
bool encodeEmbedded(const CodecWriteArgs& args, SInt64 kind, std::vector<UInt8>* data) {
  FSRef folder{};
  std::string name;
  if (prepareTempFile(kind == 0 ? "gif" : kind == 1 ? "jpg" : "png", &folder, &name) != noErr) return false;
  FSRef temp{};
  bool written = false;
  switch (kind) {
    case 0:
      written = writeGIFImage(args.context, args.document, args.image, nullptr, args.width, args.height, &folder, name,
                              true, false, true, args.options, args.alertKind, nullptr, &temp, false);
      break;
    case 1: {
      // Only the JPEG writer takes its settings from the context's preferences, so this kind fails
      // without a context before anything is encoded.
      if (!args.context) return false;
      T_SavePrefsRecS prefs{};
      args.context->copySavePrefsTo(&prefs);
      written =
          writeJPEGImage(args.context, args.document, args.image, args.width, args.height, name, folder, false, false,
                         args.alertKind, nullptr, "", &prefs, &temp, args.context->stdUserDefaults(), false);
      break;
    }
    default:
      written = writePNGImage(args.context, args.document, args.image, nullptr, args.width, args.height, &folder, name,
                              args.alertKind, nullptr, &temp, false, false, 100, false);
      break;
  }
  if (!written) return false;
  void* block = nullptr;
  UInt32 length = 0;
  const OSErr read = readWholeDataFork(&temp, &block, &length);
  // Deleted before the read's result is checked, so the temporary file goes whether or not the
  // read worked.
  FSDeleteObject(&temp);
  if (read != noErr || !block) {
    freeSizedBlock(&block);
    return false;
  }
  const UInt8* bytes = static_cast<const UInt8*>(block);
  data->assign(bytes, bytes + length);
  freeSizedBlock(&block);
  return true;
}

}  // namespace

std::string makeSVGDocument(std::string_view id, SInt64 width, SInt64 height, std::string_view mediaType,
                            const UInt8* data, std::size_t length) {
  return imageStart(id, width, height, mediaType) + base64EncodedString(data, length) + kSVGTail;
}

bool writeSVGImage(const CodecWriteArgs& args) {
  if (!args.image || args.width <= 0 || args.height <= 0) return false;
  // Without the option the kind is 2, PNG; 0 is GIF and 1 is JPEG.
  const SInt64 kind = codecOptionInteger(args, "ODSaveOptionSVGKind", 2);
  if (kind < 0 || kind > 2) return false;
  std::vector<UInt8> data;
  // Encoding comes before the target is created, so a picture that can't be encoded leaves no new
  // target behind.
  if (!encodeEmbedded(args, kind, &data)) return false;

  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(args.context, args.fileName, kApplicationCreator, FOUR_CHAR_CODE("svg "), &fork, false,
                             &args.folder, args.alertKind, args.written))
    return false;
  const std::string& id = args.targetName.empty() ? args.fileName : args.targetName;
  const char* media = kind == 0 ? "image/gif" : kind == 1 ? "image/jpeg" : "image/png";
  const auto write = [&](const std::string& text) {
    return writeForkBytesReportingError(args.context, fork, UInt32(text.size()), text.data(), args.alertKind);
  };
  bool ok = write(imageStart(id, args.width, args.height, media));
  // For 20000 bytes the pieces are 7680, 7680 and 4640: the first two give 10240 characters each
  // without padding, and only the last ends in "=". A failed write stops the loop.
  for (std::size_t at = 0; ok && at < data.size(); at += kBase64Piece)
    ok = write(base64EncodedString(data.data() + at, std::min(kBase64Piece, data.size() - at)));
  ok = ok && write(kSVGTail);
  // Reached after a failed write too, with ok false, because the fork is still open and has to be
  // finished either way.
  return codecFinishFile(args, fork, ok);
}

}  // namespace od
