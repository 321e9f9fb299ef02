/*
 * Reads and edits the metadata held by a document's image record (comment, EXIF, XMP, IPTC,
 * organiser crop and faces) and turns its picture into web files, data URLs and X-Face text. The
 * metadata entries reach the record through one null-tolerant helper, so a missing document gives
 * an empty result. XMP lives there twice, as a packet handle and as a parsed object made on
 * demand. The IPTC setters change the IPTC record alone, and syncDocIPTCToXMP has to be called to
 * carry the edits into XMP. Web preview and web save share one path: a temporary document borrows
 * the source's metadata, the writer runs on it, and the loans are taken back.
 */
#include "Backend/Shared/Entries/MetadataEntries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Metadata/XMPServices.h"
#include "Backend/Formats/Minor/Unix/XFaceWriter.h"
#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Formats/Raster/GIFWriter.h"
#include "Backend/Formats/Raster/PNGWriter.h"
#include "Backend/Formats/Save/SaveDialogs.h"
#include "Backend/Shared/Document/LayerList.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/DocumentInfoTexts.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Base64.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/ImageIO/JPEGThumbnail.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

T_BildRecS* metadataRecordOf(ODDocumentData* document) { return document ? document->bildPtr() : nullptr; }

EXIFStructRec* exifOf(ODDocumentData* document) {
  T_BildRecS* r = metadataRecordOf(document);
  return r ? r->EXIFDataPtr : nullptr;
}

T_IPTCRecS* iptcOf(ODDocumentData* document) {
  T_BildRecS* r = metadataRecordOf(document);
  return r ? r->IPTCPtr : nullptr;
}

/// A text block's bytes without the terminating zeros some writers leave in it.
std::string_view metadataBlockBytes(const void* block) {
  // A missing block and an empty one both give an empty view. The view points into the block and
  // must not be used after the block is freed. Zeros go from the end only: "ab\0c\0\0" becomes
  // "ab\0c".
  if (!block) return {};
  std::string_view bytes(static_cast<const char*>(block), std::size_t(getSizedBlockSize(block)));
  while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  return bytes;
}

std::string_view withoutUTF8ByteOrderMark(std::string_view bytes) {
  // The mark is valid UTF-8 itself, so if left in it would pass the encoding test and stay as an
  // invisible first character of the text.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

/// UTF-8 as it is, other bytes in the system encoding (Mac OS Roman here).
std::string metadataTextOfBytes(std::string_view bytes) {
  bytes = withoutUTF8ByteOrderMark(bytes);
  // Plain ASCII passes the UTF-8 test and reads the same either way. A lone byte 0x8A is not valid
  // UTF-8, so it is taken as Mac OS Roman and becomes "ä".
  return isValidUTF8(bytes) ? std::string(bytes) : macRomanToUTF8(bytes);
}

std::optional<std::string> nonEmptyPascal(ConstStr255Param text) {
  // Byte 0 of a Pascal string is its length, so zero means no text, which is answered as none and
  // not as an empty string.
  if (!text[0]) return std::nullopt;
  return stringWithPascalString(text);
}

// Guards the entries that replace or list single values: an index outside these three is not
// treated as a list there, even if the record lookup would know one for it.
bool isIPTCListIndex(int index) {
  return index == kIPTCSubCategories || index == kIPTCKeywords || index == kIPTCPeople;
}

// Statuses 1 and 2 pass; others, such as 3 or -1, become 0. It is applied on reading and on
// writing, so an odd value from a file stays in the record until the status is set again, but
// callers see 0.
SInt32 reducedCopyrightStatus(SInt32 status) { return status == 1 || status == 2 ? status : 0; }

/// A crop fraction from a file, made safe: not-a-number gives the fallback, anything
/// else is held within 0-1.
double clampedCropFraction(double value, double fallback) {
  // The test must come before the clamp: comparisons with not-a-number are false, so std::clamp
  // would hand it through and the later conversion to an integer would be undefined. An infinite
  // value needs no such care and ends at 0 or 1.
  if (std::isnan(value)) return fallback;
  return std::clamp(value, 0.0, 1.0);
}

bool existingFile(const std::string& path) {
  // With the error code the call does not throw; a path that cannot be examined counts as not
  // existing.
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error);
}

std::optional<std::vector<UInt8>> readWholeFile(const std::string& path) {
  // A file that cannot be opened gives none, while an empty file gives an empty vector. Callers
  // that need content have to test for both.
  UserFileInput in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<UInt8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum class DataURLKind { jpeg, png, gif };

/// Writes the picture (selection or current layer) with the kind's writer into a
/// temporary file and answers the file's data URL.
std::optional<std::string> dataURLOfPicture(ODBContextManager* context, ODDocumentData* document, DataURLKind kind) {
  if (!document) return std::nullopt;
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 width = 0, height = 0;
  bool usedSelection = false, extracted = false;
  // Has to be paired with releaseEditContexts at the end, which needs the two flags set here. That
  // is why the failures below fall through instead of returning early.
  acquireEditContexts(context, document, &image, &alpha, &width, &height, true, &usedSelection, &extracted);
  std::optional<std::string> url;
  FSRef folder{};
  std::string name;
  const char* extension = kind == DataURLKind::jpeg ? "JPG" : kind == DataURLKind::png ? "PNG" : "GIF";
  if (image && prepareTempFile(extension, &folder, &name) == noErr) {
    // In this mode the writers raise no message; a failure shows only as a missing URL.
    constexpr int kQuiet = 2;
    T_SavePrefsRecS prefs{};
    if (context) context->copySavePrefsTo(&prefs);
    ODUserDefaultsStore* options = context ? context->stdUserDefaults() : nullptr;
    bool written = false;
    switch (kind) {
      case DataURLKind::jpeg:
        // JPEG carries no alpha channel, so the alpha context goes only to the PNG and GIF
        // writers.
        written = writeJPEGImage(context, document, image, width, height, name, folder, false, false, kQuiet, nullptr,
                                 name, &prefs, nullptr, options, false);
        break;
      case DataURLKind::png:
        written = writePNGImage(context, document, image, alpha, width, height, &folder, name, kQuiet, nullptr,
                                nullptr, false, false, 0, false);
        break;
      case DataURLKind::gif:
        written = writeGIFImage(context, document, image, alpha, width, height, &folder, name, true, false, true,
                                options, kQuiet, nullptr, nullptr, false);
        break;
    }
    const std::string path = POSIXPathOfFSRef(&folder) + "/" + name;
    if (written) {
      if (auto bytes = readWholeFile(path); bytes && !bytes->empty()) {
        void* text = nullptr;
        std::size_t length = 0;
        Str255 type;
        // This is the subtype of the URL's media type, not the file extension: the registered name
        // is image/jpeg although the temporary file ends in JPG.
        getStr255(kind == DataURLKind::jpeg ? "jpeg" : kind == DataURLKind::png ? "png" : "gif", type);
        if (createBase64ImageDataURL(bytes->data(), bytes->size(), &text, &length, type) == noErr && text)
          url.emplace(static_cast<const char*>(text), length);
        // The URL text was copied by its length into the string above, so the block can go here,
        // whether or not the encoding succeeded.
        freeSizedBlock(&text);
      }
    }
    // The temporary file is removed after a failed write too. The error code keeps a file that was
    // never made from throwing, which would skip the release of the contexts below.
    std::error_code error;
    std::filesystem::remove(path, error);
  }
  releaseEditContexts(document, &image, &alpha, usedSelection, extracted, false);
  return url;
}


// ---- Save for web --------------------------------------------------------------------

bool webPreference(ODBContextManager* context, const char* key) {
  const ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  return d && d->boolForKey(key);
}

SInt64 webNumber(ODBContextManager* context, const char* key, SInt64 absent) {
  const ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  // A key that was never stored gives the caller's default, while a stored 0 is kept as 0. So an
  // unset PNG quality counts as 100, but one set to 0 stays 0.
  if (!d || d->objectForKey(key).isNull()) return absent;
  return d->integerForKey(key);
}

// Only the stored value 1 selects PNG; any other number, a missing preference or a missing context
// means JPEG.
bool webAsPNG(ODBContextManager* context) { return webNumber(context, "ODWWWFormat", 0) == 1; }

/// The temporary document of a web image: the picture as its one layer and what the
/// preferences lend of the source. The lent records go back before it is released.
class WebDocument {
 public:
  // A constructor cannot return a result, so failure shows in get(): it gives null unless the
  // whole setup was completed. Callers have to test it before writing.
  WebDocument(ODBContextManager* context, ODDocumentData* source, CGContextRef picture)
      : data_(ODDocumentData::create(context)), picture_(picture) {
    const SInt64 w = SInt64(CGBitmapContextGetWidth(picture)), h = SInt64(CGBitmapContextGetHeight(picture));
    T_BildRecS* r = setImageDimensions(data_.get(), w, h);
    if (!r) return;
    const T_BildRecS* s = source ? source->bildPtr() : nullptr;
    const bool merge = webPreference(context, "ODWWWMergeColorProfile");
    if (s && merge && s->ProfileValid && !source->profileURL().empty()) {
      // The copy goes out without a profile, so its pixels must be the plain RGB every
      // reader assumes: they are matched from the document's profile on a copy (the
      // caller's picture stays as it is). Dropping only the tag would leave them in the
      // document's space, shown wrong everywhere; a match that fails writes nothing.
      converted_ = CGPtr<CGContext>(ODQDuplicateBitmapContext(picture));
      if (!converted_ ||
          !convertContextFromProfile(converted_.get(), source->profileURL(), renderingIntentPreference(context)))
        return;
      picture_ = converted_.get();
    }
    // Read after the matching step, because picture_ may by now be the converted copy and the
    // record must describe the pixels that are written.
    r->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(picture_));
    r->FarbModus = 4;
    getLayerList(data_.get())->front()->setImageContext(picture_);
    if (s && webPreference(context, "ODWWWEmbedXMPIPTC")) {
      // These are the source's own pointers, not copies, so two records share the data for the
      // life of this object. The source must not free or replace them meanwhile.
      r->XMPClassPtr = s->XMPClassPtr;
      r->IPTCPtr = s->IPTCPtr;
      if (s->XMPHdl) {
        // The packet is duplicated, not lent. HandToHand replaces the handle in the variable with
        // a new one, so a local is passed and the source's field stays as it is. If memory runs
        // out, the web document just has no packet.
        Handle copy = s->XMPHdl;
        if (HandToHand(&copy) == noErr) r->XMPHdl = copy;
      }
    }
    if (s && webPreference(context, "ODWWWEmbedEXIF")) r->EXIFDataPtr = s->EXIFDataPtr;
    // Without the merge the pixels stay in the source's colour space, so its profile must go along
    // for them to be read correctly. With the merge the tag is left out.
    if (s && !merge) {
      r->ProfileValid = s->ProfileValid;
      data_->setProfileURL(source->profileURL());
    }
    // Set last on purpose: after any earlier return record_ is still null, so get() reports the
    // failure and the destructor has nothing to take back. A new step that can fail belongs above
    // the lending.
    record_ = r;
  }
  // The body runs before the members are destroyed, so the borrowed pointers are cleared while
  // data_ still exists, and the release of the temporary document cannot reach the source's
  // metadata. A further field lent in the constructor has to be cleared here too. The packet is
  // this object's own copy and is disposed of instead.
  ~WebDocument() {
    if (!record_) return;
    record_->XMPClassPtr = nullptr;
    record_->IPTCPtr = nullptr;
    record_->EXIFDataPtr = nullptr;
    if (record_->XMPHdl) DisposeHandle(record_->XMPHdl);
    record_->XMPHdl = nullptr;
  }
  // A copy would share record_ and dispose of the same packet handle a second time.
  WebDocument(const WebDocument&) = delete;
  WebDocument& operator=(const WebDocument&) = delete;
  ODDocumentData* get() const { return record_ ? data_.get() : nullptr; }
  T_BildRecS* record() const { return record_; }
  /// The pixels to write: the caller's picture, or its copy matched to plain RGB.
  CGContextRef picture() const { return picture_; }

 private:
  std::shared_ptr<ODDocumentData> data_;
  // Empty unless the pixels were matched to plain RGB; it then owns the copy that picture_ points
  // to. Otherwise picture_ is the caller's context, which has to outlive this object.
  CGPtr<CGContext> converted_;
  CGContextRef picture_ = nullptr;
  T_BildRecS* record_ = nullptr;
};

/// Writes the web document's picture as JPEG or PNG by the preferences; the writers
/// report their failures in the message mode (2 quiet, for the preview).
bool writeWebImage(ODBContextManager* context, WebDocument& web, FSRef folder, const std::string& name,
                   int messageMode) {
  CGContextRef picture = web.picture();
  const SInt64 w = SInt64(CGBitmapContextGetWidth(picture)), h = SInt64(CGBitmapContextGetHeight(picture));
  if (webAsPNG(context)) {
    // Any mode other than 0 asks for lossy PNG; the quality is passed in both cases.
    const bool lossy = webNumber(context, "ODWWWPNGMode", 0) != 0;
    return writePNGImage(context, web.get(), picture, nullptr, w, h, &folder, name, messageMode, nullptr, nullptr, false,
                         lossy, int(webNumber(context, "ODWWWPNGQuality", 100)), false);
  }
  T_SavePrefsRecS prefs{};
  if (context) context->copySavePrefsTo(&prefs);
  // Without a web quality the general save preference serves, and both are held within the range:
  // a stored 120 is written as 100, a stored -5 as 0.
  prefs.JPEGQualitaet = std::clamp<SInt64>(webNumber(context, "ODWWWJPEGQuality", prefs.JPEGQualitaet), 0, 100);
  const bool lend = webPreference(context, "ODWWWEmbedXMPIPTC");
  // One switch governs XMP and IPTC together. It is the same key under which WebDocument lends
  // those records, so the flags and the data present agree; the EXIF switch below pairs up in the
  // same way.
  prefs.JPEGEmbed_XMP = prefs.JPEGEmbed_IPTC = lend;
  prefs.JPEGEmbed_EXIF = webPreference(context, "ODWWWEmbedEXIF");
  // Set on the temporary record, so the source document keeps its own setting for ordinary saves.
  web.record()->JPEGProgressive = webPreference(context, "ODWWWJPEGProgressive") ? 1 : 0;
  ODUserDefaultsStore* options = context ? context->stdUserDefaults() : nullptr;
  return writeJPEGImage(context, web.get(), picture, w, h, name, folder, false, messageMode == 0, messageMode,
                        nullptr, name, &prefs, nullptr, options, false);
}

}  // namespace

// ---- Comment --------------------------------------------------------------------------

std::optional<std::string> copyDocComment(ODDocumentData* document) {
  T_BildRecS* r = metadataRecordOf(document);
  // No block means no comment and gives none; a block of size zero is a comment that is empty and
  // gives an empty string.
  if (!r || !r->KommentarPtr) return std::nullopt;
  return metadataTextOfBytes(metadataBlockBytes(r->KommentarPtr));
}

void setDocComment(ODDocumentData* document, const std::optional<std::string>& text) {
  T_BildRecS* r = metadataRecordOf(document);
  if (!r) return;
  // The old block goes first in every case, so passing none deletes the comment, and a failed
  // allocation leaves the document without one. The new block holds exactly the text's bytes with
  // no closing zero; readers take the length from the block size.
  freeSizedBlock(&r->KommentarPtr);
  if (!text) return;
  r->KommentarPtr = allocateSizedBlock(text->size());
  if (r->KommentarPtr && !text->empty()) std::memcpy(r->KommentarPtr, text->data(), text->size());
}

bool hasDocSpotlightComment(ODDocumentData* document) {
  T_BildRecS* r = metadataRecordOf(document);
  return r && r->FinderLen > 0;
}

// ---- EXIF -----------------------------------------------------------------------------

void setDocEXIFData(ODDocumentData* document, EXIFStructRec* exif) {
  // The record keeps the pointer itself, not a copy, so the data has to live as long as the record
  // refers to it.
  if (T_BildRecS* r = metadataRecordOf(document)) r->EXIFDataPtr = exif;
}

SInt64 getDocEXIFCount(ODDocumentData* document) { return getEXIFTextCount(exifOf(document)); }

bool isDocEXIFSectionAtIndex(ODDocumentData* document, SInt64 index) {
  return isEXIFTextSeparatorAt(exifOf(document), index);
}

SInt64 getDocEXIFTagAtIndex(ODDocumentData* document, SInt64 index) {
  return getEXIFTextTagAt(exifOf(document), index);
}

SInt64 getDocEXIFSectionTagAtIndex(ODDocumentData* document, SInt64 index) {
  return getEXIFTextSectionAt(exifOf(document), index);
}

std::optional<std::string> copyDocEXIFValueAtIndex(ODDocumentData* document, SInt64 index) {
  return copyEXIFTextValueAt(exifOf(document), index);
}

std::optional<std::string> copyDocEXIFDescriptionAtIndex(ODDocumentData* document, SInt64 index) {
  return copyEXIFTextNameAt(exifOf(document), index);
}

std::optional<std::string> copyDocEXIFNameForTag(ODDocumentData* document, UInt16 tag) {
  // Starts as an empty Pascal string, so a lookup that writes nothing comes out as none.
  Str255 text = {0};
  getEXIFNameTextForTag(exifOf(document), tag, text);
  return nonEmptyPascal(text);
}

std::optional<std::string> copyDocEXIFValueForTag(ODDocumentData* document, UInt16 tag) {
  Str255 text = {0};
  getEXIFValueTextForTag(exifOf(document), tag, text);
  return nonEmptyPascal(text);
}

// ---- XMP ------------------------------------------------------------------------------

XMPMetaObject* getDocXMPObject(ODDocumentData* document) {
  T_BildRecS* r = metadataRecordOf(document);
  return r ? static_cast<XMPMetaObject*>(r->XMPClassPtr) : nullptr;
}

std::unique_ptr<ODXMPMetaData> getDocXMPMetaData(ODDocumentData* document, bool create) {
  T_BildRecS* r = metadataRecordOf(document);
  if (!r) return nullptr;
  // The packet is parsed at the first request and the object is kept in the record, so later calls
  // work on the same object and do not see a packet changed afterwards. The create flag counts
  // only when there is no packet to parse; an empty object is not put in place of an existing
  // packet here.
  if (!r->XMPClassPtr && r->XMPHdl && *r->XMPHdl) {
    // Locked because the parser works on a raw pointer into the block, and an unlocked block may
    // move when memory is allocated.
    HLock(r->XMPHdl);
    r->XMPClassPtr = makeXMPObjectFromPacket(*r->XMPHdl, std::size_t(GetHandleSize(r->XMPHdl)));
    HUnlock(r->XMPHdl);
  } else if (!r->XMPClassPtr && create) {
    r->XMPClassPtr = makeEmptyXMPObject();
  }
  return ODXMPMetaData::initWithXMPMetaObject(static_cast<XMPMetaObject*>(r->XMPClassPtr));
}

// The way back from getDocXMPMetaData: edits made in the parsed object reach the packet when this
// is called.
void storeDocXMPObjectInPacket(ODDocumentData* document) {
  T_BildRecS* r = metadataRecordOf(document);
  if (!r || !r->XMPClassPtr) return;
  const auto xmp = ODXMPMetaData::initWithXMPMetaObject(static_cast<XMPMetaObject*>(r->XMPClassPtr));
  const std::optional<std::string> packet = xmp ? xmp->xmpData() : std::nullopt;
  if (!packet) return;
  // The new handle is complete before the old one is disposed of, so a failed serialisation or
  // allocation leaves the previous packet in place.
  Handle h = NewHandle(Size(packet->size()));
  if (!h) return;
  if (!packet->empty()) std::memcpy(*h, packet->data(), packet->size());
  if (r->XMPHdl) DisposeHandle(r->XMPHdl);
  r->XMPHdl = h;
}

void syncDocIPTCToXMP(ODDocumentData* document) {
  T_BildRecS* r = metadataRecordOf(document);
  if (!r) return;
  // A document read from a file changes only what the edit changed, in both blocks.
  if (settleDocumentIPTC(document)) return;
  // The record's field is untyped, so a typed local is passed by address and stored back below,
  // since the call may leave a different object in it.
  auto* xmp = static_cast<XMPMetaObject*>(r->XMPClassPtr);
  if (!xmp) xmp = makeEmptyXMPObject();
  storeIPTCRecordInXMP(&xmp, r->IPTCPtr, &r->XMPHdl);
  r->XMPClassPtr = xmp;
}

std::optional<std::string> copyDocXMPString(ODDocumentData* document) {
  T_BildRecS* r = metadataRecordOf(document);
  if (!r || !r->XMPHdl || !*r->XMPHdl) return std::nullopt;
  std::string packet(*r->XMPHdl, std::size_t(GetHandleSize(r->XMPHdl)));
  // Works on a copy, so the stored packet keeps its line feeds. The byte 0x0A does not occur
  // inside a multi-byte UTF-8 character, so no character is broken. A pair "\r\n" comes out as two
  // returns.
  std::replace(packet.begin(), packet.end(), '\n', '\r');
  return metadataTextOfBytes(packet);
}

std::optional<std::string> copyDocExifToolInfo(ODDocumentData* document) {
  T_BildRecS* r = metadataRecordOf(document);
  if (!r) return std::nullopt;
  // The flag says that the tool has been run, not that it found something, so a file without
  // output is not examined again. If no file was found the flag stays 0 and the next call tries
  // again.
  if (!r->EXIFTOOLValid) {
    FSRef file{};
    bool found = false;
    // The document's present file comes first; the file it was originally read from serves only
    // when that path is not valid or cannot be resolved.
    if (r->SpecGueltig) found = FSRefFromPOSIXPath(document->fileURL(), &file) == noErr;
    if (!found && existingFile(POSIXPathOfFSRef(&r->originalRef))) {
      file = r->originalRef;
      found = true;
    }
    if (found) {
      runExifToolInfo(&r->EXIFTOOLPtr, &file);
      r->EXIFTOOLValid = 1;
    }
  }
  const std::string_view bytes = metadataBlockBytes(r->EXIFTOOLPtr);
  if (bytes.empty()) return std::nullopt;
  if (isValidUTF8(bytes)) return std::string(bytes);
  // Not UTF-8: each byte is taken as the character of its code.
  std::string text;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += char(c);
    } else {
      // Two UTF-8 bytes for codes 0x80 to 0xFF. For 0xE9: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 &
      // 0x3F is 0x29, giving 0xA9; C3 A9 is "é". Unlike metadataTextOfBytes, this does not go
      // through Mac OS Roman.
      text += char(0xC0 | (c >> 6));
      text += char(0x80 | (c & 0x3F));
    }
  }
  return text;
}

void invalidateDocExifToolInfo(ODDocumentData* document) {
  T_BildRecS* r = metadataRecordOf(document);
  if (!r) return;
  // Flag and text are reset together: the cleared flag makes copyDocExifToolInfo run the tool
  // again, and until then no outdated text is left.
  r->EXIFTOOLValid = 0;
  freeSizedBlock(&r->EXIFTOOLPtr);
}

std::string getDocInfoForKey(ODBContextManager* context, ODDocumentData* document, int key) {
  return buildDocInfoText(context, document, key);
}

std::string getDocFullInfoForKey(ODBContextManager* context, ODDocumentData* document, int key, bool nameFlag) {
  return buildDocFullInfoText(context, document, key, nameFlag);
}

// ---- IPTC record ----------------------------------------------------------------------

T_IPTCRecS* ensureDocIPTCRecord(ODDocumentData* document) {
  // The setters come through here and create the record on first use, while the getters use
  // iptcOf, so merely reading a field does not give a document an empty IPTC record.
  T_BildRecS* r = metadataRecordOf(document);
  if (!r) return nullptr;
  createIPTCRecordIfNeeded(&r->IPTCPtr);
  return r->IPTCPtr;
}

T_IPTCRecS* getDocIPTCRecord(ODDocumentData* document) { return iptcOf(document); }

void createDocIPTCRecord(ODDocumentData* document) { ensureDocIPTCRecord(document); }

void disposeDocIPTCRecord(ODDocumentData* document) {
  if (T_BildRecS* r = metadataRecordOf(document)) freeIPTCRecord(&r->IPTCPtr);
}

SInt32 getDocRating(ODDocumentData* document) {
  const T_IPTCRecS* rec = iptcOf(document);
  // A document without an IPTC record and one rated 0 give the same answer.
  return rec ? rec->rating : 0;
}

bool setDocRating(ODDocumentData* document, SInt32 rating) {
  T_IPTCRecS* rec = ensureDocIPTCRecord(document);
  if (!rec) return false;
  rec->rating = rating;
  return true;
}

std::optional<std::string> getDocIPTCField(ODDocumentData* document, int index) {
  T_IPTCRecS* rec = iptcOf(document);
  if (!rec) return std::nullopt;
  // The date and the lists are asked for before the plain fields because they are stored in other
  // forms: the date is turned into display text and a list is joined into one string. An index
  // that matches none of the three gives none.
  if (index == kIPTCDateCreated) return displayStringFromIPTCDate(rec->dateCreated);
  IPTCValue** list = nullptr;
  SInt32* count = nullptr;
  if (iptcListFieldForIndex(rec, index, &list, &count)) return stringFromIPTCList(list, *count);
  const IPTCValue* field = iptcTextFieldForIndex(rec, index);
  if (!field) return std::nullopt;
  return stringFromIPTCValue(*field);
}

void setDocIPTCField(ODBContextManager* context, ODDocumentData* document, int index, std::string_view text) {
  T_IPTCRecS* rec = ensureDocIPTCRecord(document);
  if (!rec) return;
  // The same order as in getDocIPTCField, so what one writes the other reads back from the same
  // place. The record has already been created by now, even if the index turns out to match no
  // field.
  if (index == kIPTCDateCreated) {
    setIPTCDateCreatedFromString(context, &rec->dateCreated, text);
    return;
  }
  IPTCValue** list = nullptr;
  SInt32* count = nullptr;
  // The index test comes first, so the lookup runs only for the three editable lists. Other
  // indices go on to the text field below.
  if (isIPTCListIndex(index) && iptcListFieldForIndex(rec, index, &list, &count)) {
    setIPTCListFromString(list, count, 0, text);
    return;
  }
  if (IPTCValue* field = iptcTextFieldForIndex(rec, index)) {
    // A field typed in the editor is kept whole, however long (the IIM writer leaves out
    // what its datasets cannot carry; XMP keeps it); the text ends at a zero byte.
    text = text.substr(0, text.find('\0'));
    setIPTCValueFromBytes(field, text.data(), text.size());
  }
}

std::optional<std::vector<std::string>> getDocIPTCListEntries(ODDocumentData* document, int index) {
  T_IPTCRecS* rec = iptcOf(document);
  IPTCValue** list = nullptr;
  SInt32* count = nullptr;
  if (!rec || !isIPTCListIndex(index) || !iptcListFieldForIndex(rec, index, &list, &count)) return std::nullopt;
  std::vector<std::string> entries;
  // An empty slot becomes an empty string and is not skipped, so positions in the result match
  // those in the record. A list that was never allocated gives an empty vector, which differs from
  // the none returned for a wrong index.
  for (SInt32 i = 0; *list && i < *count; ++i) entries.push_back((*list)[i] ? stringFromIPTCValue((*list)[i]) : "");
  return entries;
}

bool setDocIPTCListEntries(ODDocumentData* document, int index, const std::vector<std::string>& entries) {
  // Checked before anything is freed: too many entries or a wrong index leave the old list
  // untouched.
  if (!isIPTCListIndex(index) || entries.size() > std::size_t(kIPTCListCapacity)) return false;
  T_IPTCRecS* rec = ensureDocIPTCRecord(document);
  IPTCValue** list = nullptr;
  SInt32* count = nullptr;
  if (!rec || !iptcListFieldForIndex(rec, index, &list, &count)) return false;
  // From here on the old entries are gone. If an append fails, the result is false and the list
  // holds the entries added so far.
  freeIPTCList(list, count);
  for (const std::string& entry : entries)
    if (!appendIPTCListEntry(list, count, entry.data(), entry.size())) return false;
  return true;
}

// Makes a getter and a setter for one field from its index. Both go through the two general
// entries, so keywords, people and supplemental categories take the list path and the creation
// date the date path, with no special code here. A new field needs one more line below with its
// index.
#define OD_DOC_IPTC_FIELD(getter, setter, index)                                                 \
  std::optional<std::string> getter(ODDocumentData* document) { return getDocIPTCField(document, index); } \
  void setter(ODBContextManager* context, ODDocumentData* document, std::string_view text) {              \
    setDocIPTCField(context, document, index, text);                                                    \
  }
OD_DOC_IPTC_FIELD(getDocIPTCCaption, setDocIPTCCaption, kIPTCCaption)
OD_DOC_IPTC_FIELD(getDocIPTCCaptionWriter, setDocIPTCCaptionWriter, kIPTCCaptionWriter)
OD_DOC_IPTC_FIELD(getDocIPTCHeadline, setDocIPTCHeadline, kIPTCHeadline)
OD_DOC_IPTC_FIELD(getDocIPTCObjectName, setDocIPTCObjectName, kIPTCObjectName)
OD_DOC_IPTC_FIELD(getDocIPTCEvent, setDocIPTCEvent, kIPTCEvent)
OD_DOC_IPTC_FIELD(getDocIPTCKeywords, setDocIPTCKeywords, kIPTCKeywords)
OD_DOC_IPTC_FIELD(getDocIPTCPeople, setDocIPTCPeople, kIPTCPeople)
OD_DOC_IPTC_FIELD(getDocIPTCCategory, setDocIPTCCategory, kIPTCCategory)
OD_DOC_IPTC_FIELD(getDocIPTCSupplementalCategories, setDocIPTCSupplementalCategories, kIPTCSubCategories)
OD_DOC_IPTC_FIELD(getDocIPTCByline, setDocIPTCByline, kIPTCByLine)
OD_DOC_IPTC_FIELD(getDocIPTCBylineTitle, setDocIPTCBylineTitle, kIPTCByLineTitle)
OD_DOC_IPTC_FIELD(getDocIPTCCredit, setDocIPTCCredit, kIPTCCredit)
OD_DOC_IPTC_FIELD(getDocIPTCSource, setDocIPTCSource, kIPTCSource)
OD_DOC_IPTC_FIELD(getDocIPTCEditStatus, setDocIPTCEditStatus, kIPTCStatus)
OD_DOC_IPTC_FIELD(getDocIPTCSpecialInstructions, setDocIPTCSpecialInstructions, kIPTCSpecialInstructions)
OD_DOC_IPTC_FIELD(getDocIPTCDateCreated, setDocIPTCDateCreated, kIPTCDateCreated)
OD_DOC_IPTC_FIELD(getDocIPTCCity, setDocIPTCCity, kIPTCCity)
OD_DOC_IPTC_FIELD(getDocIPTCProvinceState, setDocIPTCProvinceState, kIPTCState)
OD_DOC_IPTC_FIELD(getDocIPTCCountry, setDocIPTCCountry, kIPTCCountry)
OD_DOC_IPTC_FIELD(getDocIPTCReference, setDocIPTCReference, kIPTCReference)
OD_DOC_IPTC_FIELD(getDocIPTCLocation, setDocIPTCLocation, kIPTCLocation)
OD_DOC_IPTC_FIELD(getDocIPTCCopyright, setDocIPTCCopyright, kIPTCCopyright)
OD_DOC_IPTC_FIELD(getDocIPTCURL, setDocIPTCURL, kIPTCURL)
OD_DOC_IPTC_FIELD(getDocIPTCRightsUsageTerms, setDocIPTCRightsUsageTerms, kIPTCRightsUsageTerms)
OD_DOC_IPTC_FIELD(getDocIPTCContactCity, setDocIPTCContactCity, kIPTCContactCity)
OD_DOC_IPTC_FIELD(getDocIPTCContactCountry, setDocIPTCContactCountry, kIPTCContactCountry)
OD_DOC_IPTC_FIELD(getDocIPTCContactExtendedAddress, setDocIPTCContactExtendedAddress, kIPTCContactExtendedAddress)
OD_DOC_IPTC_FIELD(getDocIPTCContactPostalCode, setDocIPTCContactPostalCode, kIPTCContactPostalCode)
OD_DOC_IPTC_FIELD(getDocIPTCContactRegion, setDocIPTCContactRegion, kIPTCContactRegion)
OD_DOC_IPTC_FIELD(getDocIPTCContactEMail, setDocIPTCContactEMail, kIPTCContactEMail)
OD_DOC_IPTC_FIELD(getDocIPTCContactPhone, setDocIPTCContactPhone, kIPTCContactPhone)
OD_DOC_IPTC_FIELD(getDocIPTCContactURL, setDocIPTCContactURL, kIPTCContactURL)
#undef OD_DOC_IPTC_FIELD

SInt32 getDocIPTCUrgency(ODDocumentData* document) {
  const T_IPTCRecS* rec = iptcOf(document);
  return rec ? rec->urgency : 0;
}

void setDocIPTCUrgency(ODDocumentData* document, SInt32 urgency) {
  if (T_IPTCRecS* rec = ensureDocIPTCRecord(document)) rec->urgency = urgency;
}

SInt32 getDocIPTCCopyrightStatus(ODDocumentData* document) {
  const T_IPTCRecS* rec = iptcOf(document);
  return rec ? reducedCopyrightStatus(rec->copyrightStatus) : 0;
}

void setDocIPTCCopyrightStatus(ODDocumentData* document, SInt32 status) {
  // Reduced before it is stored, so this entry puts only 0, 1 or 2 into the record.
  if (T_IPTCRecS* rec = ensureDocIPTCRecord(document)) rec->copyrightStatus = reducedCopyrightStatus(status);
}

void loadDocIPTCFromFile(ODBContextManager* context, ODDocumentData* document, const FSRef* file) {
  if (T_BildRecS* r = metadataRecordOf(document)) loadIPTCRecordFromFile(context, &r->IPTCPtr, file);
}

OSErr saveDocIPTCToFile(ODBContextManager* context, ODDocumentData* document, const FSRef* file, bool asIIM) {
  T_BildRecS* r = metadataRecordOf(document);
  if (!r) return paramErr;
  return saveIPTCRecordToFile(context, &r->IPTCPtr, asIIM, file);
}

void pasteDocIPTCData(ODBContextManager* context, ODDocumentData* document, const std::vector<UInt8>& data) {
  T_BildRecS* r = metadataRecordOf(document);
  // Empty data returns before the old record is freed, so pasting nothing does not erase the
  // existing IPTC.
  if (!r || data.empty()) return;
  // The old record goes first, so the paste replaces the fields and does not merge with them;
  // fields absent from the data are lost.
  freeIPTCRecord(&r->IPTCPtr);
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  const std::filesystem::path file(document->fileURL());
  parseIPTCDatasetsIntoRecord(context, data.data(), SInt64(data.size()), &r->IPTCPtr,
                              file.filename().string().c_str(), 1, 0,
                              p ? SInt32(p->IPTCResourceOverwriteKind) : 0);
}

std::optional<std::vector<UInt8>> copyDocIPTCData(ODBContextManager* context, ODDocumentData* document) {
  const T_IPTCRecS* rec = iptcOf(document);
  if (!rec) return std::nullopt;
  void* block = buildIPTCDataFromRecord(context, rec);
  if (!block) return std::nullopt;
  const auto* bytes = static_cast<const UInt8*>(block);
  // The length comes from the block itself, and the vector makes its own copy, so the block can be
  // freed right after.
  std::vector<UInt8> data(bytes, bytes + getSizedBlockSize(block));
  freeSizedBlock(&block);
  return data;
}

// ---- Organiser crop and faces ---------------------------------------------------------

bool hasUnappliedOrganiserXMP(ODDocumentData* document) {
  const T_IPTCRecS* rec = iptcOf(document);
  return rec && rec->rawSettingsNotApplied;
}

bool hasUnappliedOrganiserCrop(ODDocumentData* document) { return hasUnappliedCrop(iptcOf(document)); }

void getOrganiserCrop(ODDocumentData* document, SInt64* left, SInt64* top, SInt64* right, SInt64* bottom) {
  T_BildRecS* r = metadataRecordOf(document);
  const SInt64 w = r ? r->Breite : 0, h = r ? r->Hoehe : 0;
  // Without a pending crop the answer is the whole image, and four zeros when there is no record.
  SInt64 l = 0, t = 0, rt = w, b = h;
  if (hasUnappliedOrganiserCrop(document)) {
    const T_IPTCRecS* rec = iptcOf(document);
    // The fractions come from a file: held within the image, right and bottom never
    // before left and top.
    const double fl = clampedCropFraction(rec->cropLeft, 0.0), ft = clampedCropFraction(rec->cropTop, 0.0);
    // Missing numbers on these sides fall back to the far edge, not to 0. A right side of 0.1 with
    // a left of 0.25 is raised to 0.25, so the crop gets zero width and not a negative one.
    const double fr = std::max(fl, clampedCropFraction(rec->cropRight, 1.0));
    const double fb = std::max(ft, clampedCropFraction(rec->cropBottom, 1.0));
    // The conversion cuts off the fraction. For 4000 x 3000 pixels with left 0.25, top 0.5, right
    // 0.75 and bottom 1.2 (held at 1.0) the result is 1000, 1500, 3000, 3000.
    l = SInt64(double(w) * fl);
    t = SInt64(double(h) * ft);
    rt = SInt64(double(w) * fr);
    b = SInt64(double(h) * fb);
  }
  if (left) *left = l;
  if (top) *top = t;
  if (right) *right = rt;
  if (bottom) *bottom = b;
}

SInt64 getOrganiserFaceCount(ODDocumentData* document) {
  const T_IPTCRecS* rec = iptcOf(document);
  // A count below 0 or above kIPTCMaxFaces is held within that range. getOrganiserFace tests its
  // index against this result and not against the raw count, which keeps it from reading past that
  // limit.
  return rec ? std::clamp<SInt64>(rec->faceCount, 0, kIPTCMaxFaces) : 0;
}

bool getOrganiserFace(ODDocumentData* document, SInt64 index, double* left, double* top, double* width,
                      double* height, std::optional<std::string>* name) {
  // Cleared before the checks, so a name from an earlier call does not survive a failure. The four
  // numbers are left as they were when the result is false.
  if (name) name->reset();
  const T_IPTCRecS* rec = iptcOf(document);
  if (!rec || index < 0 || index >= getOrganiserFaceCount(document)) return false;
  if (left) *left = rec->faceLeft[index];
  if (top) *top = rec->faceTop[index];
  if (width) *width = rec->faceWidth[index];
  if (height) *height = rec->faceHeight[index];
  // A face without a name still counts as found: the result is true and the name stays none. A
  // stored name ends at its first zero byte, so "abc\0x" is read as "abc".
  if (name && rec->faceNames[index]) {
    const std::string_view bytes = metadataBlockBytes(rec->faceNames[index]);
    *name = metadataTextOfBytes(bytes.substr(0, bytes.find('\0')));
  }
  return true;
}

// ---- Save for web ----------------------------------------------------------------------

bool calculateWebPreview(ODBContextManager* context, ODDocumentData* source, CGContextRef picture,
                                  CGImageRef* image, SInt64* outLength) {
  // The preview is made by writing the real file and decoding it again, so it shows the losses of
  // the chosen quality, and the length given is that of the file a save would produce under the
  // same preferences.
  if (!picture) return false;
  WebDocument web(context, source, picture);
  FSRef folder{};
  std::string name;
  const bool png = webAsPNG(context);
  if (!web.get() || prepareTempFile(png ? "png" : "jpg", &folder, &name) != noErr) return false;
  const std::string path = POSIXPathOfFSRef(&folder) + "/" + name;
  std::optional<std::vector<UInt8>> bytes;
  if (writeWebImage(context, web, folder, name, 2)) bytes = readWholeFile(path);
  // Removed before the results are looked at, so none of the returns below leaves the temporary
  // file behind.
  std::error_code error;
  std::filesystem::remove(path, error);
  if (!bytes || bytes->empty()) return false;
  // The JPEG call takes a side length. Passing the longer side, 1200 for a picture of 1200 x 800,
  // avoids asking for a preview smaller than the picture.
  const std::size_t side = std::max(CGBitmapContextGetWidth(picture), CGBitmapContextGetHeight(picture));
  CGImageRef decoded = png ? ODCreateImageFromPNGData(bytes->data(), bytes->size())
                           : ODCreateJPEGThumbnail(bytes->data(), bytes->size(), std::uint32_t(side), 1);
  if (!decoded) return false;
  if (outLength) *outLength = SInt64(bytes->size());
  if (image) {
    // The variable is both input and output: an image already in it is released and the caller
    // then owns the new one. It therefore has to hold null or a valid image on entry. Without the
    // variable the decoded image served only as a test and is released.
    if (*image) CGImageRelease(*image);
    *image = decoded;
  } else {
    CGImageRelease(decoded);
  }
  return true;
}

OSErr saveImageForWeb(ODBContextManager* context, ODDocumentData* source, CGContextRef picture) {
  if (!picture) return paramErr;
  WebDocument web(context, source, picture);
  // Any failed setup is reported this way, a failed colour match as well as a lack of memory.
  if (!web.get()) return memFullErr;
  // Changes the temporary record only; the source document keeps its resolution.
  if (webPreference(context, "ODWWWReduceTo72PPI")) web.record()->Xdpi = web.record()->Ydpi = 72;
  const bool png = webAsPNG(context);
  std::filesystem::path proposed = source ? std::filesystem::path(source->fileURL()).filename() : "";
  // A missing source or one without a file gives an empty name. "photo.tiff" is proposed as
  // "photo.jpg", and only the last extension is replaced, so "scan.v2.tif" becomes "scan.v2.jpg".
  if (proposed.empty()) proposed = "untitled";
  std::string name = proposed.replace_extension(png ? ".png" : ".jpg").string();
  HFSUniStr255 uniName{};
  SInt64 uniValid = 0;
  FSRef folder{};
  if (!chooseSaveForWebFileName(&folder, &name, &uniName, &uniValid)) return userCanceledErr;
  // Mode 0 lets the writer report its own failure, unlike the quiet preview, so the caller gets
  // just a general error code.
  return writeWebImage(context, web, folder, name, 0) ? noErr : ioErr;
}

// ---- The image as text ----------------------------------------------------------------

std::optional<std::string> getEXIFText(ODDocumentData* document) {
  const EXIFStructRec* exif = exifOf(document);
  // None means there is no EXIF data at all; if data exists but no text could be made, the answer
  // is an empty string.
  if (!exif) return std::nullopt;
  Handle text = formatEXIFAsText(exif, false, true);
  if (!text) return std::string();
  std::string out(*text, std::size_t(GetHandleSize(text)));
  DisposeHandle(text);
  return metadataTextOfBytes(out);
}

void getCompareFileInfo(ODDocumentData* document, StringPtr out, bool withName) {
  if (!out) return;
  // Makes the buffer a valid empty Pascal string first, so the return for a missing record leaves
  // something readable.
  out[0] = 0;
  T_BildRecS* r = metadataRecordOf(document);
  if (!r) return;
  const std::string shape = "(" + std::to_string(r->Breite) + "x" + std::to_string(r->Hoehe) + ", " +
                            std::to_string(r->BitsProPixel) + ")";
  std::string text = shape;
  if (withName) {
    std::string name = std::filesystem::path(document->fileURL()).filename().string();
    // A document without a file path may still carry a name as UTF-16. Its length field is held at
    // 255 so that a larger value cannot read beyond the name's array.
    if (name.empty() && r->UniValid && r->UniStr.length)
      name = UTF8FromUniChars(r->UniStr.unicode, std::min<std::size_t>(r->UniStr.length, 255));
    text = name + " " + shape;
  }
  // A Pascal string holds at most 255 bytes. The cut falls between characters, so no UTF-8
  // character is split. As the name comes first, a very long one pushes the size and depth off the
  // end.
  text.resize(utf8PrefixLength(text, 255));
  getStr255(text, out);
}

std::string getDocFilePathText(ODDocumentData* document, bool windowsStyle) {
  T_BildRecS* r = metadataRecordOf(document);
  if (!r || !r->SpecGueltig) return "invalid path";
  return filePathText(document->fileURL(), windowsStyle);
}

std::string filePathText(const std::string& path, bool windowsStyle) {
  static const std::string kInvalid = "invalid path";
  // Only an absolute path to something that exists is converted.
  if (path.empty() || path.front() != '/' || !existingFile(path)) return kInvalid;
  std::string text;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Doubled or closing slashes give empty parts, which are skipped, so "/a//b" reads like
    // "/a/b".
    if (end > start) {
      // The Windows form starts with a separator and the colon form does not: "/a/b.jpg" becomes
      // "\a\b.jpg" or "a:b.jpg".
      if (windowsStyle || !text.empty()) text += windowsStyle ? '\\' : ':';
      text.append(path, start, end - start);
    }
    start = end + 1;
  }
  return text;
}

void getSMPTETimeCode(ODDocumentData* document, StringPtr out) {
  if (!out) return;
  T_BildRecS* r = metadataRecordOf(document);
  // Copies the length byte and the characters it counts: a code of 11 characters takes 12 bytes.
  // The caller's buffer must have room for that, and a full Str255 is enough.
  if (r) std::memcpy(out, r->SMPTE_time_code, std::size_t(r->SMPTE_time_code[0]) + 1);
  else out[0] = 0;
}

void getSMPTEUserBits(ODDocumentData* document, StringPtr out) {
  if (!out) return;
  T_BildRecS* r = metadataRecordOf(document);
  if (r) std::memcpy(out, r->SMPTE_user_bits, std::size_t(r->SMPTE_user_bits[0]) + 1);
  else out[0] = 0;
}

std::optional<std::string> getXFaceText(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return std::nullopt;
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 width = 0, height = 0;
  bool usedSelection = false, extracted = false;
  acquireEditContexts(context, document, &image, &alpha, &width, &height, true, &usedSelection, &extracted);
  // The picture fitted onto a white face, without the saving's note or a file name.
  std::optional<std::string> text;
  std::string made;
  // Failures are shown to the user here, unlike with the data URLs. The text goes into a separate
  // string first, so a half-made result of a failed encoding is not returned.
  if (image && encodeXFace(context, image, &made, false, "", kReportByAlert)) text = std::move(made);
  releaseEditContexts(document, &image, &alpha, usedSelection, extracted, false);
  return text;
}

std::optional<std::string> getDataURLForJPEG(ODBContextManager* context, ODDocumentData* document) {
  return dataURLOfPicture(context, document, DataURLKind::jpeg);
}

std::optional<std::string> getDataURLForPNG(ODBContextManager* context, ODDocumentData* document) {
  return dataURLOfPicture(context, document, DataURLKind::png);
}

std::optional<std::string> getDataURLForGIF(ODBContextManager* context, ODDocumentData* document) {
  return dataURLOfPicture(context, document, DataURLKind::gif);
}

}  // namespace od
