#include "Backend/Formats/Further/PhotoCDReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

std::string extensionInUpperCase(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

/// The pack's information sector carries "PCD_IPI" at byte 2048.
bool looksLikePhotoCDPack(const std::string& path) {
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return false;
  char signature[7] = {};
  const bool found = pread(fd, signature, sizeof signature, 2048) == ssize_t(sizeof signature) &&
                     std::memcmp(signature, "PCD_IPI", sizeof signature) == 0;
  close(fd);
  return found;
}

/// The converter's own lines (its detail on the error stream, then its status line),
/// without the echo of the command that the runner puts first.
std::string converterMessage(const std::string& captured) {
  const std::size_t status = captured.rfind("discraster failed with error");
  if (status == std::string::npos) return "the Photo CD converter could not run";
  std::string message = captured.substr(status);
  const std::size_t detail = captured.rfind("discraster: ", status);
  if (detail != std::string::npos) {
    std::string text = captured.substr(detail + 12, status - detail - 12);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    message = text + " (" + message + ")";
  }
  return message;
}

}  // namespace

bool readDiscrasterRaw(ODDocumentData* document, const UInt8* bytes, SInt64 length, std::string* error) {
  if (!document || !bytes || length < 8) {
    if (error) *error = "the converter's output is missing its header";
    return false;
  }
  const SInt64 width = bytes_detail::le32(bytes), height = bytes_detail::le32(bytes + 4);
  // The rows must all be there: a short file is a failed conversion, not a picture.
  if (width < 1 || height < 1 || (length - 8) / 3 / width < height) {
    if (error) *error = "the converter's output is shorter than its picture";
    return false;
  }
  if (!layerFitsDataBudget(width, height, 32, length)) {
    if (error) *error = pictureSizeMessage("", width, height);
    return false;
  }
  startLoadTiming(document);
  CGContextRef context = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  if (!context) {
    stopLoadTiming(document);
    if (error) *error = "out of memory";
    return false;
  }
  auto* pixels = static_cast<UInt8*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  const UInt8* source = bytes + 8;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = pixels + std::size_t(y) * rowBytes;
    for (SInt64 x = 0; x < width; ++x, source += 3, row += 4) {
      row[0] = 0;
      row[1] = source[0];
      row[2] = source[1];
      row[3] = source[2];
    }
  }
  setImageDimensions(document, width, height);
  T_BildRecS* rec = document->bildPtr();
  rec->BitsProPixel = 32;
  setCurrentContextsFromBitmap(document, context, true, false);
  CGContextRelease(context);
  rec = document->bildPtr();
  rec->Format = FOUR_CHAR_CODE("PCDI");
  getStr255("PhotoCD", rec->Verfahren);
  stopLoadTiming(document);
  return true;
}

OSErr runPhotoCDConverter(ODBContextManager* context, const FSRef* tempFolder, const std::string& tempName,
                          SInt32 reportMode, FSRef* outFile, FSRef source, std::string* message) {
  (void)reportMode;
  if (message) message->clear();
  std::string output = tempFolder ? POSIXPathOfFSRef(tempFolder) : std::string();
  if (output.empty() || tempName.empty()) {
    if (message) *message = "no temporary folder for the Photo CD converter";
    return fnfErr;
  }
  if (output.back() != '/') output += '/';
  output += tempName;
  // The converter writes a temporary of its own and renames it into place: nothing may
  // stand at the name when it starts.
  unlink(output.c_str());
  char text[kToolCaptureLimit + 1];
  SInt32 textLength = 0;
  const char* tool = getDiscrasterToolPath();
  if (!tool || !*tool || access(tool, X_OK) != 0) {
    // Said by the caller with the file's name.
    if (message) *message = "Photo CD files need the discraster helper beside ordalith, which is missing";
    return fnfErr;
  }
  const int wait = runShellCommandCaptureOutput(tool ? tool : "", {POSIXPathOfFSRef(&source), output}, text,
                                                &textLength);
  const std::string captured(text, std::size_t(std::max<SInt32>(textLength, 0)));
  if (context && context->stdUserDefaults() && context->stdUserDefaults()->boolForKey("ODUseVerboseConsole"))
    std::fprintf(stderr, "%s\n", captured.c_str());
  // A failed run is reported as one (the converter's message), not as a missing file.
  if (wait != 0) {
    if (message) *message = converterMessage(captured);
    return ioErr;
  }
  if (outFile && FSRefFromPOSIXPath(output, outFile) != noErr) {
    if (message) *message = "the Photo CD converter wrote no picture";
    return fnfErr;
  }
  return noErr;
}

bool readPhotoCDImageRequest(DetectionRequest& r) {
  if (!r.document || !r.file) return false;
  std::string name = r.name;
  if (name.empty()) name = getNameStringOfFSRef(r.file);
  if (extensionInUpperCase(name) != "PCD") return false;
  // Something else under the name (a renamed picture) goes on to the other readers.
  const std::string source = POSIXPathOfFSRef(r.file);
  if (!looksLikePhotoCDPack(source)) return false;
  FSRef folder;
  std::string tempName;
  if (prepareTempFile("raw", &folder, &tempName) != noErr) return false;
  std::string output = POSIXPathOfFSRef(&folder);
  if (!output.empty() && output.back() != '/') output += '/';
  output += tempName;
  std::string message;
  bool read = false;
  FSRef raw;
  const OSErr converted = runPhotoCDConverter(r.context, &folder, tempName, r.reportMode, &raw, *r.file, &message);
  if (converted == noErr) {
    void* block = nullptr;
    UInt32 length = 0;
    if (readWholeDataFork(&raw, &block, &length) == noErr && block) {
      read = readDiscrasterRaw(r.document, static_cast<const UInt8*>(block), length, &message);
      freeSizedBlock(&block);
    } else {
      message = "the Photo CD converter wrote no picture";
    }
  }
  unlink(output.c_str());
  if (!read) {
    std::fprintf(stderr, "[OD] %s: %s\n", name.c_str(), message.c_str());
    if (r.context) reportMessageByMode(*r.context, name + ": " + message, SInt16(r.reportMode));
    // The converter ran and refused what looks like a Photo CD pack (cut short, or data
    // it cannot decode): the load is marked damaged with its words, not left as of no format.
    if (converted == ioErr) reportDamagedImageData(r.context, name, message, -1);
  }
  return read;
}

}  // namespace od
