#include "Controllers/CommandLine/BatchModes.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>
#include <memory>
#include <string>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFXMPMapping.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/Batch/MultiscaleExport.h"
#include "Backend/Shared/Batch/TextAndPictureActions.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageOps/QuarterTurns.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Effects/FilterDocuments/FilterDocuments.h"
#include "Effects/MatrixFilters.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

constexpr SInt32 kAutomaticFormatIndex = 1;
// Messages of the core go to the console as in a batch run, never to a dialog.
constexpr int kBatchReportMode = 1;

void log(const std::string& line) { CommandLineConsole::shared().log(line); }

ODBContextManager* sharedContext() { return ODBContextManager::sharedInstance(); }

// The path as a file-system reference; logs "<what> %s not found" when it names nothing.
OSErr resolvePath(const char* path, const char* what, FSRef* ref, Boolean* isFolder = nullptr) {
  const OSErr err = path ? FSPathMakeRef(reinterpret_cast<const UInt8*>(path), ref, isFolder) : OSErr(paramErr);
  if (err != noErr) log(std::string(what) + " " + (path ? path : "") + " not found");
  return err;
}

// A bridge-free document for one run: opened by format detection, in the batch manner.
std::shared_ptr<ODDocumentData> openSource(ODBContextManager* context, const FSRef& file,
                                           ProgressReporter* progress) {
  std::shared_ptr<ODDocumentData> document;
  if (!openDocumentByFormatIndex(context, kAutomaticFormatIndex, &document, true, false, file, kBatchReportMode,
                                 nullptr, false, 0, 0, nullptr, nullptr, progress, 0))
    return nullptr;
  return document;
}

void cropStep(ODBContextManager* context, ODDocumentData* document, const ConvertSettings& s) {
  const std::int64_t x = s.crop[0], y = s.crop[1], w = s.crop[2], h = s.crop[3];
  if (w == 0 || h == 0) return;
  T_BildRecS* r = document->bildPtr();
  // Negative margins cut: what remains is the rectangle x, y, w, h of the image.
  changeCanvasMargins(context, document, SInt32(-y), SInt32(y + h - r->Hoehe), SInt32(-x), SInt32(x + w - r->Breite),
                      false, true, false, kBatchReportMode, false);
}

void scaleStep(ODBContextManager* context, ODDocumentData* document, const ConvertSettings& s) {
  T_BildRecS* r = document->bildPtr();
  std::int64_t width = s.width, height = s.height;
  if (width == 0 && height == 0) return;
  if (r->Breite <= 0 || r->Hoehe <= 0) return;
  // The missing side follows the proportions, truncated toward zero.
  if (height == 0) height = std::int64_t(double(r->Hoehe) * (double(width) / double(r->Breite)));
  if (width == 0) width = std::int64_t(double(r->Breite) * (double(height) / double(r->Hoehe)));
  if (width <= 0 || height <= 0) return;
  scaleDocument(context, document, width, height, true, kBatchReportMode, 0, 0);
}

void watermarkStep(ODBContextManager* context, ODDocumentData* document, const ConvertSettings& s) {
  if (!s.watermarkPath) return;
  FSRef picture{};
  // An unresolved picture skips the step without a word.
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(s.watermarkPath), &picture, nullptr) != noErr) return;
  placePictureIntoImage(context, document, getCurrentImageContext(document), SInt32(s.watermark[0]),
                        SInt32(s.watermark[1]), SInt32(s.watermark[2]), &picture, SInt32(s.watermark[3]));
}

void textStep(ODDocumentData* document, const ConvertSettings& s) {
  if (!s.textPosition || !s.textColor || !s.textFont || !s.text) return;
  std::int64_t position[3] = {0, 0, 0};  // x, y, size; checked before the run
  scanDecimalList(s.textPosition, position, 3);
  const std::string colour = s.textColor;
  TextDrawingStyle style;
  setRGBColorFrom8Bit(&style.textColor, UInt8(parseHexString(colour.substr(0, 2))),
                      UInt8(parseHexString(colour.substr(2, 2))), UInt8(parseHexString(colour.substr(4, 2))));
  drawTextWithFontName(document, kAnchorTopLeft, SInt32(position[0]), SInt32(position[1]), s.text, s.textFont,
                       double(position[2]), style);
}

void rotateStep(ODBContextManager* context, ODDocumentData* document, const ConvertSettings& s) {
  switch (s.rotationAngle) {
    case 0: break;
    case 90: rotateDocumentQuarterTurn(context, document, false, kBatchReportMode, true); break;
    case 270: rotateDocumentQuarterTurn(context, document, false, kBatchReportMode, false); break;
    case 180:
      flipDocumentHorizontally(context, document);
      flipDocumentVertically(context, document);
      break;
    default: log("[OD] Unsupported rotation angle " + std::to_string(s.rotationAngle)); break;
  }
}

void colourSpaceStep(ODBContextManager* context, ODDocumentData* document, std::int64_t colourSpace) {
  T_BildRecS* r = document->bildPtr();
  switch (colourSpace) {
    case 2:
      if (r->FarbModus != 3 && changeCurrentImageDepth(context, document, 8, true, true, false)) r->FarbModus = 3;
      break;
    case 1:
      if (r->FarbModus == 5) break;
      if (r->BitsProPixel >= 32 || changeCurrentImageDepth(context, document, 32, false, true, false))
        r->FarbModus = 5;
      break;
    case 0:
      if (r->FarbModus != 4 && changeCurrentImageDepth(context, document, 32, false, true, false)) r->FarbModus = 4;
      break;
    default: break;
  }
}

OSType outputFileType(std::int64_t format) {
  switch (format) {
    case 1: return FOUR_CHAR_CODE("PNGf");
    case 2: return FOUR_CHAR_CODE("TIFF");
    default: return FOUR_CHAR_CODE("JPEG");
  }
}

// Settings that a convert run gives the core for this run only: launch-argument values
// outrank the stored preferences and are never written back.
void setRunOnlyDefaults(const ConvertSettings& s) {
  std::vector<std::string> arguments = currentProcessArguments();
  if (arguments.empty()) arguments.push_back("ordalith");
  arguments.insert(arguments.end(), {"-ODImportPhotoRawForceFileBased", "YES"});
  if (s.renderResolution >= 11) {
    const std::string dpi = std::to_string(s.renderResolution);
    arguments.insert(arguments.end(), {"-ODPDFImportResolution", dpi, "-ODEPSImportResolution", dpi});
  }
  UserDefaults::standardUserDefaults().setLaunchArguments(arguments);
}

}  // namespace

CommandLineConsole& CommandLineConsole::shared() {
  static CommandLineConsole console{
      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
      [](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
      }};
  return console;
}

void flipDocumentHorizontally(ODBContextManager* context, ODDocumentData* document) {
  (void)context;
  flipImageHorizontally(context, document, true);
}

void flipDocumentVertically(ODBContextManager* context, ODDocumentData* document) {
  flipImageVertically(context, document, true, kBatchReportMode);
}

void runConvertSteps(ODBContextManager* context, ODDocumentData* document, const ConvertSettings& s,
                     ProgressReporter* progress) {
  for (std::int64_t pass = 0; pass < kConvertStepCount; ++pass) {
    if (progress) reportProgressValue(progress, SInt32(30 + 10 * pass));
    if (s.stepPosition[kStepCrop] == pass) cropStep(context, document, s);
    if (s.stepPosition[kStepScale] == pass) scaleStep(context, document, s);
    if (s.stepPosition[kStepSharpen] == pass && s.sharpenAmount != 0)
      applyMatrixFilterWithStrength(context, document, s.sharpenAmount, kFilterKindSharpenSquare, false,
                                    getCurrentImageContext(document));
    if (s.stepPosition[kStepWatermark] == pass) watermarkStep(context, document, s);
    if (s.stepPosition[kStepText] == pass) textStep(document, s);
    if (s.stepPosition[kStepRotate] == pass) rotateStep(context, document, s);
  }
}

int runConvertMode(const char* source, const ConvertSettings& s, ProgressReporter* progress) {
  FSRef sourceRef{};
  if (OSErr err = resolvePath(source, "source file", &sourceRef); err != noErr) return err;
  ODBContextManager* context = sharedContext();
  setRunOnlyDefaults(s);

  std::shared_ptr<ODDocumentData> document = openSource(context, sourceRef, progress);
  if (!document) {
    // An unreadable source is a failed run, not a success that wrote nothing.
    log("[OD] opening of file " + std::string(source) + " failed");
    return kCommandLineFailure;
  }
  ODDocumentData* d = document.get();
  runConvertSteps(context, d, s, progress);
  if (progress) reportProgressValue(progress, 90);

  T_BildRecS* r = d->bildPtr();
  if (s.resolution != 0) {
    r->Xdpi = double(s.resolution);
    r->Ydpi = double(s.resolution);
  }
  colourSpaceStep(context, d, s.colorSpace);
  r->Format = outputFileType(s.outputFormat);

  T_SavePrefsRecS prefs{};
  initSavePrefsRecord(&prefs);
  prefs.JPEGQualitaet = s.quality;
  prefs.JPEGEmbed_EXIF = 0;
  prefs.ResourceAnfuegen = 0;
  r->JPEGProgressive = 0;

  const std::filesystem::path destination = std::filesystem::absolute(s.destination);
  FSRef folder{};
  const std::string name = destination.filename().string();
  r->UniValid = 0;
  SInt64 uniValid = 0;
  HFSUniStr255 uniName = r->UniStr;
  const bool saved =
      !name.empty() && FSRefFromPOSIXPath(destination.parent_path().string(), &folder) == noErr &&
      saveImageDocument(context, d, name, nullptr, &uniName, &uniValid, folder, false, true, false, false,
                        kBatchReportMode, false, &prefs, context->stdUserDefaults());
  if (!saved) {
    log("[OD] storing of file " + std::string(s.destination) + " failed");
    return kCommandLineFailure;
  }
  return 0;
}

int runMetadataExportMode(const char* source, const char* destination) {
  FSRef sourceRef{};
  if (OSErr err = resolvePath(source, "source file", &sourceRef); err != noErr) return err;
  ODBContextManager* context = sharedContext();
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, &sourceRef, &iptc, &packet, &xmp, &container, true, false);
  if (!xmp) xmp = makeEmptyXMPObject();
  createIPTCRecordIfNeeded(&iptc);
  if (container == FOUR_CHAR_CODE("JPEG")) {
    EXIFStructRec* exif = nullptr;
    readEXIFFromFile(&sourceRef, &exif);
    if (exif) storeEXIFRecordInXMP(&xmp, exif, 0);
    freeEXIFStruct(&exif);
  }
  if (packet) DisposeHandle(packet);
  packet = nullptr;
  storeIPTCRecordInXMP(&xmp, iptc, &packet);

  int status = 0;
  const std::string text = packet && *packet ? std::string(*packet, std::size_t(GetHandleSize(packet))) : "";
  if (destination) {
    if (!replaceFileContents(std::filesystem::absolute(destination).string(), text.data(), text.size())) {
      log("[OD] storing of file " + std::string(destination) + " failed");
      status = kCommandLineFailure;
    }
  } else {
    CommandLineConsole::shared().print(text);
  }
  freeIPTCRecord(&iptc);
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  return status;
}

int runWriteXMPMode(const char* xmpFile, const char* image) {
  FSRef xmpRef{}, imageRef{};
  if (OSErr err = resolvePath(xmpFile, "source file", &xmpRef); err != noErr) return err;
  if (OSErr err = resolvePath(image, "dest file", &imageRef); err != noErr) return err;
  void* bytes = nullptr;
  UInt32 length = 0;
  if (readWholeDataFork(&xmpRef, &bytes, &length) != noErr || !bytes) {
    log("source xmp file does not exist");
    freeSizedBlock(&bytes);
    return kCommandLineFailure;
  }
  Handle packet = NewHandle(Size(length));
  if (packet && length) std::memcpy(*packet, bytes, length);
  freeSizedBlock(&bytes);

  ODBContextManager* context = sharedContext();
  T_IPTCRecS* iptc = nullptr;
  Handle oldPacket = nullptr;
  XMPMetaObject* oldXMP = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, &imageRef, &iptc, &oldPacket, &oldXMP, &container, true, false);
  if (oldPacket) DisposeHandle(oldPacket);
  releaseXMPObject(&oldXMP);
  freeIPTCRecord(&iptc);
  // The image's IPTC stays exactly as it is: the record read back carries the old XMP's
  // mapped values, so writing it would change the IPTC along with the XMP.
  const std::string extension = upperCaseExtensionOfFile(&imageRef);
  const OSErr err = packet ? writeMetadataToFile(context, container, extension.c_str(), nullptr, packet, 1, &imageRef)
                           : OSErr(memFullErr);
  if (packet) DisposeHandle(packet);
  if (err != noErr) {
    log("[OD] storing of file " + std::string(image) + " failed");
    return kCommandLineFailure;
  }
  return 0;
}

int runMultiscaleMode(const char* source, const char* destinationFolder, const char* batchFile) {
  FSRef sourceRef{}, folderRef{}, batchRef{};
  if (OSErr err = resolvePath(source, "source file", &sourceRef); err != noErr) return err;
  if (OSErr err = resolvePath(destinationFolder, "dest path", &folderRef); err != noErr) return err;
  if (OSErr err = resolvePath(batchFile, "batch file", &batchRef); err != noErr) return err;
  ODBContextManager* context = sharedContext();
  void* bytes = nullptr;
  UInt32 length = 0;
  if (readWholeDataFork(&batchRef, &bytes, &length) == noErr && bytes)
    loadMultiscaleItemsFromPropertyList(context, static_cast<const std::uint8_t*>(bytes), length);
  freeSizedBlock(&bytes);
  T_SavePrefsRecS prefs{};
  initSavePrefsRecord(&prefs);
  exportMultiscaleImages(context, &prefs, context->stdUserDefaults(), &sourceRef, &folderRef);
  return 0;
}

}  // namespace od
