#include "Backend/BrowserCommands/DeviceExports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Backend/BrowserCommands/FileCopying.h"
#include "Backend/BrowserCommands/FileMetadataEdit.h"
#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/IgnoreExtensions.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/LongRectangleS.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

constexpr SInt64 kDCFMinWidth = 160, kDCFMinHeight = 120;
// DCF folder numbers have three digits.
constexpr int kFirstDCFFolderNumber = 100, kLastDCFFolderNumber = 999;
constexpr int kDeviceExportReportMode = 4;
constexpr UInt16 kShort = 3, kASCII = 2, kUndefined = 7;

/// The minimal EXIF of a picture that has none.
void fillMinimalEXIF(EXIFStructRec* e, SInt64 width, SInt64 height) {
  setEXIFEntry(e, kEXIFSectionMain, 256, kShort, UInt64(width), 1);
  setEXIFEntry(e, kEXIFSectionMain, 257, kShort, UInt64(height), 1);
  setEXIFEntry(e, kEXIFSectionMain, 274, kShort, 1, 1);
  static constexpr char kSoftware[] = "Ordalith";
  setEXIFEntryBytes(e, kEXIFSectionMain, 305, kASCII, kSoftware, sizeof kSoftware);
  setEXIFEntryBytes(e, kEXIFSectionExif, 0x9000, kUndefined, "0220", 4);
  setEXIFEntry(e, kEXIFSectionExif, 0xA002, kShort, UInt64(width), 1);
  setEXIFEntry(e, kEXIFSectionExif, 0xA003, kShort, UInt64(height), 1);
}

std::string latin1Bytes(const std::string& utf8) {
  // Each character as the low byte of its UTF-16 unit, as the album program reads it.
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > utf8.size()) n = 1;
    UInt32 code = n == 1 ? c : (c & (0xFF >> (n + 1)));
    for (std::size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    if (code > 0xFFFF) {  // two UTF-16 units: the low bytes of both
      code -= 0x10000;
      out += char(((code >> 10) + 0xD800) & 0xFF);
      out += char(((code & 0x3FF) + 0xDC00) & 0xFF);
    } else {
      out += char(code & 0xFF);
    }
    i += n;
  }
  return out;
}

bool writeTextFile(const FSRef* folder, const std::string& name, const std::string& bytes) {
  const std::string path = POSIXPathOfFSRef(folder) + "/" + name;
  ReplacementFile file;
  if (openReplacement(path, &file) != 0) return false;
  const bool failed = writeAllBytes(file.fd, bytes.data(), bytes.size()) != 0;
  if (commitReplacement(&file, failed) != 0) return false;
  FSRef written{};
  if (FSRefFromPOSIXPath(path, &written) == noErr)
    changeFileTypeAndCreator(&written, FOUR_CHAR_CODE("????"), FOUR_CHAR_CODE("TEXT"));
  return true;
}

bool isIgnoredExtension(const std::string& name) {
  const std::string extension = upperExtensionOfPath(name);
  if (extension.empty()) return false;
  const SInt32 count = getIgnoreExtensionCount();
  for (SInt32 i = 0; i < count; ++i) {
    std::string ignored = copyIgnoreExtensionAt(i);
    for (char& c : ignored) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!ignored.empty() && ignored == extension) return true;
  }
  return false;
}

/// A new context like the image's of the frame size, the picture fitted or cropped in.
CGContextRef framePicture(CGContextRef image, SInt64 frameWidth, SInt64 frameHeight, bool crop) {
  if (!image || frameWidth <= 0 || frameHeight <= 0) return nullptr;
  const SInt64 w = SInt64(CGBitmapContextGetWidth(image)), h = SInt64(CGBitmapContextGetHeight(image));
  if (w <= 0 || h <= 0) return nullptr;
  CGContextRef frame = ODQCreateBitmapContextLike(image, std::size_t(frameWidth), std::size_t(frameHeight));
  if (!frame) return nullptr;
  PixelRect source{0, 0, w, h}, target{0, 0, frameWidth, frameHeight};
  if (crop) {
    source = pictureFrameCropSource(w, h, frameWidth, frameHeight);
  } else {
    target = PixelRect{0, 0, w, h};
    // Fitted into the frame, enlarged as well as reduced.
    const double scale = std::min(double(frameWidth) / double(w), double(frameHeight) / double(h));
    target.width = std::clamp<SInt64>(std::llround(double(w) * scale), 1, frameWidth);
    target.height = std::clamp<SInt64>(std::llround(double(h) * scale), 1, frameHeight);
    target.x = (frameWidth - target.width) / 2;
    target.y = (frameHeight - target.height) / 2;
  }
  const auto longRect = [](const PixelRect& r) {
    return LongRectangleS{SInt32(r.x), SInt32(r.y), SInt32(r.x + r.width), SInt32(r.y + r.height)};
  };
  ODQCopyContextLongRect(image, frame, longRect(source), longRect(target), nullptr);
  return frame;
}

/// The file at the path opened into a new document, quietly; null when it cannot be.
std::shared_ptr<ODDocumentData> openDocumentAtPath(ODBContextManager* context, const std::string& path) {
  FSRef file{};
  std::shared_ptr<ODDocumentData> document;
  if (FSRefFromPOSIXPath(path, &file) != noErr ||
      !openDocumentFromFile(context, 1, &document, true, false, file, kDeviceExportReportMode, nullptr, false, 0, 0,
                            nullptr, nullptr, 0))
    return nullptr;
  return document;
}

FSRef folderRef(const std::string& path, bool* ok) {
  FSRef folder{};
  bool isFolder = false;
  *ok = FSRefFromPOSIXPath(path, &folder, &isFolder) == noErr && isFolder;
  return folder;
}

}  // namespace

std::string numberedDeviceFileName(const char* prefix, std::size_t number) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04zu", number);
  return std::string(prefix) + digits + ".JPG";
}

DCFExportFolder makeDCFExportFolder(const std::string& chosenFolder) {
  namespace fs = std::filesystem;
  const auto told = [](const char* english, const std::string& path, const std::error_code& ec) {
    std::string message = getLocalizedString(english);
    if (const std::size_t at = message.find("%@"); at != std::string::npos) message.replace(at, 2, path);
    if (ec) message += " (" + ec.message() + ")";
    return DCFExportFolder{{}, message};
  };
  std::error_code ec;
  const fs::path dcim = fs::path(chosenFolder) / getLocalizedString("DCIM");
  // Made without the folders above it: the chosen folder must exist.
  if (!fs::create_directory(dcim, ec) && !fs::is_directory(dcim)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return told("The folder \u201C%@\u201D could not be created.", dcim.string(), ec);
  }
  const std::string photo = getLocalizedString("PHOTO");
  for (int number = kFirstDCFFolderNumber; number <= kLastDCFFolderNumber; ++number) {
    const fs::path numbered = dcim / (std::to_string(number) + photo);
    if (fs::create_directory(numbered, ec)) return {numbered.string(), {}};
    // Taken (a folder or a file of that name): the next number; anything else ends here.
    if (ec && !fs::exists(numbered)) return told("The folder \u201C%@\u201D could not be created.", numbered.string(), ec);
  }
  return told("No free DCF folder number is left in %@.", dcim.string(), {});
}

void exportFilesAsDCFPictures(ODBContextManager* context, const std::vector<std::string>& paths,
                              const std::string& destinationFolder, ProgressCallback callback, void* callbackContext) {
  bool ok = false;
  const FSRef folder = folderRef(destinationFolder, &ok);
  if (!ok) return;
  ProgressReporter* reporter = callback ? createProgressReporter(callback, callbackContext) : nullptr;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string name = numberedDeviceFileName("PICT", i + 1);
    if (std::shared_ptr<ODDocumentData> document = openDocumentAtPath(context, paths[i])) {
      ODDocumentData* d = document.get();
      if (d->bildPtr()->BitsProPixel != 32) changeCurrentImageDepth(context, d, 32, false, false, false);
      removeDocAlphaMask(d);
      T_BildRecS* r = d->bildPtr();
      r->FarbModus = 4;
      const SInt64 w = r->Breite, h = r->Hoehe;
      if (w < kDCFMinWidth || h < kDCFMinHeight) {
        const SInt32 addW = SInt32(std::max<SInt64>(kDCFMinWidth - w, 0)),
                     addH = SInt32(std::max<SInt64>(kDCFMinHeight - h, 0));
        changeCanvasMargins(context, d, addH / 2, addH - addH / 2, addW / 2, addW - addW / 2, false, true, false,
                            kDeviceExportReportMode, false);
        r = d->bildPtr();
      }
      if (!r->EXIFDataPtr) {
        createEXIFStructIfNeeded(&r->EXIFDataPtr);
        if (r->EXIFDataPtr) fillMinimalEXIF(r->EXIFDataPtr, r->Breite, r->Hoehe);
      }
      r->Format = FOUR_CHAR_CODE("JPEG");
      r->JPEGProgressive = 0;
      d->setFileURL(destinationFolder + "/" + name);
      r->UniValid = 0;
      r->Xdpi = r->Ydpi = 72;
      T_SavePrefsRecS settings{};
      initSavePrefsRecord(&settings);
      settings.JPEGQualitaet = 75;
      settings.JPEGEmbed_EXIF = 1;
      settings.JPEG_Embed_EXIF_Preview = 1;
      settings.JPEGEmbed_XMP = 0;
      settings.ResourceAnfuegen = 0;
      saveDocumentIntoFolder(context, d, name, folder, &settings);
    }
    if (reportProgressAndCheckCancel(reporter, SInt32((i + 1) * 100 / paths.size())) == 1) break;
  }
  if (reporter) finishProgressReporter(&reporter);
}

void WebAlbumTexts::addPicture(const std::string& name) {
  const std::string bytes = latin1Bytes(name);
  if (albumFiles.empty()) meta += "folderIcon=" + bytes + "\r\n";
  albumFiles += bytes + "\r\n";
  const std::size_t dot = bytes.rfind('.');
  comments += bytes + "=" + (dot == std::string::npos || dot == 0 ? bytes : bytes.substr(0, dot)) + "\r\n";
}

void exportFolderAsWebAlbum(ODBContextManager* context, FSRef sourceFolder, FSRef destinationFolder) {
  namespace fs = std::filesystem;
  const std::string source = POSIXPathOfFSRef(&sourceFolder), destination = POSIXPathOfFSRef(&destinationFolder);
  std::error_code ec;
  if (!fs::is_directory(source, ec) || !fs::is_directory(destination, ec)) return;
  std::vector<fs::directory_entry> items;
  for (const auto& entry : fs::directory_iterator(source, ec)) items.push_back(entry);
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  WebAlbumTexts texts;
  UInt8 cancel = 0;
  for (const auto& entry : items) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink(ec)) continue;
    if (entry.is_directory(ec)) {
      if (name.empty() || name[0] == '.') continue;
      const fs::path made = fs::path(destination) / name;
      fs::create_directory(made, ec);
      FSRef sub{}, madeRef{};
      if (ec || FSRefFromPOSIXPath(entry.path().string(), &sub) != noErr ||
          FSRefFromPOSIXPath(made.string(), &madeRef) != noErr)
        break;
      exportFolderAsWebAlbum(context, sub, madeRef);
      continue;
    }
    if (!entry.is_regular_file(ec) || entry.file_size(ec) == 0 || name[0] == '.' || isIgnoredExtension(name)) continue;
    FSRef file{};
    FileCopyRequest request;
    if (FSRefFromPOSIXPath(entry.path().string(), &file) != noErr ||
        !makeFileCopyRequest(context, file, destinationFolder, name, &request))
      break;
    request.cancel = &cancel;
    if (copyFileWithMetadata(context, request)) texts.addPicture(name);
    if (cancel) break;
  }
  writeTextFile(&destinationFolder, "albumfiles.txt", texts.albumFiles);
  writeTextFile(&destinationFolder, "comments.properties", texts.comments);
  writeTextFile(&destinationFolder, "meta.properties", texts.meta);
}

PixelRect pictureFrameCropSource(SInt64 width, SInt64 height, SInt64 frameWidth, SInt64 frameHeight) {
  if (width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0) return {};
  const double a = double(frameWidth) / double(frameHeight);
  if (a < double(width) / double(height)) {
    const SInt64 w = std::clamp<SInt64>(std::llround(a * double(height)), 1, width);
    return PixelRect{SInt64(double(width - w) * 0.5), 0, w, height};
  }
  const SInt64 h = std::clamp<SInt64>(std::llround(double(width) / a), 1, height);
  return PixelRect{0, SInt64(double(height - h) * 0.5), width, h};
}

CGImageRef createPictureFrameImage(ODDocumentData* document, SInt64 width, SInt64 height, bool crop) {
  if (!document) return nullptr;
  CGContextRef frame = framePicture(getCurrentImageContext(document), width, height, crop);
  if (!frame) return nullptr;
  CGImageRef image = CGBitmapContextCreateImage(frame);
  CGContextRelease(frame);
  return image;
}

void preparePictureFrameDevice(ODBContextManager* context, const std::vector<std::string>& paths,
                               const std::string& destinationFolder, ProgressCallback callback,
                               void* callbackContext) {
  bool ok = false;
  const FSRef folder = folderRef(destinationFolder, &ok);
  if (!ok) return;
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  const SInt64 frameWidth = std::clamp<SInt64>(p ? p->pictureFrameWidth : 800, 1, 20000);
  const SInt64 frameHeight = std::clamp<SInt64>(p ? p->pictureFrameHeight : 600, 1, 20000);
  const bool crop = !(p && p->pictureFrameCropping == 1);
  ProgressReporter* reporter = callback ? createProgressReporter(callback, callbackContext) : nullptr;
  std::size_t saved = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (std::shared_ptr<ODDocumentData> document = openDocumentAtPath(context, paths[i])) {
      ODDocumentData* d = document.get();
      CGContextRef frame = framePicture(getCurrentImageContext(d), frameWidth, frameHeight, crop);
      if (frame) {
        setCurrentImageContext(d, frame);
        CGContextRelease(frame);
        T_BildRecS* r = setImageDimensions(d, frameWidth, frameHeight);
        if (!r) r = d->bildPtr();
        r->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(frame));
        r->Xdpi = r->Ydpi = 72;
        r->FarbModus = 4;
        T_SavePrefsRecS settings{};
        initSavePrefsRecord(&settings);
        settings.JPEGQualitaet = 85;
        settings.JPEGDontExportsRGB = 1;
        settings.JPEGEmbed_IPTC = 1;
        settings.JPEGEmbed_EXIF = 1;
        settings.JPEGEmbed_ICC = 0;
        settings.JPEGEmbed_XMP = 1;
        settings.JPEG_Embed_EXIF_Preview = 1;
        const std::string name = numberedDeviceFileName("PICS", ++saved);
        writeJPEGImage(context, d, getCurrentImageContext(d), frameWidth, frameHeight, name, folder, false, false,
                       kDeviceExportReportMode, nullptr, name, &settings, nullptr,
                       context ? context->stdUserDefaults() : nullptr, false);
      }
    }
    if (reportProgressAndCheckCancel(reporter, SInt32((i + 1) * 100 / paths.size())) == 1) break;
  }
  if (reporter) finishProgressReporter(&reporter);
}

}  // namespace od
