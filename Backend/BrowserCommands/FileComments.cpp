#include "Backend/BrowserCommands/FileComments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Backend/BrowserCommands/IconSets.h"
#include "Backend/Formats/Further/CameraRawReader.h"
#include "Backend/Formats/JPEGFiles/FileRewriting.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"
#include "Backend/Formats/Raster/GIFWriter.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Metadata/ExifTool/ExifToolOperations.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

std::string upperCased(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string upperExtensionOfFile(const FSRef* file) {
  const std::string name = getNameStringOfFSRef(file);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : upperCased(name.substr(dot + 1));
}

/// Whether the regular file at path holds these bytes and no others.
bool fileHoldsExactly(const std::string& path, const std::vector<UInt8>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) == bytes.size();
  std::vector<UInt8> there(same ? bytes.size() : 0);
  for (std::size_t at = 0; same && at < there.size();) {
    const ssize_t got = ::read(fd, there.data() + at, there.size() - at);
    if (got <= 0) same = false;
    else at += std::size_t(got);
  }
  ::close(fd);
  return same && there == bytes;
}

}  // namespace

bool extractJPEGFromRAWFile(FSRef* extracted, bool inPlace, FSRef raw, MadeOutputNames* names) {
  if (extracted) clearFSRef(extracted);
  const std::string rawPath = POSIXPathOfFSRef(&raw);
  std::string thumbnail;
  if (rawPath.empty() || extractEmbeddedJPEGWithRawDecoder(rawPath, &thumbnail) != noErr) return false;
  // Only a JPEG or TIFF preview counts; the decoder's bitmap thumbnails are no picture
  // the user asked for.
  const char* ending = thumbnail.ends_with(".thumb.jpg") ? "thumb.jpg" : thumbnail.ends_with(".thumb.tiff") ? "thumb.tiff" : nullptr;
  if (!ending) {
    std::remove(thumbnail.c_str());
    return false;
  }
  FSRef result{};
  if (FSRefFromPOSIXPath(thumbnail, &result) != noErr) return false;
  if (inPlace) {
    // The decoder worked on a link in the private temporary folder (it never writes
    // beside the user's file itself); the preview is copied beside the raw file through
    // a temporary that replaces an earlier extraction only when complete.
    constexpr std::uint64_t kLargestPreview = 512ull << 20;
    std::vector<UInt8> bytes;
    const OSErr read = readWholeFileData(&result, &bytes, kLargestPreview);
    std::remove(thumbnail.c_str());
    FSRef folder{};
    if (read != noErr || bytes.empty() || getParentFSRef(&raw, &folder) != noErr) return false;
    std::string name = rawDecoderResultPath(rawPath, ending);
    name = name.substr(name.rfind('/') + 1);
    // A file of the name is the user's unless it holds this very preview (an earlier
    // extraction of this file): nothing there is written over or through (a link, a hard
    // link, a user's own picture); the preview goes beside it. Two raw files of one stem
    // in one run each get their own preview.
    MadeOutputNames single;
    const std::string folderPath = POSIXPathOfFSRef(&folder);
    const std::string placed = (names ? names : &single)->place(folderPath, name, [&](const std::string& path) {
      return fileHoldsExactly(path, bytes);
    });
    if (placed == name && FSRefFromPOSIXPath(folderPath + "/" + name, &result) == noErr) {
      // This preview is already there, byte for byte.
      if (extracted) *extracted = result;
      return true;
    }
    name = placed;
    FileInfo info{};
    info.fileType = std::string_view(ending) == "thumb.jpg" ? FOUR_CHAR_CODE("JPEG") : FOUR_CHAR_CODE("TIFF");
    info.fileCreator = kApplicationCreator;
    FSIORefNum fork = 0;
    if (FSCreateReplacementFork(&folder, name, &info, &fork, &result) != noErr) return false;
    UInt32 written = 0;
    OSErr error = FSWriteFork(fork, fsFromStart, 0, UInt32(bytes.size()), bytes.data(), &written);
    if (error == noErr && written != bytes.size()) error = ioErr;
    if (error != noErr) {
      FSAbandonFork(fork);
      return false;
    }
    if (FSCloseFork(fork) != noErr) return false;
  }
  if (extracted) *extracted = result;
  return true;
}

OSErr writeTextResourceComment(ODBContextManager* context, const std::string& comment, FSRef file) {
  OSErr err = noErr;
  {
    ODGlobalLockScope scope(ODGlobalLock::resoureForkOperationLock());
    ResourceMapFile* map = nullptr;
    err = openResourceMapFile(&file, 3, &map);
    if (err) {
      FileInfo info{};
      getFSRefFinderInfo(&file, &info);
      err = addResourceForkToFile(&file, info.fileCreator, info.fileType);
      if (!err) err = openResourceMapFile(&file, 3, &map);
    }
    if (!err) {
      removeResourceFromMapFile(map, kCommentResourceType, kCommentResourceID);
      err = addResourceToMapFile(map, kCommentResourceType, kCommentResourceID, std::string(), comment.data(),
                                 comment.size());
      const OSErr closed = closeResourceMapFile(&map);
      if (!err) err = closed;
    }
  }
  if (err) reportFileError(context, err, getNameStringOfFSRef(&file), 1);
  return err;
}

bool changeCommentOfFile(ODBContextManager* context, OSType fileType, const std::string& comment, FSRef file) {
  if (!entryKindReason(POSIXPathOfFSRef(&file)).empty()) return false;
  // The comment goes whole: a JPEG's in as many comment segments as it needs (the
  // same writer as every JPEG save), a GIF's in its extension's sub-blocks, the resource
  // as one; a writer that cannot take it fails and says so.
  const std::string& text = comment;
  const bool jpeg = fileType == FOUR_CHAR_CODE("JPEG"), gif = fileType == FOUR_CHAR_CODE("GIFf");
  if (jpeg || gif) {
    // Both writers take the comment as a SizedBlock.
    void* block = newSizedBlock(text.size());
    if (!block && !text.empty()) return false;
    if (!text.empty()) std::memcpy(block, text.data(), text.size());
    const OSErr err = jpeg ? insertMetadataIntoJPEGFile(context, block, true, nullptr, false, nullptr, &file, 0,
                                                        false, nullptr, 0, nullptr, false, FOUR_CHAR_CODE("JPEG"))
                           : writeGIFFileComment(context, block, &file);
    freeSizedBlock(&block);
    if (err) {
      reportFileError(context, err, getNameStringOfFSRef(&file), 1);
      return false;
    }
  }
  if (standardUserDefaultFlag(context, "ODSaveOptionAddResourceFork") || (!jpeg && !gif))
    return writeTextResourceComment(context, text, file) == noErr;
  return true;
}

std::vector<UInt8> readProfileFileData(const FSRef* profile) {
  // A profile larger than this is no colour profile a picture would carry.
  constexpr std::uint64_t kLargestProfile = 64ull << 20;
  std::vector<UInt8> bytes;
  if (readWholeFileData(profile, &bytes, kLargestProfile) != noErr) bytes.clear();
  return bytes;
}

bool embedProfileInFile(ODBContextManager* context, const std::vector<UInt8>& profile, FSRef file) {
  if (profile.empty()) return false;
  FileInfo info{};
  getFSRefFinderInfo(&file, &info);
  UInt32 creation = 0, modification = 0;
  getFSRefDatesInSeconds(&file, &creation, &modification);
  const std::string extension = upperExtensionOfFile(&file);
  bool embedded = false;
  if (extension == "JPG" || extension == "JPEG" || info.fileType == FOUR_CHAR_CODE("JPEG")) {
    const OSErr err = insertMetadataIntoJPEGFile(context, nullptr, false, nullptr, false, profile.data(), &file,
                                                 profile.size(), true, nullptr, 0, nullptr, false,
                                                 FOUR_CHAR_CODE("JPEG"));
    if (err) reportFileError(context, err, getNameStringOfFSRef(&file), 1);
    embedded = err == noErr;
  } else if (extension == "TIF" || extension == "TIFF" || info.fileType == FOUR_CHAR_CODE("TIFF")) {
    // ExifTool reads the profile from a temporary file of our own and replaces the
    // TIFF whole with its output.
    FSRef temporary{};
    if (writeDataToTempFile(context, profile.data(), UInt32(profile.size()), "icc", &temporary, 1) == noErr) {
      embedded = embedICCProfileWithExifTool(&file, POSIXPathOfFSRef(&temporary), exifToolFlagsOf(context)) == 0;
      deleteFSRef(&temporary);
    }
    if (!embedded) reportFileError(context, -1, getNameStringOfFSRef(&file), 1);
  } else {
    return false;
  }
  setFSRefDatesFromSeconds(&file, creation, modification, true);
  if (!embedded) return false;
  // The custom icon and preview are made anew with the profile. The file holds the
  // profile whether or not they could be made, so the answer is the write's own.
  T_SavePrefsRecS settings{};
  if (context) context->copySavePrefsTo(&settings);
  createFileIconAndPreview(context, file, 1, 4, true, &settings, 0);
  return true;
}

bool findReplaceInIPTCText(std::string* text, const std::string& find, const std::string& replace, int* count) {
  if (!text || text->empty() || find.empty()) return false;
  bool changed = false;
  for (std::size_t at = text->find(find); at != std::string::npos; at = text->find(find, at)) {
    text->replace(at, find.size(), replace);
    // Scanning goes on behind the replacement, which is never searched again.
    at += replace.size();
    changed = true;
    if (count) ++*count;
  }
  return changed;
}

OSErr findReplaceIPTCOfFile(ODBContextManager* context, const std::string& find, const std::string& replace,
                            int* count, FSRef file) {
  OSErr err = noErr;
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, &file, &iptc, &packet, &xmp, &container, false, false);
  if (iptc && (container == FOUR_CHAR_CODE("JPEG") || container == FOUR_CHAR_CODE("TIFF"))) {
    bool changed = false;
    auto change = [&](IPTCValue* value) {
      if (!value || !*value) return;
      std::string text = stringFromIPTCValue(*value);
      if (findReplaceInIPTCText(&text, find, replace, count)) {
        setIPTCValueFromString(value, text);
        changed = true;
      }
    };
    static constexpr int kTextFields[] = {kIPTCCaption, kIPTCCaptionWriter, kIPTCHeadline, kIPTCSpecialInstructions,
                                          kIPTCByLine,  kIPTCByLineTitle,   kIPTCCredit,   kIPTCSource,
                                          kIPTCObjectName, kIPTCDateCreated, kIPTCCity,    kIPTCState,
                                          kIPTCCountry, kIPTCReference,     kIPTCCategory, kIPTCCopyright,
                                          kIPTCURL};
    for (int field : kTextFields) change(iptcTextFieldForIndex(iptc, field));
    for (int field : {int(kIPTCSubCategories), int(kIPTCKeywords)}) {
      IPTCValue** list = nullptr;
      SInt32* entries = nullptr;
      if (!iptcListFieldForIndex(iptc, field, &list, &entries) || !list || !*list) continue;
      for (SInt32 i = 0; i < *entries; ++i) change(&(*list)[i]);
    }
    if (changed) {
      storeIPTCRecordInXMP(&xmp, iptc, &packet);
      err = writeMetadataToFile(context, container, upperExtensionOfFile(&file).c_str(), iptc, packet, 1, &file);
    }
  }
  freeIPTCRecord(&iptc);
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  return err;
}

bool reloadRawImportPreview(ODBContextManager* context, const RawImportRecord& record,
                            const RawImportParameters& settings, CGContextRef* outContext, CGRect* outRect) {
  return renderRawImportPreview(context, record, settings, outContext, outRect);
}

SInt64 getRawImportDataSize(const RawImportRecord& record) { return rawImportRecordDataSize(record); }

}  // namespace od
