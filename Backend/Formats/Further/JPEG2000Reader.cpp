#include "Backend/Formats/Further/JPEG2000Reader.h"

#include "Backend/Formats/Further/FurtherReaderHooks.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Backend/Formats/Further/EmbeddedJPEGFiles.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/JPEG/JPEG2000Codec.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/TIFF/PhotoshopResources.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {
constexpr SInt64 kJPXCodestreamSpacing = 200;
constexpr std::size_t kJPXMaxCodestreams = 4096;
/// "The file "#" is corrupt or incomplete and can't be opened."
constexpr SInt32 kDamagedFileMessage = 141;

// A refusal says what the other readers say: the picture's size when the header asks
// for more than the data or the memory allow, the damage when the data do not decode;
// the codec's error number tells the user nothing.
void reportJPEG2000Failure(ODBContextManager* context, OSErr result, const JPEG2000Decoded& decoded,
                           const std::string& fileName, int reportMode) {
  const std::string name = std::filesystem::path(fileName).filename().string();
  if (result == memFullErr && decoded.width > 0 && decoded.height > 0)
    reportPictureSizeRefused(context, name, decoded.width, decoded.height, reportMode);
  else if (result == kJPEG2000Undecodable || result == kJPEG2000DepthMismatch) {
    if (context) reportNumberedMessage(*context, kDamagedFileMessage, name, "", SInt16(reportMode));
    // The load is marked damaged (the message above is the only one): a judge of the
    // file calls it damaged, not unreadable.
    reportDamagedImageData(context, name, "its JPEG 2000 code stream does not decode", -1);
  } else
    reportFileError(context, result, fileName, reportMode);
}
}  // namespace

std::vector<SInt64> findJPXCodestreamStarts(const UInt8* data, SInt64 length) {
  std::vector<SInt64> starts;
  SInt64 from = 0;
  while (from < length && starts.size() < kJPXMaxCodestreams) {
    const SInt64 at = findJPEG2000CodestreamStart(data, length, from);
    if (at < 0) break;
    starts.push_back(at);
    from = at + kJPXCodestreamSpacing;
  }
  return starts;
}

bool readJPEG2000Image(ODBContextManager* context, ODDocumentData* document, UInt8* data, SInt64 length,
                       const std::string& fileName, int reportMode, ProgressReporter* progress,
                       SubImageState* subImage, const FSRef* file) {
  if (!document || !data) return false;
  const std::string extension = getUpperCaseExtension(fileName);
  T_BildRecS* rec = document->bildPtr();
  if (extension == "JPX") {
    // A JPX file may be a plain JPEG stream behind a short header.
    const bool headered = readHeaderedJPEGImage(context, document, data, length, fileName, reportMode, "JPX");
    rec->Format = FOUR_CHAR_CODE(".jpx");
    cToPascalString("JPX", rec->Verfahren);
    if (headered) return true;
  }
  if (extension != "JP2" && extension != "JPX" && extension != "JPF" && extension != "J2C" && extension != "J2K")
    return false;
  if (length <= 128) return false;
  startLoadTiming(document);

  // A JPX file with several codestreams: the chosen one is moved to where the first
  // one stood, where the decoder meets it.
  SInt32 pages = 0, page = 0;
  if (extension == "JPX") {
    const std::vector<SInt64> starts = findJPXCodestreamStarts(data, length);
    if (starts.size() >= 2) {
      pages = SInt32(starts.size());
      page = std::clamp(nextSubImageIndex(pages, reportMode, subImage), 0, pages - 1);
      if (page > 0) {
        const SInt64 from = starts[std::size_t(page)];
        const SInt64 to = std::size_t(page) + 1 < starts.size() ? starts[std::size_t(page) + 1] : length;
        std::memmove(data + starts[0], data + from, std::size_t(to - from));
        length = starts[0] + (to - from);
      }
    }
  }
  fillGrayPalette(rec->Palette, 8, false);

  JPEG2000Decoded decoded;
  // A picture that goes to a writer unchanged may keep plain 8-bit RGB as 24-bit rows
  // (the layer's 32-bit pixels are made only if something asks for them).
  const bool rgbRows = context && context->picturePassesUnchanged;
  // A picture with alpha comes as rows of its own colours, handed over as a PNG's are.
  const OSErr result = decodeJPEG2000Image(data, length, nullptr, &decoded, progress, false, rgbRows, true);
  bool committed = false;
  if (decoded.alphaRows && result == noErr) {
    rec->BitsProPixel = decoded.bitsPerPixel;
    setImageDimensions(document, decoded.width, decoded.height);
    disposeODGWorld(&rec->BildODGWorldPtr);
    rec->BildODGWorldPtr = decoded.alphaRows;
    decoded.alphaRows = nullptr;
    commitODGWorldToCurrentLayer(document, true, false);
    committed = getCurrentImageContext(document) != nullptr;
  }
  if (decoded.rgbRows && result == noErr) {
    rec->BitsProPixel = decoded.bitsPerPixel;
    setImageDimensions(document, decoded.width, decoded.height);
    disposeODGWorld(&rec->BildODGWorldPtr);
    rec->BildODGWorldPtr = decoded.rgbRows;
    decoded.rgbRows = nullptr;
    commitRGBRowsODGWorldToCurrentLayer(document);
    committed = getCurrentImageContext(document) != nullptr;
  }
  if (decoded.context) {
    rec->BitsProPixel = decoded.bitsPerPixel;
    setImageDimensions(document, decoded.width, decoded.height);
    // A grey picture deeper than 8 bits keeps its samples (spread over the 16-bit range
    // by its depth alone), as OpenJPEG's decoder gives them: levelling it to its own
    // range changed the samples of a lossless file.
    setCurrentContextsFromBitmap(document, decoded.context, !decoded.cmyk && decoded.components == 4, false);
  }
  if (result == noErr && !decoded.icc.empty()) {
    const std::string url = ODQSaveProfileDataToProfilesFolder(decoded.icc.data(), decoded.icc.size());
    if (!url.empty()) {
      setDocumentProfileURL(document, url);
      rec->ProfileValid = 1;
    }
  }
  if (result != noErr) reportJPEG2000Failure(context, result, decoded, fileName, reportMode);
  if (!decoded.xmp.empty()) {
    Handle xmp = NewHandle(Size(decoded.xmp.size()));
    if (xmp) {
      std::memcpy(*xmp, decoded.xmp.data(), decoded.xmp.size());
      freeHandleAndClearRef(&rec->XMPHdl);
      rec->XMPHdl = xmp;
    }
  }
  if (!decoded.exif.empty()) {
    EXIFStructRec* exif = nullptr;
    parseContainerEXIFBlock(decoded.exif.data(), SInt64(decoded.exif.size()), &exif);
    if (exif) {
      freeEXIFStruct(&rec->EXIFDataPtr);
      rec->EXIFDataPtr = exif;
      if (reportMode != 4) formatEXIFTextRecords(rec->EXIFDataPtr);
    }
  }
  for (const std::vector<UInt8>& iptc : decoded.iptc)
    parseIPTCDataOverwriting(context, iptc.data(), SInt64(iptc.size()), &rec->IPTCPtr);
  if (!decoded.photoshopResources.empty()) {
    const SInt64 length = SInt64(decoded.photoshopResources.size());
    parsePhotoshopImageResources(context, document, decoded.photoshopResources.data(), length, false, false, false,
                                 true, SInt16(reportMode), fileName);
    // The resources the writer does not make anew go back into the file at a rewrite.
    carryImageResources(context, decoded.photoshopResources.data(), length, &rec->IPTCPtr);
  }
  // A file without a resolution box keeps the document's resolution.
  if (decoded.xResolution > 0 && decoded.yResolution > 0) {
    rec->Xdpi = double(decoded.xResolution);
    rec->Ydpi = double(decoded.yResolution);
  }
  const bool read = result == noErr && (decoded.context || committed);
  if (read) {
    if (decoded.cmyk) rec->QuellDatenSindCMYK = 1;
    rec->Format = FOUR_CHAR_CODE("jp2 ");
    cToPascalString("JPEG 2000", rec->Verfahren);
    if (pages >= 2) {
      rec->Seiten = pages;
      rec->AktSeite = page;
      if (file) document->setFileURL(POSIXPathOfFSRef(file));
    }
    // Decoded though its markers say it is damaged: it opens as a damaged file's part.
    if (!decoded.damage.empty())
      reportDamagedImageData(context, std::filesystem::path(fileName).filename().string(), decoded.damage,
                             reportMode);
  }
  releaseJPEG2000Decoded(&decoded);
  stopLoadTiming(document);
  return read;
}

bool readJPEG2000ImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0) return false;
  return readJPEG2000Image(r.context, r.document, *r.data, *r.length, r.name, r.reportMode, r.progress,
                           static_cast<SubImageState*>(r.subImageState), r.file);
}

}  // namespace od
