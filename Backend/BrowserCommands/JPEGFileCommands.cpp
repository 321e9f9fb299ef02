/*
 * Runs small commands on one file at a time, handing the reading and writing of formats to the
 * JPEG, EXIF, metadata and resource fork layers. What outlasts a call is kept in the context's
 * parameter record and user defaults: the resolution read, the IPTC switches, the type and creator
 * texts, and the "do not ask again" answer. Removing metadata is the longest path: the picture is
 * turned upright first, then the file's edit lock is taken, then either ExifTool or the segment
 * rewriter does the work. Outcomes the user should hear about are added to a LeftOutFiles list
 * beside the returned code.
 */
#include "Backend/BrowserCommands/JPEGFileCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/LosslessJPEG.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/FileProbes.h"
#include "Backend/BrowserCommands/FileComments.h"
#include "Backend/BrowserCommands/FileRotation.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Metadata/ExifTool/ExifToolOperations.h"
#include "Metadata/Utilities/MetadataUtilities.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr SInt32 kNotADocumentMessage = 83;
constexpr std::size_t kIPTCSwitchCount = 35;

// Writes the same value to the first 35 entries of iptcArr, so the array must hold at least that
// many. Without a context or a parameter record nothing is changed.
void setAllIPTCSwitches(ODBContextManager* context, SInt64 value) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p) return;
  for (std::size_t i = 0; i < kIPTCSwitchCount; ++i) p->iptcArr[i] = value;
}

}  // namespace

void getImageSizeAndResolutionOfFile(ODBContextManager* context, SInt64* width, SInt64* height, FSRef file) {
  SInt32 w = 0, h = 0;
  readJPEGFrameSize(&file, &w, &h);
  // One zero side is enough to distrust the frame read, and then both sides are taken from the
  // decoder, so width and height never come from different sources.
  if (w == 0 || h == 0) {
    int dw = 0, dh = 0, components = 0, reserved = 0;
    if (readJPEGFileHeader(POSIXPathOfFSRef(&file).c_str(), &dw, &dh, &components, &reserved) == 1) {
      w = dw;
      h = dh;
    } else {
      w = h = 0;
    }
  }
  SInt32 density = 0;
  readJPEGJFIFDensity(&file, &density);
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // The preference is 16.16 fixed point, so a density of 72 is stored as 72 * 65536 = 4718592. A
  // file with no density leaves the earlier preference standing.
  if (density != 0 && p) p->browserJPEGResolution = SInt32(density) << 16;
  if (width) *width = w;
  if (height) *height = h;
}

OSErr changeJPEGResolutionOfFile(ODBContextManager* context, const FSRef* file, double resolution) {
  // Writing the test as !(resolution > 0) also turns away NaN, which a plain <= 0 would let
  // through. The upper limit keeps the product below inside a signed 32-bit Fixed: 32767 * 65536 =
  // 2147418112. A resolution of 72.5 becomes 4751360.
  if (!file || !(resolution > 0) || resolution > 32767) return paramErr;
  return setJPEGResolutionKeepingMetadata(context, file, Fixed(resolution * 65536.0));
}

namespace {
/// The descriptive fields a TIFF's first directory holds ("Artist and Copyright"), which
/// stay whatever metadata is removed; empty for another kind or a TIFF without them.
std::string tiffOwnDescriptiveFields(const FSRef& file) {
  unsigned char head[4] = {};
  const int fd = openUserFile(POSIXPathOfFSRef(&file), O_RDONLY);
  if (fd < 0) return {};
  // A file shorter than four bytes fails this comparison and so counts as no TIFF.
  const bool read = ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
  ::close(fd);
  // Either byte order is accepted, with version 42 for classic TIFF or 43 for BigTIFF.
  const bool tiff = read && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                             (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42) ||
                             (head[0] == 'I' && head[1] == 'I' && head[2] == 43 && head[3] == 0) ||
                             (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 43));
  if (!tiff) return {};
  EXIFStructRec* record = nullptr;
  readEXIFFromFile(&file, &record);
  if (!record) return {};
  constexpr std::pair<UInt16, const char*> kFields[] = {{270, "ImageDescription"}, {271, "Make"},
                                                        {272, "Model"},            {305, "Software"},
                                                        {315, "Artist"},           {33432, "Copyright"}};
  std::vector<std::string> found;
  // The names are copied into strings here, so the record can be freed before the sentence is
  // built. They follow the order of kFields, not the order in the file.
  for (const auto& [tag, name] : kFields)
    if (hasEXIFEntry(record, 0, tag)) found.emplace_back(name);
  freeEXIFStruct(&record);
  std::string words;
  // The last name is joined with "and", earlier ones with commas: three finds give "Make, Model
  // and Artist fields", a single one gives "Artist field".
  for (std::size_t i = 0; i < found.size(); ++i)
    words += (i == 0 ? "" : i + 1 == found.size() ? " and " : ", ") + found[i];
  return words.empty() ? words : words + (found.size() == 1 ? " field" : " fields");
}
}  // namespace

SInt16 removeJPEGMetadataOfFile(ODBContextManager* context, const JPEGMetadataRemoval& o, bool useTool, FSRef file,
                                LeftOutFiles* leftOut) {
  const std::string path = POSIXPathOfFSRef(&file);
  if (o.removeEXIF) {
    // The turn and the removal each take the file's lock themselves: none is held while
    // the turn may ask its question.
    LeftOutFiles turn;
    // The turn must come before the removal, because the orientation it reads is part of the EXIF
    // about to go. If it fails, nothing has been removed yet, and its reasons are passed on to the
    // caller's list.
    if (!rotateJPEGByEXIFOrientation(context, file, &turn)) {
      if (leftOut) {
        for (const LeftOutFiles::File& f : turn.files()) leftOut->add(f.path, f.sentence);
        if (turn.cancelled()) leftOut->markCancelled();
      }
      if (turn.cancelled()) return userCanceledErr;
      // The turn answers only true or false, so the lock is asked about afterwards to tell a busy
      // file from another failure.
      return FileEditLock::heldElsewhere(path) ? fBsyErr : ioErr;
    }
  }
  // The file is rewritten whole from what is read of it: its lock is held throughout.
  const FileEditLock lock(path);
  if (lock.busy()) return fBsyErr;
  if (useTool) {
    MetadataBlocks blocks;
    blocks.exif = o.removeEXIF;
    blocks.iptc = o.removeIPTC;
    blocks.iccProfile = o.removeICC;
    blocks.comment = o.removeComment;
    blocks.xmp = o.removeXMP;
    // An unchanged result is not treated as a failure here, since the fields a TIFF keeps must
    // still be looked up before the outcome can be worded.
    const SInt16 err = removeMetadataBlocksWithExifTool(&file, blocks, exifToolFlagsOf(context));
    if (err != noErr && err != kExifToolUnchanged) return err;
    // A TIFF's own descriptive fields (its Artist, Copyright, Make...) belong to the
    // picture's directory and stay whatever ExifTool is asked: such a file still holds
    // EXIF, and says so. Otherwise a file left unchanged held none of what was asked.
    const std::string kept = o.removeEXIF ? tiffOwnDescriptiveFields(file) : std::string();
    if (kept.empty() && err == kExifToolUnchanged && leftOut) {
      leftOut->addWithReason(path, "held none of the metadata asked to remove; it was left as it was.");
      return err;
    }
    // Reached after a successful removal, and also for an unchanged file when the caller passed no
    // leftOut.
    if (kept.empty()) return noErr;
    if (leftOut)
      leftOut->addWithReason(path, (err == noErr ? "kept its EXIF " : "was left as it was: its EXIF ") + kept +
                                       " (in the TIFF's own directory), which cannot be removed" +
                                       (err == noErr ? "; the rest asked was removed." : "."));
    // Kept EXIF answers ioErr even when the other blocks were removed, so this code does not mean
    // the file is untouched; the sentence in leftOut tells the two cases apart.
    return ioErr;
  }
  // The rewriter is given the file's own name and parent folder, so the result takes the place of
  // the original.
  FSRef folder{};
  if (getParentFSRef(&file, &folder) != noErr) return fnfErr;
  bool unchanged = false;
  const OSErr err = stripJPEGMetadata(getNameStringOfFSRef(&file), 1, o.removeEXIF, o.removeIPTC, o.removeICC,
                                      o.removeComment, file, folder, o.removeEOI, o.verifyIPTC, o.removeXMP,
                                      o.removeAPP14, o.removeJFIFHeader, o.removeOtherApp, &unchanged);
  if (err != noErr || !unchanged) return err;
  if (leftOut) leftOut->addWithReason(path, "held none of the metadata asked to remove; it was left as it was.");
  return kExifToolUnchanged;
}

bool getParamIPTCChangeAllNoAsk(ODBContextManager* context) {
  return standardUserDefaultFlag(context, kChangeAllNoAskKey);
}

void setParamIPTCChangeAllNoAsk(ODBContextManager* context, bool value) {
  if (ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr)
    defaults->setBool(value, kChangeAllNoAskKey);
}

int confirmFileInfoEditForSelection(ODBContextManager* context, long selectedCount) {
  if (selectedCount <= 0) {
    if (context) reportNumberedMessage(*context, kNotADocumentMessage, "", "", 0);
    return 0;
  }
  if (selectedCount == 1) {
    setAllIPTCSwitches(context, 1);
    return 1;
  }
  if (!getParamIPTCChangeAllNoAsk(context)) {
    // The third button stands for the alert's "do not ask again" box: it goes on and
    // keeps the question away from then on.
    HostAlert alert;
    alert.message = kChangeAllQuestion;
    alert.buttons = {"Change All", "Cancel", "Change All, Don't Ask Again"};
    // The answer is the button's index in the list above: 0 goes on, 1 cancels, 2 goes on and
    // stores the flag. Reordering the buttons would change what the tests below mean. With no
    // alert service the answer is 0, so the edit goes ahead unasked.
    const int answer = hostServices().alert ? hostServices().alert(alert) : 0;
    if (answer == 2) setParamIPTCChangeAllNoAsk(context, true);
    if (answer == 1) return 0;
  }
  setAllIPTCSwitches(context, 0);
  return 1;
}

bool stripResourceForkOfFile(ODBContextManager* context, FSRef file) { return deleteResourceForkOfFile(context, &file); }

OSErr changeFileTypeAndCreator(ODBContextManager* context, const TypeCreatorChange& change, FSRef file) {
  FileInfo info{};
  // The whole Finder record is read first and written back at the end, so the fields not asked to
  // change keep their values.
  if (const OSErr err = getFSRefFinderInfo(&file, &info); err != noErr) return err;
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  ODUserDefaultsBridge* defaults = context ? context->userDefaults() : nullptr;
  if (change.changeType && p && defaults) {
    // The text is stored before the four-character code is read back from the parameter record, so
    // these two lines must stay in this order; the creator below works the same way.
    defaults->setValueForKey(PropertyValue(change.type), "browserChangeTypeNSString");
    info.fileType = p->browserChangeTypeStr;
  }
  if (change.changeCreator && p && defaults) {
    defaults->setValueForKey(PropertyValue(change.creator), "browserChangeCreatorNSString");
    info.fileCreator = p->browserChangeCreatorStr;
  }
  return setFSRefFinderInfo(&file, &info);
}

std::optional<std::string> readTextResourceComment(FSRef file) {
  // The resource fork lock is held until the function returns, covering the parsing, the read and
  // the disposal of the map.
  ODGlobalLockScope scope(ODGlobalLock::resoureForkOperationLock());
  ResourceForkMap* map = nullptr;
  if (parseResourceForkMap(&file, &map, false, false) != noErr || !map) return std::nullopt;
  Handle h = getResourceFromMap(map, kCommentResourceType, kCommentResourceID);
  std::optional<std::string> text;
  if (h) {
    std::string bytes(*h, std::size_t(GetHandleSize(h)));
    // Bytes that are not valid UTF-8 give no comment here; unlike the comment block in
    // getCommentOfFile, they are not tried as Mac Roman.
    if (isValidUTF8(bytes)) text = std::move(bytes);
    DisposeHandle(h);
  }
  disposeResourceForkMap(&map);
  return text;
}

std::optional<std::string> getCommentOfFile(ODBContextManager* context, OSType* container, FSRef file) {
  OSType code = FOUR_CHAR_CODE("    ");
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  void* comment = nullptr;
  // One read fetches every block, though only the comment and the container code are used; the
  // IPTC record, packet and XMP object are released straight away.
  readFileMetadataBlocks(context, &file, &iptc, &packet, &xmp, &comment, &code, false);
  freeIPTCRecord(&iptc);
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  if (container) *container = code ? code : FOUR_CHAR_CODE("    ");
  std::optional<std::string> text;
  if (comment && getSizedBlockSize(comment) > 0) {
    std::string bytes(static_cast<const char*>(comment), std::size_t(getSizedBlockSize(comment)));
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    // UTF-8 is tested first because Mac Roman gives a meaning to every byte and could never be
    // ruled out. A lone byte 0x8E fails as UTF-8 and becomes "é".
    text = isValidUTF8(bytes) ? bytes : macRomanToUTF8(bytes);
  }
  freeSizedBlock(&comment);
  // The resource is consulted only when the comment block is missing or has size zero. A block
  // holding nothing but zero bytes still counts as a comment, an empty one.
  return text ? text : readTextResourceComment(file);
}

}  // namespace od
