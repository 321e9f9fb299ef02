/*
 * Carries out batch steps that work on a file directly: dropping its resource fork, patching or
 * rebuilding a damaged TIFF, gathering a shared colour palette, and developing raw pictures to
 * TIFF or EXR. The palette needs two stages: addFileToSuperpaletteHistogram adds each picture to
 * one histogram, then writeSuperpaletteFile turns that into a colour table. Both raw paths go
 * through developRawCopy, which decodes a temporary copy and hands its caller a bitmap context to
 * release. The developListed functions wrap this for a batch entry, settling the output name and
 * reporting write failures, and they answer true even when a file fails.
 */
#include "Backend/Shared/Batch/FileRepairKinds.h"

#include <filesystem>
#include <fstream>

#include "Backend/Formats/MetadataFiles/FileMoving.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Shared/Batch/BatchKindSupport.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Palette/ColorQuantizer.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ColorTableFileSaving.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/ImageIO/EXRSource.h"
#include "Platform/ImageIO/RawImageReading.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

namespace fs = std::filesystem;

/// The largest TIFF file kind 54 reads whole.
constexpr std::uintmax_t kMaximumRepairedTIFF = 1ull << 30;

// Cuts at the last dot only, and a leading dot does not count as an extension: "a.b.tif" gives
// "a.b", while ".raw" and "scan" stay whole.
std::string repairBaseName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

/// The largest raw picture kind 27 develops (raw and developed pixels).
constexpr std::int64_t kMaximumDevelopedRawPixels = std::int64_t(1) << 28;

/// Moves the file across file systems too: put in place by the writers' own placement
/// step when it can be renamed, else copied beside the target first, so that a failed
/// copy leaves an existing file of that name as it was, and the source removed once the
/// copy is in place.
bool moveDevelopedFile(const fs::path& from, const fs::path& to) {
  // Zero means placed. Anything else leads to the copy below.
  if (placeWrittenFile(from.string(), to.string(), true) == 0) return true;
  // The copy lies in the target's own folder, so the second placement stays within one file
  // system. For "photo.tiff" it is ".photo.tiff.odmove".
  const fs::path partial = to.parent_path() / ("." + to.filename().string() + ".odmove");
  std::error_code ec;
  fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec);
  if (ec || placeWrittenFile(partial.string(), to.string(), true) != 0) {
    // Only the partial copy is cleared away; the source stays, and the caller decides what becomes
    // of it.
    fs::remove(partial, ec);
    return false;
  }
  // Comes last, once the target is complete. A source that cannot be removed does not turn the
  // move into a failure.
  fs::remove(from, ec);
  return true;
}

}  // namespace

// The answer is true whether or not the entry could be resolved, so it says nothing about the fork
// having been there.
bool stripResourceFork(ODBContextManager* context, const T_BatchFileRecS* entry) {
  FSRef file{};
  if (makeFSRefOfBatchEntry(entry, &file) == noErr) deleteResourceForkOfFile(context, &file);
  return true;
}

// Writes the offset into bytes 4 to 7 in the byte order that the first two bytes declare. Offset 8
// becomes 00 00 00 08 after "MM" and 08 00 00 00 after "II". With any other mark the header is
// left as it was and the answer is false.
bool setTIFFHeaderFirstIFDOffset(unsigned char header[8], std::uint32_t offset) {
  const bool big = header[0] == 'M' && header[1] == 'M';
  const bool little = header[0] == 'I' && header[1] == 'I';
  if (!big && !little) return false;
  for (int i = 0; i < 4; ++i)
    header[4 + i] = static_cast<unsigned char>(big ? offset >> (24 - 8 * i) : offset >> (8 * i));
  return true;
}

// Patches the file in place after copying it to a backup beside it. False means that the backup
// failed and the file was not touched; later failures are reported through the context, yet still
// answer true.
bool changeTIFFFirstIFDOffset(ODBContextManager* context, const FSRef* file) {
  const std::string path = POSIXPathOfFSRef(file);
  const std::string name = getNameStringOfFSRef(file);
  const std::size_t dot = name.rfind('.');
  // "scan.tif" is backed up as "scan.tif~". A name without an extension gets a dot first, so
  // "scan" becomes "scan.~".
  const std::string backup = (dot == std::string::npos || dot == 0 ? name + "." : name) + "~";
  std::error_code ec;
  fs::copy_file(path, fs::path(path).parent_path() / backup, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    if (context) reportFileError(context, ioErr, backup, kReportToBatch);
    return false;
  }
  std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char header[8] = {};
  io.read(reinterpret_cast<char*>(header), 8);
  // A file shorter than 8 bytes ends here, before anything is written.
  if (!io || io.gcount() != 8) {
    if (context) reportFileError(context, ioErr, name, kReportToBatch);
    return true;
  }
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // Without parameters the offset is 8, the first byte behind the TIFF header.
  if (!setTIFFHeaderFirstIFDOffset(header, std::uint32_t(p ? getParamConvertAndModifyChangeTIFFOffset(p) : 8)))
    return true;
  // The read left the position at 8. Going back to 0 puts the header over the old one, and a file
  // stream needs a seek between reading and writing.
  io.seekp(0);
  io.write(reinterpret_cast<const char*>(header), 8);
  // Pushes the buffered bytes out now, so that a failed write shows in the stream state tested
  // next.
  io.flush();
  if (!io && context) reportFileError(context, wrPermErr, name, kReportToBatch);
  return true;
}

// Removes a block of 16,383 bytes from the middle of the data, and one byte at the end. A file of
// 40,000 bytes keeps 16,384 and 7,233 bytes, 23,617 together, and is cut to 23,616. The shortest
// file accepted, 32,768 bytes, gives 16,384; a shorter one gives an empty result, which
// repairShiftedTIFF takes as nothing to do.
std::vector<unsigned char> unshiftedTIFFData(const std::vector<unsigned char>& file) {
  // The data kept runs from the start to 16,384 and from 32,767 on; its length is the
  // file's less 16,384, which drops the file's last byte.
  if (file.size() < 32768) return {};
  std::vector<unsigned char> data(file.begin(), file.begin() + 16384);
  data.insert(data.end(), file.begin() + 32767, file.end());
  data.resize(file.size() - 16384);
  return data;
}

// Reads the whole file, closes the gap with unshiftedTIFFData, decodes the result from memory and
// writes it as a new TIFF in the destination. The source is only read. Each step that fails ends
// the work without a result value.
void repairShiftedTIFF(ODBContextManager* context, ODUserDefaultsStore* saveOptions, const FSRef* file,
                       const FSRef* destination) {
  const std::string name = getNameStringOfFSRef(file);
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  // Only ASCII capitals are lowered, so "SCAN.TIF" is accepted; "scan.tiff" is not, because the
  // comparison wants exactly "tif".
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (extension != "tif" || !context || !destination) return;
  std::error_code ec;
  const fs::path path = fs::canonical(POSIXPathOfFSRef(file), ec);
  // The size is checked against the limit before the buffer is allocated, so an oversized file
  // costs no memory.
  const std::uintmax_t size = ec ? 0 : fs::file_size(path, ec);
  if (ec || size > kMaximumRepairedTIFF) return;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  UserFileInput in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // A short read would leave zeros at the end of the buffer, so it ends the repair.
  if (in.gcount() != std::streamsize(bytes.size())) return;
  std::vector<unsigned char> data = unshiftedTIFFData(bytes);
  if (data.empty()) return;
  const std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context);
  if (!document || !readTIFFImage(context, document.get(), data.data(), SInt64(data.size()), file, name, 0, nullptr,
                                  false, 0, 0, nullptr, nullptr))
    return;
  T_BildRecS* record = document->bildPtr();
  record->UniValid = 0;
  // Set in the caller's own store, where it remains after this function returns.
  if (saveOptions) saveOptions->setInteger(1, "ODSaveTIFFCompression");
  CGContextRef image = getCurrentImageContext(document.get());
  if (!image) return;
  // The pixels' bytes 1 to 3 turn: new 1, 2, 3 are the old 2, 3, 1.
  if (CGBitmapContextGetBitsPerPixel(image) == 32) {
    auto* rows = static_cast<unsigned char*>(CGBitmapContextGetData(image));
    const std::size_t width = CGBitmapContextGetWidth(image), height = CGBitmapContextGetHeight(image);
    const std::size_t stride = CGBitmapContextGetBytesPerRow(image);
    for (std::size_t y = 0; rows && y < height; ++y) {
      // Rows are found by the stride, since a bitmap row may be longer than width * 4 bytes.
      unsigned char* p = rows + y * stride;
      for (std::size_t x = 0; x < width; ++x, p += 4) {
        // Byte 1 is saved because the next line overwrites it. A pixel 9, 10, 20, 30 becomes 9,
        // 20, 30, 10; byte 0 stays.
        const unsigned char first = p[1];
        p[1] = p[2];
        p[2] = p[3];
        p[3] = first;
      }
    }
  }
  FSRef written{};
  // "scan.tif" is written as "scan_FIXED.TIF". The reference to the new file comes back in
  // written, which the Finder information below needs.
  if (!writeTIFFImage(context, document.get(), image, record->Breite, record->Hoehe, repairBaseName(name) + "_FIXED.TIF",
                      record->Xdpi, record->Ydpi, destination, saveOptions, 0, nullptr, &written, nullptr))
    return;
  FSCatalogInfo info{};
  if (FSGetCatalogInfo(file, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) == noErr)
    FSSetCatalogInfo(&written, kFSCatInfoFinderInfo, &info);
}

// Adds one picture's pixels to the running histogram. A file that cannot be opened or brought to
// 32 or 64 bits is passed over with true; false is answered only when no image came and abortValue
// was set meanwhile.
bool addFileToSuperpaletteHistogram(ODBContextManager* context, const T_BatchFileRecS* entry,
                                    SuperpaletteHistogram* histogram) {
  if (!context || !entry || !histogram) return true;
  // Cleared first, so that a flag found after opening stems from this file and not from an earlier
  // one.
  context->abortValue = false;
  FSRef file{};
  std::shared_ptr<ODDocumentData> document;
  if (makeFSRefOfBatchEntry(entry, &file) == noErr) document = openBatchSourceSilently(context, file);
  CGContextRef image = document ? getCurrentImageContext(document.get()) : nullptr;
  if (!image) return !context->abortValue;
  // Grey and indexed pictures are counted by their colours: the histogram reads 32- and
  // 64-bit pixels.
  if (CGBitmapContextGetBitsPerPixel(image) < 32) {
    // 16-bit components go to 64-bit pixels to keep their precision, others to 32-bit ones.
    const SInt64 depth = CGBitmapContextGetBitsPerComponent(image) == 16 ? 64 : 32;
    convertCurrentImageDepth(context, document.get(), depth, false, false, 0);
    // Fetched again, because the conversion may have given the document another context; the old
    // pointer must not be used further.
    image = getCurrentImageContext(document.get());
  }
  const std::size_t bits = image ? CGBitmapContextGetBitsPerPixel(image) : 0;
  if (bits != 32 && bits != 64) return true;
  const std::size_t width = CGBitmapContextGetWidth(image), height = CGBitmapContextGetHeight(image);
  // The flag histogram->pixels == 0 is true until some pixels have been counted, so the count must
  // be raised after this call, not before it.
  buildColorHistogram(histogram->cells.data(), SInt32(bits), false, SInt64(width), SInt64(height),
                      static_cast<const UInt8*>(CGBitmapContextGetData(image)), nullptr, histogram->pixels == 0,
                      SInt64(CGBitmapContextGetBytesPerRow(image)), 5);
  // Added up in 64 bits and held at 4,294,967,295. A sum that wrapped round to 0 would make the
  // histogram look unused to the next call and to writeSuperpaletteFile.
  const std::uint64_t total = std::uint64_t(histogram->pixels) + std::uint64_t(width) * height;
  histogram->pixels = UInt32(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
  return true;
}

bool writeSuperpaletteFile(ODBContextManager* context, const SuperpaletteHistogram& histogram,
                           const std::string& path) {
  const fs::path target(path);
  const std::string name = target.filename().string();
  RGBColor palette[256] = {};
  FSRef folder{};
  // The conditions run in order and stop at the first failure: a histogram without pixels yields
  // no file, and the folder must be resolved before the table is saved into it.
  const bool written = histogram.pixels > 0 && !name.empty() &&
                       buildMedianCutPalette(nullptr, histogram.cells.data(), 8, 256, palette, 5) &&
                       FSRefFromPOSIXPath(target.parent_path().string(), &folder) == noErr &&
                       saveColorTableFile(context, name, palette, 256, kReportToBatch, &folder);
  // One message covers all the causes. A path ending in a slash has no file name, so the whole
  // path is shown instead.
  if (!written && context)
    reportMessageByMode(*context,
                        getLocalizedString("The colour table could not be written: ") + (name.empty() ? path : name),
                        kReportToBatch);
  return written;
}

// Makes sure that the name has an extension before it is made unique: "IMG" goes in as "IMG.raw",
// "IMG.CR2" as it is.
std::string rawTemporaryCopyName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return makeGloballyUniqueName(dot == std::string::npos || dot == 0 ? name + ".raw" : name);
}

std::string rawDevelopedTIFFName(const std::string& copyName) { return repairBaseName(copyName) + ".tiff"; }

namespace {

/// The raw file developed from a temporary copy of it (deleted again) into a 16-bit
/// context: linear unless toneCurve, with the camera's white balance when whiteCorrection.
/// *copyName is the copy's name; false when the decoder does not know the file.
bool developRawCopy(const FSRef* source, bool whiteCorrection, bool toneCurve, std::string* copyName,
                    std::string* folderPath, ImageIOReadResult* developed) {
  *folderPath = makeTemporaryFolderPath();
  // Resolves links first, so the copy is made from the real file; a missing file sets ec and is
  // refused below.
  std::error_code ec;
  const fs::path from = fs::canonical(POSIXPathOfFSRef(source), ec);
  if (folderPath->empty() || ec || !fs::is_regular_file(from, ec)) return false;
  *copyName = rawTemporaryCopyName(getNameStringOfFSRef(source));
  const fs::path copy = fs::path(*folderPath) / *copyName;
  if (!fs::copy_file(from, copy, fs::copy_options::overwrite_existing, ec)) return false;
  RawDevelopOptions options;
  options.sixteenBit = true;
  options.linear = !toneCurve;
  options.cameraWhiteBalance = whiteCorrection;
  options.maxPixels = kMaximumDevelopedRawPixels;
  // No memory block is passed; the decoder reads the copy by its path.
  const int error = readRawImageWithLibRaw(nullptr, 0, copy.string(), options, developed);
  // Deleted before the result is looked at, so neither outcome leaves the copy behind.
  fs::remove(copy, ec);
  if (error != 0 || !developed->context) {
    // On failure the context is released here and cleared. Callers therefore own a context, and
    // must release it, only after a true answer.
    if (developed->context) CGContextRelease(developed->context);
    developed->context = nullptr;
    return false;
  }
  return true;
}

/// The run's answer for an existing file of that name in the destination: false when the
/// file is to be skipped, else *name is the name to write.
bool resolveDevelopedName(ODBContextManager* context, T_MehrfachKonvertRecS* record, const FSRef* destination,
                          std::string* name) {
  SInt64 uniFlag = 0;
  HFSUniStr255 uniName{};
  UInt8 stop = 0;
  const bool write = resolveExistingTargetFile(context, destination, name, &uniFlag, &uniName, &stop, record);
  // A stop is passed on through the context, apart from the answer for this one file.
  if (stop) context->abortValue = true;
  // With uniFlag 1 the name to write is the one returned in uniName, so it replaces the caller's
  // name.
  if (write && uniFlag == 1) *name = createCFStringFromHFSUniStr(&uniName);
  return write;
}

}  // namespace

// Develops the raw file to a TIFF in the temporary folder and returns its reference in *tiff. The
// caller has to move or delete that file. The one flag sets both white balance and tone curve, so
// without it the result is linear.
bool developRawFileWithDecoder(ODBContextManager* context, const FSRef* source, FSRef* tiff, bool whiteCorrection) {
  if (!source || !tiff) return false;
  *tiff = FSRef{};
  std::string copyName, folderPath;
  ImageIOReadResult developed;
  if (!developRawCopy(source, whiteCorrection, whiteCorrection, &copyName, &folderPath, &developed)) return false;
  std::error_code ec;
  const std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context);
  FSRef folder{};
  bool written = false;
  if (document && FSRefFromPOSIXPath(folderPath, &folder) == noErr) {
    T_BildRecS* rec = document->bildPtr();
    rec->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(developed.context));
    setCurrentContextsFromBitmap(document.get(), developed.context, false, false);
    setImageDimensions(document.get(), developed.width, developed.height);
    CGContextRef image = getCurrentImageContext(document.get());
    written = image && writeTIFFImage(context, document.get(), image, developed.width, developed.height,
                                      rawDevelopedTIFFName(copyName), developed.xResolution, developed.yResolution,
                                      &folder, nullptr, kReportToBatch, nullptr, tiff, nullptr);
  }
  // Reached whether or not the TIFF was written, so the developed pixels are freed in both cases.
  CGContextRelease(developed.context);
  // Success needs the writer's word, a reference that is set and a file that exists on disk.
  return written && !FSRefIsNull(tiff) && fs::exists(POSIXPathOfFSRef(tiff), ec);
}

// Develops first and settles the name afterwards, so from then on each way out must either move
// the temporary TIFF or remove it. A file the decoder does not know is passed over without a
// report from here.
bool developListedRawFile(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                          const FSRef* file, const FSRef* destination) {
  if (!context || !entry || !file || !destination) return true;
  const T_ParameterRec* p = context->paramPtr();
  const bool whiteCorrection = p && getParamConvertAndModifyRAWWithWhiteCorrection(p) != 0;
  FSRef tiff{};
  if (!developRawFileWithDecoder(context, file, &tiff, whiteCorrection)) return true;
  const std::string tiffPath = POSIXPathOfFSRef(&tiff);
  // The spelling of the extension tells the two results apart: "IMG.CR2" gives "IMG.TIF" with
  // white correction and "IMG.tiff" without.
  std::string name = repairBaseName(stringWithPascalString(entry->sourceName)) + (whiteCorrection ? ".TIF" : ".tiff");
  std::error_code ec;
  if (!resolveDevelopedName(context, record, destination, &name)) {
    fs::remove(tiffPath, ec);
    return true;
  }
  const fs::path target = fs::path(POSIXPathOfFSRef(destination)) / name;
  // A slash in the name would make the joined path point into another folder, so this is tested
  // before the move is tried.
  if (name.find('/') != std::string::npos || !moveDevelopedFile(tiffPath, target)) {
    fs::remove(tiffPath, ec);
    reportFileError(context, wrPermErr, name, kReportToBatch);
    return true;
  }
  FSRef moved{};
  if (FSRefFromPOSIXPath(target.string(), &moved) == noErr)
    changeFileTypeAndCreator(&moved, FOUR_CHAR_CODE("****"), FOUR_CHAR_CODE("****"));
  return true;
}

// Writes the developed pixels straight to path, without a document or a temporary TIFF. The tone
// curve is always off here, so the EXR values stay linear whatever whiteCorrection says.
bool developRawFileToEXR(ODBContextManager* context, const FSRef* source, const std::string& path,
                         bool whiteCorrection) {
  if (!source) return false;
  std::string copyName, folderPath;
  ImageIOReadResult developed;
  if (!developRawCopy(source, whiteCorrection, false, &copyName, &folderPath, &developed)) return false;
  const int error = writeEXRFile(path, developed.context);
  CGContextRelease(developed.context);
  // Error -50 is reported as it is, any other as wrPermErr.
  if (error != 0 && context)
    reportFileError(context, OSErr(error == -50 ? -50 : wrPermErr), fs::path(path).filename().string(),
                    kReportToBatch);
  return error == 0;
}

// Unlike developListedRawFile, it settles the name before developing: the EXR is written directly
// to its target, and a skipped file costs no decoding.
bool developListedRawFileToEXR(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                               const FSRef* file, const FSRef* destination) {
  if (!context || !entry || !file || !destination) return true;
  const T_ParameterRec* p = context->paramPtr();
  const bool whiteCorrection = p && getParamConvertAndModifyRAWWithWhiteCorrection(p) != 0;
  std::string name = repairBaseName(stringWithPascalString(entry->sourceName)) + ".EXR";
  if (!resolveDevelopedName(context, record, destination, &name)) return true;
  if (name.find('/') != std::string::npos) {
    reportFileError(context, wrPermErr, name, kReportToBatch);
    return true;
  }
  const fs::path target = fs::path(POSIXPathOfFSRef(destination)) / name;
  // Failures to write have already been reported inside the call, so nothing is added here; type
  // and creator are set only on a finished file.
  if (!developRawFileToEXR(context, file, target.string(), whiteCorrection)) return true;
  FSRef written{};
  if (FSRefFromPOSIXPath(target.string(), &written) == noErr)
    changeFileTypeAndCreator(&written, FOUR_CHAR_CODE("****"), FOUR_CHAR_CODE("****"));
  return true;
}

}  // namespace od
