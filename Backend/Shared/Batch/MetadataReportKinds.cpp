/*
 * Turns batch source files into report text, text files, or sorted and converted copies. Functions
 * given a batch entry first resolve it to a file reference; they then append to a report string
 * the caller keeps between files, or write into the destination folder. Both text-file exports go
 * through one writer, which asks how to treat an existing file and can stop the run through the
 * context's abortValue. The IPTC functions read a record, a packet and an XMP object together and
 * release all three before returning. Character-set conversion changes shared settings for the
 * length of one file, so the read and the writes must both happen inside that scope.
 */
#include "Backend/Shared/Batch/MetadataReportKinds.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Formats/TIFFFiles/TIFFMetadataRewrite.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Shared/Batch/BatchKindSupport.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Metadata/ExifTool/ExifToolOperations.h"

namespace od {

namespace fs = std::filesystem;

namespace {

/// A text file (type 'TEXT') of the name in the destination, after the run's answer for
/// an existing file; a stop answer stops the run.
void writeTextFileIntoDestination(ODBContextManager* context, T_MehrfachKonvertRecS* record, const FSRef* destination,
                                  std::string name, const std::string& text) {
  // Both the plain name and uniName can carry the answer: a uniFlag of 1 means the name to use is
  // in uniName, otherwise it is the string passed by pointer.
  SInt64 uniFlag = 0;
  HFSUniStr255 uniName{};
  UInt8 stop = 0;
  const bool write = resolveExistingTargetFile(context, destination, &name, &uniFlag, &uniName, &stop, record);
  // The stop answer is recorded before the write answer is looked at, so a stop that also declines
  // the write still reaches the run.
  if (stop) context->abortValue = true;
  if (!write) return;
  if (uniFlag == 1) name = createCFStringFromHFSUniStr(&uniName);
  const std::string path = POSIXPathOfFSRef(destination) + "/" + name;
  // The slash test runs on the final name, after any replacement, because the name is joined to
  // the folder path as text and a slash would move the file to another folder. Such a name is
  // reported in the same way as a failed write.
  if (name.find('/') != std::string::npos || !replaceFileContents(path, text.data(), text.size())) {
    reportFileError(context, wrPermErr, name, kReportToBatch);
    return;
  }
  FSRef written{};
  // The type and creator are set only once the file exists. If no reference can be made to it, the
  // text stays written and nothing is reported.
  if (FSRefFromPOSIXPath(path, &written) == noErr)
    changeFileTypeAndCreator(&written, FOUR_CHAR_CODE("    "), FOUR_CHAR_CODE("TEXT"));
}

}  // namespace

// Sums each channel over all pixels and divides once at the end, rounding down. bytesPerRow is the
// distance between row starts and may be larger than the pixels of a row need; the padding is
// never read. On false, out is left untouched.
bool meanColourOfPixels(const void* rows, std::size_t width, std::size_t height, std::size_t bytesPerRow,
                        std::size_t bitsPerPixel, MeanColour* out) {
  // The zero checks also protect the division by the pixel count further down.
  if (!rows || width == 0 || height == 0 || (bitsPerPixel != 32 && bitsPerPixel != 64)) return false;
  // 64-bit sums leave ample room: with 16-bit channels of at most 65535, a sum cannot overflow
  // below about 2^48 pixels.
  std::uint64_t r = 0, g = 0, b = 0, l = 0;
  for (std::size_t y = 0; y < height; ++y) {
    const auto* row = static_cast<const unsigned char*>(rows) + y * bytesPerRow;
    for (std::size_t x = 0; x < width; ++x) {
      std::uint64_t pr, pg, pb;
      if (bitsPerPixel == 32) {
        const unsigned char* p = row + 4 * x;
        // Byte 0 is skipped here because it is the alpha value, while the 64-bit layout below has
        // its fourth value left over instead.
        pr = p[1], pg = p[2], pb = p[3];
      } else {
        std::uint16_t v[4];
        // Copying the bytes avoids reading 16-bit values through a pointer that may not be aligned
        // for them. The values are taken in the machine's own byte order.
        std::memcpy(v, row + 8 * x, sizeof v);
        pr = v[0], pg = v[1], pb = v[2];
      }
      r += pr, g += pg, b += pb;
      // The weights add up to 100, so a grey pixel keeps its value. The division rounds down for
      // each pixel: pure red 255 gives 7650 / 100 = 76 and pure blue 2805 / 100 = 28.
      l += (30 * pr + 59 * pg + 11 * pb) / 100;
    }
  }
  // One factor is widened first so that the product is formed in 64 bits.
  const std::uint64_t n = std::uint64_t(width) * height;
  *out = {r / n, g / n, b / n, l / n};
  return true;
}

// Returns true on every path, so a file that cannot be opened or measured gets its own line in the
// report and does not count as a failure.
bool appendMeanColourLine(ODBContextManager* context, const T_BatchFileRecS* entry, std::string* report) {
  if (!context || !report) return true;
  // An abort left from earlier is cleared before this file is opened.
  context->abortValue = false;
  const std::string name = stringWithPascalString(entry->sourceName);
  FSRef file{};
  std::shared_ptr<ODDocumentData> document;
  // If the entry cannot be resolved, the document stays null and the code falls through to the
  // "not an image file" line, so the file is still listed.
  if (makeFSRefOfBatchEntry(entry, &file) == noErr) document = openBatchSourceSilently(context, file);
  CGContextRef image = document ? getCurrentImageContext(document.get()) : nullptr;
  // The mean can be taken only from 32-bit or 64-bit pixels, so shallower images are converted
  // first. An image with 16 bits per component, such as 16-bit grey, goes to 64 to keep its
  // precision; 8-bit grey goes to 32.
  if (image && CGBitmapContextGetBitsPerPixel(image) < 32) {
    const SInt64 depth = CGBitmapContextGetBitsPerComponent(image) == 16 ? 64 : 32;
    convertCurrentImageDepth(context, document.get(), depth, false, false, 0);
    // The image is fetched again so that the measurements below describe the converted pixels and
    // not the earlier context.
    image = getCurrentImageContext(document.get());
  }
  MeanColour mean;
  if (!image || !meanColourOfPixels(CGBitmapContextGetData(image), CGBitmapContextGetWidth(image),
                                    CGBitmapContextGetHeight(image), CGBitmapContextGetBytesPerRow(image),
                                    CGBitmapContextGetBitsPerPixel(image), &mean)) {
    *report += name + "\tnot an image file\r";
    // Pixel data that is missing or of another depth ends here too, since the mean function
    // refuses it.
    return true;
  }
  *report += name + "\tR" + std::to_string(mean.red) + "\tG" + std::to_string(mean.green) + "\tB" +
             std::to_string(mean.blue) + "\tL" + std::to_string(mean.luminance) + "\t\r";
  return true;
}

// Reads the camera model from the file's EXIF, makes a folder name of it and copies the file there
// with its date, type and creator. Entries that cannot be resolved and folders that cannot be made
// are passed over without a report.
void sortIntoCameraModelFolders(ODBContextManager* context, const T_BatchFileRecS* entry, const FSRef* destination) {
  FSRef file{};
  if (!destination || makeFSRefOfBatchEntry(entry, &file) != noErr) return;
  EXIFStructRec* exif = nullptr;
  readEXIFFromFile(&file, &exif);
  formatEXIFTextRecords(exif);
  // Zeroed, so its length byte reads as an empty string if no model is filled in; that leads to
  // the "unknown" folder. Tag 272 is the TIFF and EXIF Model tag.
  Str255 model = {};
  getEXIFValueTextForTag(exif, 272, model);
  freeEXIFStruct(&exif);
  std::string folderName = stringWithPascalString(model);
  while (!folderName.empty() && (folderName.back() == ' ' || folderName.back() == '\0')) folderName.pop_back();
  // A model text is one folder inside the destination, never a way out of it.
  for (char& c : folderName)
    if (c == '/') c = '-';
  // Tested after trimming and slash replacement, because either step can decide the final name: a
  // model of blanks only ends up empty. "." and ".." would name the destination itself or its
  // parent.
  if (folderName.empty() || folderName == " " || folderName == "." || folderName == "..") folderName = "unknown";
  FSRef folder{};
  // The folder test covers a name that is already taken by something other than a folder.
  if (createFolderIfNeeded(destination, folderName, &folder) != noErr || !isFSRefFolder(&folder)) return;
  const std::string source = POSIXPathOfFSRef(&file);
  const fs::path target = fs::path(POSIXPathOfFSRef(&folder)) / getNameStringOfFSRef(&file);
  std::error_code ec;
  if (fs::exists(target, ec)) return;  // never replaced
  // copy_file without options refuses an existing target, so a file that appears after the check
  // above is not overwritten either.
  if (fs::copy_file(source, target, ec) && !ec) {
    // Gives the copy the source's modification date. A failure here is not reported, as the copy
    // itself is complete.
    fs::last_write_time(target, fs::last_write_time(source, ec), ec);
    FSRef copy{};
    if (FSRefFromPOSIXPath(target.string(), &copy) == noErr)
      changeFileTypeAndCreator(&copy, entry->creator, entry->fileType);
  } else if (context) {
    reportFileError(context, ec ? ioErr : dupFNErr, getNameStringOfFSRef(&file), kReportToBatch);
  }
}

// Cuts at the last dot only, so "a.b.jpg" becomes "a.b.txt". A dot in first place starts a hidden
// file's name and is not taken as an extension.
std::string exifTextFileName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".txt";
}

// True means that EXIF was found, not that a file was written: the user may decline to replace an
// existing file, and a failed write is reported by the writer.
bool exportEXIFAsTextFile(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                          const FSRef* destination) {
  FSRef file{};
  if (!context || !destination || makeFSRefOfBatchEntry(entry, &file) != noErr) return false;
  EXIFStructRec* exif = nullptr;
  readEXIFFromFile(&file, &exif);
  if (!exif) return false;
  // The text lines are formatted before they are counted and fetched below.
  formatEXIFTextRecords(exif);
  // The record's formatted lines (the metadata engine is below this library).
  std::vector<EXIFTextLine> lines;
  for (SInt64 i = 0; i < getEXIFTextCount(exif); ++i) {
    Str255 lineName = {}, lineValue = {};
    getEXIFTextLine(exif, i, lineName, lineValue);
    // The Pascal strings are copied into owned strings, so the lines no longer depend on the EXIF
    // record when it is freed.
    lines.push_back({stringWithPascalString(lineName), stringWithPascalString(lineValue)});
  }
  Handle text = formatEXIFLinesAsText(lines, false, false);
  freeEXIFStruct(&exif);
  const std::size_t size = text ? std::size_t(GetHandleSize(text)) : 0;
  // A missing or empty handle gives an empty text file. The bytes are copied into a string before
  // the handle is disposed of.
  writeTextFileIntoDestination(context, record, destination, exifTextFileName(getNameStringOfFSRef(&file)),
                               text && size ? std::string(*text, size) : std::string());
  if (text) DisposeHandle(text);
  return true;
}

// The caller passes the same list for each file, so duplicates are dropped across the whole run as
// well as within one file. The comparison is exact: "Sea" and "sea" are both kept.
void collectIPTCKeywords(ODBContextManager* context, std::vector<std::string>* keywords, const FSRef* file) {
  if (!keywords || !file) return;
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, file, &iptc, &packet, &xmp, &container, false, false);
  // A file without an IPTC record skips the loop and still reaches the releases below.
  for (SInt32 i = 0; iptc && i < iptc->keywordCount; ++i) {
    const std::string keyword = stringFromIPTCValue(iptc->keywords[i]);
    if (!keyword.empty() && std::find(keywords->begin(), keywords->end(), keyword) == keywords->end())
      keywords->push_back(keyword);
  }
  freeIPTCRecord(&iptc);
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
}

// Takes its own copy of the list, so sorting does not disturb the caller's order. The sort goes by
// byte value, which puts "Zoo" before "apple".
std::string keywordReportText(std::vector<std::string> keywords) {
  std::sort(keywords.begin(), keywords.end());
  std::string text = "Keywords\r";
  for (const std::string& k : keywords) text += k.substr(0, utf8PrefixLength(k, 256)) + "\r";
  return text;
}

// Builds one row whose fields must follow the order of the header array, since nothing but
// position links a value to its column. A new column needs an entry in the array and a field call
// at the same place below.
std::string iptcTextLines(ODBContextManager* context, const FSRef* file, bool withHeader) {
  static const char* const header[] = {"filename", "path", "caption", "caption writer", "headline",
                                       "special instructions", "by line", "by line title", "credit", "source",
                                       "object name", "creation date", "city", "state", "country", "reference",
                                       "category", "sub categories", "keywords", "copyright", "rating", "label",
                                       "urgency", "peoples", "event", "status", "location"};
  std::string text;
  const auto field = [&text](const std::string& value) { text += "\"" + value + "\"\t"; };
  // Lines end in LF, as the IPTC text export's own rows do.
  if (withHeader) {
    for (const char* name : header) field(name);
    text += "\n";
  }
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, file, &iptc, &packet, &xmp, &container, false, false);
  field(getNameStringOfFSRef(file));
  field(POSIXPathOfFSRef(file));
  // Without an IPTC record these helpers still write an empty quoted field, so the columns stay
  // aligned and the row shows just the name and path.
  const auto value = [&](char* T_IPTCRecS::*member) { field(iptc ? stringFromIPTCValue(iptc->*member) : ""); };
  const auto list = [&](IPTCValue* T_IPTCRecS::*member, SInt32 T_IPTCRecS::*count) {
    field(iptc ? stringFromIPTCList(&(iptc->*member), iptc->*count) : "");
  };
  value(&T_IPTCRecS::caption);
  value(&T_IPTCRecS::captionWriter);
  value(&T_IPTCRecS::headline);
  value(&T_IPTCRecS::specialInstructions);
  value(&T_IPTCRecS::byLine);
  value(&T_IPTCRecS::byLineTitle);
  value(&T_IPTCRecS::credit);
  value(&T_IPTCRecS::source);
  value(&T_IPTCRecS::objectName);
  value(&T_IPTCRecS::dateCreated);
  value(&T_IPTCRecS::city);
  value(&T_IPTCRecS::state);
  value(&T_IPTCRecS::country);
  value(&T_IPTCRecS::reference);
  value(&T_IPTCRecS::category);
  list(&T_IPTCRecS::subCategories, &T_IPTCRecS::subCategoryCount);
  list(&T_IPTCRecS::keywords, &T_IPTCRecS::keywordCount);
  value(&T_IPTCRecS::copyright);
  // A rating of 0 is written as empty, whereas urgency below is empty only when negative, so an
  // urgency of 0 appears as "0".
  field(iptc && iptc->rating ? std::to_string(iptc->rating) : "");
  field(iptc ? stringWithPascalString(iptc->label) : "");
  field(iptc && iptc->urgency >= 0 ? std::to_string(iptc->urgency) : "");
  list(&T_IPTCRecS::people, &T_IPTCRecS::peopleCount);
  value(&T_IPTCRecS::event);
  value(&T_IPTCRecS::status);
  value(&T_IPTCRecS::location);
  text += "\n";
  freeIPTCRecord(&iptc);
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  return text;
}

// Returns true on every path, so an unresolved entry or a missing destination does not count as a
// failure.
bool exportIPTCAsText(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                      bool ownFile, const FSRef* destination, std::string* report) {
  FSRef file{};
  if (!context || makeFSRefOfBatchEntry(entry, &file) != noErr) return true;
  if (!ownFile) {
    // An empty report marks the first file and asks for the header; later files find text there
    // and add only their row.
    if (report) *report += iptcTextLines(context, &file, report->empty());
    return true;
  }
  if (!destination) return true;
  writeTextFileIntoDestination(context, record, destination, exifTextFileName(getNameStringOfFSRef(&file)),
                               iptcTextLines(context, &file, true));
  return true;
}

namespace {

/// The two IPTC character-set settings a kind sets for one file, put back when it ends.
class IPTCCharacterSetScope {
 public:
  // Saves both settings before changing either. Kind 19 sets import 1 and export 0, kind 20 import
  // 0 and export 2, and kind 21 sets both to 0.
  IPTCCharacterSetScope(ODBContextManager* context, SInt16 kind)
      : params_(context->paramPtr()), defaults_(context->stdUserDefaults()) {
    if (params_) importKind_ = getParamIPTCImportConversionKind(params_);
    if (defaults_) {
      // Whether the key existed is kept apart from its value, so that a missing key is removed
      // again at the end and not left behind as a stored number.
      hadExportKind_ = !defaults_->objectForKey("ODIPTCExportConversionKind").isNull();
      exportKind_ = defaults_->integerForKey("ODIPTCExportConversionKind");
    }
    if (params_) setParamIPTCImportConversionKind(params_, kind == 19 ? 1 : 0);
    if (defaults_) defaults_->setInteger(kind == 20 ? 2 : 0, "ODIPTCExportConversionKind");
  }
  ~IPTCCharacterSetScope() {
    if (params_) setParamIPTCImportConversionKind(params_, importKind_);
    if (!defaults_) return;
    if (hadExportKind_)
      defaults_->setInteger(exportKind_, "ODIPTCExportConversionKind");
    else
      defaults_->removeObjectForKey("ODIPTCExportConversionKind");
  }
  // A copy would put the settings back a second time, at the end of its own life.
  IPTCCharacterSetScope(const IPTCCharacterSetScope&) = delete;
  IPTCCharacterSetScope& operator=(const IPTCCharacterSetScope&) = delete;

 private:
  T_ParameterRec* params_;
  ODUserDefaultsStore* defaults_;
  SInt64 importKind_ = 0;
  SInt64 exportKind_ = 0;
  bool hadExportKind_ = false;
};

}  // namespace

// Reads the source under the kind's settings, brings the XMP in line with the IPTC record, copies
// the file and then rewrites the metadata in the copy alone.
bool convertIPTCCharacterSet(ODBContextManager* context, T_BatchFileRecS* entry, SInt16 kind,
                             const FSRef* destination) {
  FSRef file{};
  if (!context || !entry || !destination || makeFSRefOfBatchEntry(entry, &file) != noErr) return true;
  // Must come before the read, which depends on the import setting, and must outlive the writes;
  // its destructor restores the settings on return.
  const IPTCCharacterSetScope scope(context, kind);
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, &file, &iptc, &packet, &xmp, &container, false, false);
  bool copied = true;
  if (iptc) {
    if (!xmp) xmp = makeEmptyXMPObject();
    // The packet is passed by address and may change here, so the writers below must use it after
    // this call.
    storeIPTCRecordInXMP(&xmp, iptc, &packet);
    FSRef copy{};
    // Success needs both a nonzero result and a usable reference, because the writers below work
    // on that reference.
    copied = copyListedFileToFolder(context, entry, &copy, 1, 0, 0, destination) != 0 && !FSRefIsNull(&copy);
    // The run stops at a copy that could not be made (an item of its name is never
    // replaced): the user is told which.
    if (!copied) reportFileError(context, dupFNErr, stringWithPascalString(entry->sourceName), kReportToBatch);
    if (copied) {
      std::string extension = fs::path(stringWithPascalString(entry->sourceName)).extension().string();
      if (!extension.empty()) extension.erase(0, 1);
      // The cast matters: toupper is undefined for negative values, which plain char can give for
      // non-ASCII bytes.
      for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
      // DNG is let through to the direct writers even where it counts as raw. Other raw and media
      // files have only their character set changed, through ExifTool.
      if (!isRawOrMediaExtension(extension) || extension == "DNG") {
        if (container == FOUR_CHAR_CODE("TIFF"))
          writeTIFFMetadataTags(context, iptc, packet, false, &copy);
        else if (container == FOUR_CHAR_CODE("JPEG"))
          insertMetadataIntoJPEGFile(context, nullptr, false, iptc, true, nullptr, &copy, 0, false, nullptr, 0,
                                     packet, true, FOUR_CHAR_CODE("JPEG"));
      } else {
        const T_ParameterRec* p = context->paramPtr();
        setIPTCCharsetUTF8WithExifTool(&copy,
                                       ExifToolFlags{false, p && getParamKeepsFileDateAfterChangeOfMetadata(p) != 0});
      }
    }
  }
  freeIPTCRecord(&iptc);
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  return copied;
}

}  // namespace od
