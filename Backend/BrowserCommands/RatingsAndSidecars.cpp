/*
 * Changes what a picture or its XMP sidecar says about rating, label and IPTC, and finds two kinds
 * of file: saved batches and bracketed exposures. The writers for pictures build a MetadataEdit on
 * the file, check its container, alter the record or the packet, store it, and write last.
 * Sidecars travel both ways: the file's IPTC goes out into a sidecar, and a sidecar comes back
 * into a picture directly or into a raw file through ExifTool. The bracketing functions form a
 * chain from EXIF reading through grouping to Finder labels, tied together by indices into one
 * list of paths.
 */
#include "Backend/BrowserCommands/RatingsAndSidecars.h"

#include "Backend/BrowserCommands/FileMetadataEdit.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/IPTCTextExport.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Metadata/Dates/CaptureDates.h"
#include "Metadata/ExifTool/ExifToolOperations.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

// The limit counts bytes, not characters: a keyword of two-byte characters keeps 127 of them, 254
// bytes.
constexpr std::size_t kLongestKeyword = 255;
// The first file of a group counts toward the ten, so at most nine more can join it.
constexpr std::size_t kMostHDRGroupMembers = 10;
constexpr UInt16 kBiasExifSection = 34665;
constexpr UInt16 kExposureBiasTag = 37380;

// Copies the bytes into a new handle that the caller has to dispose or hand on. The result is null
// when the memory can't be had, and a length of 0 gives an empty handle without touching the
// source pointer, which may then be null.
Handle handleWithBytes(const void* bytes, std::size_t length) {
  Handle h = NewHandle(Size(length));
  if (h && length) std::memcpy(*h, bytes, length);
  return h;
}

}  // namespace

// The container is tested before the record is touched, so a refused file gets -1 with nothing
// stored or written. The value goes into the record as given: no range is checked here.
OSErr setRatingInFileMetadata(ODBContextManager* context, FSRef file, SInt32 rating) {
  MetadataEdit edit(context, file);
  const OSType c = edit.container();
  if (c != FOUR_CHAR_CODE("JPEG") && c != FOUR_CHAR_CODE("PNGf") && c != FOUR_CHAR_CODE("TIFF") && !edit.isRawOrMedia())
    return -1;
  edit.record()->rating = rating;
  edit.storeRecord(true);
  return edit.writeIntoWholePicture();
}

// PNG is missing from the accepted containers here although the rating takes it, so a PNG answers
// -1. The label is stored as its name, not its number; index 6, for example, is written as "Red".
OSErr setLabelInFileMetadata(ODBContextManager* context, FSRef file, SInt32 label) {
  MetadataEdit edit(context, file);
  const OSType c = edit.container();
  if (c != FOUR_CHAR_CODE("JPEG") && c != FOUR_CHAR_CODE("TIFF") && !edit.isRawOrMedia()) return -1;
  const std::string name = labelNameForIndex(label);
  T_IPTCRecS* record = edit.record();
  // The record keeps the label as a Pascal string: the length in byte 0, the characters after it
  // and no closing zero. One byte of the field is therefore lost to the length, and a longer name
  // is cut to what remains.
  const std::size_t length = std::min<std::size_t>(name.size(), sizeof record->label - 1);
  record->label[0] = UInt8(length);
  std::memcpy(record->label + 1, name.data(), length);
  edit.storeRecord(false);
  return edit.writeIntoWholePicture();
}

namespace {

/// Whether the regular file at the path reads as an XMP packet (a sidecar to merge into).
bool holdsXMPPacket(const std::string& path) {
  // The limit is 64 MiB. One byte more than that is asked for, so a text longer than the limit
  // proves the file too large, while a file of exactly 64 MiB still passes. Either opening tag is
  // enough, since a packet may lack the outer x:xmpmeta element.
  constexpr std::uintmax_t kLargestSidecar = 64u << 20;
  const std::string text = readUserFileHead(path, std::size_t(kLargestSidecar) + 1);
  if (text.size() > kLargestSidecar) return false;
  return text.find("<x:xmpmeta") != std::string::npos || text.find("<rdf:RDF") != std::string::npos;
}

}  // namespace

// Reads the file's IPTC and XMP, settles the sidecar's name, merges an existing sidecar field by
// field, then writes the packet. A file without IPTC skips all of that and still answers noErr, so
// a caller learns of it only through notes. The record, packet and XMP object read at the start
// belong to this function and are released at its end on both ways.
OSErr writeXMPSidecarFile(ODBContextManager* context, FSRef file, MadeOutputNames* names, LeftOutFiles* notes) {
  OSErr result = noErr;
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, &file, &iptc, &packet, &xmp, &container, true, false);
  const std::string path = POSIXPathOfFSRef(&file);
  if (!iptc && notes) notes->addWithReason(path, "has no IPTC data: no sidecar was written for it.");
  if (iptc) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "shot.dng" gives "shot" and then "shot.xmp". A dot in first
    // place is part of the name, so ".dng" stays whole instead of becoming empty.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    const std::string folderPath = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // Without a run's names, a list that lives for this one call does the placing, so the name
    // can't be checked against sidecars made for earlier pictures.
    MadeOutputNames single;
    const std::string sidecarName = (names ? names : &single)->place(folderPath, name + ".xmp", &holdsXMPPacket);
    if (notes && sidecarName != name + ".xmp")
      notes->addWithReason(path, "got its sidecar as " + sidecarName + ": the item named " + name +
                                     ".xmp there is no sidecar of it and was left as it was.");
    FSRef sidecar{};
    // An existing sidecar is the base: what it holds is the user's and stays (develop
    // settings of a raw converter, a title of its own); the file's IPTC fills only the
    // fields it lacks.
    T_IPTCRecS* inSidecar = nullptr;
    // Stays false until the old sidecar has been parsed. While it is false, the callback below
    // lets each field that has text in the file through.
    bool merging = false;
    // Merging is tried only under the plain name. When the sidecar was placed under another one,
    // the item at the plain name is no sidecar of this picture and must not be read as the base.
    if (sidecarName == name + ".xmp" && findXMPSidecarFile(&file, &sidecar, false)) {
      Handle old = nullptr;
      if (readXMPSidecarFile(&file, &old, false) == noErr && old) {
        if (XMPMetaObject* merged = makeXMPObjectFromPacket(*old, std::size_t(GetHandleSize(old)))) {
          // The object made from the file's own XMP is released before the sidecar's takes its
          // place; otherwise it would leak.
          releaseXMPObject(&xmp);
          xmp = merged;
          merging = true;
          // The old sidecar is also turned into an IPTC record, so both sides can be compared as
          // field texts. This has to happen before its packet is disposed below.
          fillIPTCRecordFromXMP(context, xmp, &inSidecar, 1, 0, *old, std::size_t(GetHandleSize(old)));
        }
        DisposeHandle(old);
      }
    }
    // Each field the file holds goes in where the sidecar has none; one the file holds
    // no value for leaves the sidecar's (or the file's own XMP's) value as it was.
    std::vector<char> text(kIPTCFieldTextBufferSize), held(kIPTCFieldTextBufferSize);
    bool keptOther = false;
    // The callback answers whether a field is to be stored. With the title "obj" in the file and
    // "user title" in the sidecar it answers false and sets keptOther; with a headline only in the
    // file it answers true. Equal texts also answer false, but leave no note.
    storeIPTCRecordInXMP(&xmp, iptc, &packet, [&](int field) {
      if (getIPTCFieldText(iptc, field, text.data(), text.size()) == 0) return false;
      if (!merging || !inSidecar || getIPTCFieldText(inSidecar, field, held.data(), held.size()) == 0) return true;
      if (std::strcmp(text.data(), held.data()) != 0) keptOther = true;
      return false;
    });
    freeIPTCRecord(&inSidecar);
    if (keptOther && notes)
      notes->addWithReason(path, "already had the sidecar " + sidecarName +
                                     ": its own values were kept where they differ from the file's IPTC, and only "
                                     "the fields it lacked were added.");
    FSRef folder{};
    FSIORefNum fork = 0;
    // A sidecar that could not be made has no words of its own here: the run names the
    // file with the system's reason.
    if (!packet) {
      result = wrPermErr;
    } else if ((result = getParentFSRef(&file, &folder)) != noErr) {
    } else if (!createAndOpenSaveFile(context, sidecarName, FOUR_CHAR_CODE("????"), FOUR_CHAR_CODE("TEXT"), &fork,
                                      false, &folder, 1)) {
      result = wrPermErr;
    } else {
      UInt32 written = 0;
      const UInt32 length = UInt32(GetHandleSize(packet));
      result = FSWriteFork(fork, fsAtMark, 0, length, *packet, &written);
      // A write that reports success but falls short counts as a full disk. That turns result into
      // an error before the test below, so an incomplete sidecar is abandoned and never closed as
      // finished.
      if (result == noErr && written != length) result = dskFulErr;
      if (result == noErr)
        result = FSCloseFork(fork);
      else
        FSAbandonFork(fork);
    }
  }
  freeIPTCRecord(&iptc);
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  return result;
}

// The extension is tested before the sidecar is looked for, so a JPEG is answered as unchanged
// even when a sidecar lies beside it. ExifTool is started only after both checks have passed.
SInt16 copyXMPSidecarIntoRAWFile(FSRef file) {
  if (!isRawOrMediaExtension(upperExtensionOfPath(POSIXPathOfFSRef(&file)))) return kExifToolUnchanged;
  FSRef sidecar{};
  if (!findXMPSidecarFile(&file, &sidecar, true)) return kExifToolUnchanged;
  ExifToolFlags flags;
  flags.verbose = true;
  flags.keepModificationDate = true;
  return copyAllTagsFromFileWithExifTool(&file, &sidecar, flags);
}

// Lays the sidecar's packet over the photo's own, derives the IPTC record from the result and
// stores both. False covers several outcomes: an unsuitable extension, no readable sidecar, a
// packet that can't be parsed and a failed write.
bool copyXMPSidecarIntoImageFile(ODBContextManager* context, FSRef file) {
  const std::string extension = upperExtensionOfPath(POSIXPathOfFSRef(&file));
  static const char* const kImageExtensions[] = {"JPG", "JPEG", "TIF", "TIFF", "PNG", "WEBP"};
  if (std::none_of(std::begin(kImageExtensions), std::end(kImageExtensions),
                   [&](const char* e) { return extension == e; }))
    return false;
  Handle sidecarPacket = nullptr;
  if (readXMPSidecarFile(&file, &sidecarPacket, false) != noErr || !sidecarPacket) return false;
  bool written = false;
  UInt32 creation = 0, modification = 0;
  // The dates are taken before the edit, because writing the file would change them. They are put
  // back only after a successful write.
  getFSRefDatesInSeconds(&file, &creation, &modification);
  {
    MetadataEdit edit(context, file);
    // The sidecar's properties go over the photo's own; those it lacks stay the photo's.
    if (Handle own = edit.packet()) {
      if (const std::optional<std::string> merged =
              xmpPacketWithPropertiesOver(*own, std::size_t(GetHandleSize(own)), *sidecarPacket,
                                          std::size_t(GetHandleSize(sidecarPacket)))) {
        // The merged packet replaces the sidecar's in the same variable, so the parsing and the
        // record below work on the merged one and a single disposal at the end covers both cases.
        if (Handle h = handleWithBytes(merged->data(), merged->size())) {
          DisposeHandle(sidecarPacket);
          sidecarPacket = h;
        }
      }
    }
    releaseXMPObject(edit.xmp());
    *edit.xmp() = makeXMPObjectFromPacket(*sidecarPacket, std::size_t(GetHandleSize(sidecarPacket)));
    if (*edit.xmp()) {
      T_IPTCRecS* record = edit.record();
      // The record is filled from the parsed packet before storeRecord, so the IPTC written
      // carries the sidecar's values too.
      fillIPTCRecordFromXMP(context, *edit.xmp(), &record, 1, 0, *sidecarPacket,
                            std::size_t(GetHandleSize(sidecarPacket)));
      edit.replacePacket(nullptr);
      edit.storeRecord(true);
      written = edit.write() == noErr;
      if (written) setFSRefDatesFromSeconds(&file, creation, modification, true);
    }
  }
  DisposeHandle(sidecarPacket);
  return written;
}

// The copy is made before the file is opened for editing, so a lack of memory answers -1 without
// touching it. WebP is accepted here, unlike for ratings and labels.
OSErr updateFileXMPFromData(ODBContextManager* context, FSRef file, const std::string& packet) {
  Handle copy = handleWithBytes(packet.data(), packet.size());
  if (!copy) return -1;
  MetadataEdit edit(context, file);
  edit.replacePacket(copy);
  const OSType c = edit.container();
  if (c != FOUR_CHAR_CODE("JPEG") && c != FOUR_CHAR_CODE("PNGf") && c != FOUR_CHAR_CODE("TIFF") &&
      c != FOUR_CHAR_CODE("webp") && !edit.isRawOrMedia())
    return -1;
  // Only the packet changes: the IPTC record is left as the file has it.
  return edit.writeKeepingRecord();
}

// The folder is listed completely and sorted before the first visit, so a visitor may add or
// remove files without disturbing the iteration. A missing support folder means no visits, not an
// error.
void enumerateBatchFiles(const std::function<void(const std::string& path)>& visit) {
  constexpr int kActionsFolder = 8;
  const std::string folder = getSupportFolderURL(kActionsFolder);
  if (folder.empty()) return;
  std::vector<std::filesystem::path> items;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The link test comes before the file test because is_regular_file follows links and would
    // accept a link to a batch. An error on one item only skips that item: increment sets the
    // error anew before the loop looks at it.
    if (name.empty() || name[0] == '.' || it->is_symlink(error) || !it->is_regular_file(error)) continue;
    items.push_back(it->path());
  }
  std::sort(items.begin(), items.end());
  for (const std::filesystem::path& item : items) {
    FSRef ref{};
    FileInfo info{};
    if (FSRefFromPOSIXPath(item.string(), &ref) != noErr || isAliasFile(&ref) ||
        getFSRefFinderInfo(&ref, &info) != noErr || info.fileType != FOUR_CHAR_CODE("AKTI"))
      continue;
    visit(item.string());
  }
}

std::vector<std::string> listBatchFileNames() {
  std::vector<std::string> names;
  enumerateBatchFiles([&](const std::string& path) { names.push_back(std::filesystem::path(path).filename().string()); });
  return names;
}

// The sources come by value because their times are overwritten as marks: 0 means no date or
// already dealt with.
std::vector<std::size_t> findHDRGroupMembers(std::vector<HDRSource> sources) {
  std::vector<std::size_t> marked;
  for (std::size_t first = 0; first < sources.size(); ++first) {
    if (sources[first].time == 0) continue;
    std::vector<std::size_t> group{first};
    for (std::size_t next = first + 1; next < sources.size() && group.size() < kMostHDRGroupMembers; ++next) {
      // Times are compared with the group's first file, not with the previous member, so a group
      // can't creep along a long series: with files at 0, 1 and 2 seconds, the third stays out of
      // the first one's group.
      if (sources[next].time == 0 || std::llabs(sources[next].time - sources[first].time) > 1) continue;
      const bool newBias = std::none_of(group.begin(), group.end(),
                                        [&](std::size_t m) { return sources[m].bias == sources[next].bias; });
      // A file whose bias is already in the group is passed over but keeps its time, so it can
      // start or join a later group.
      if (newBias) group.push_back(next);
    }
    if (group.size() > 1) marked.insert(marked.end(), group.begin(), group.end());
    // Every member, and a file left alone, joins no later group.
    for (std::size_t member : group) sources[member].time = 0;
  }
  std::sort(marked.begin(), marked.end());
  return marked;
}

// Time and bias are set together or not at all. A missing date, a missing bias or a denominator of
// 0 leaves the time at 0, which keeps the file out of the grouping.
HDRSource readHDRSource(const std::string& path) {
  HDRSource source;
  EXIFStructRec* record = nullptr;
  readEXIFFromPath(path, &record);
  if (!record) return source;
  std::string dateText;
  UInt32 seconds = 0;
  SInt64 numerator = 0, denominator = 0;
  if (readEXIFDateString(record, &dateText, false)) dateTextToSeconds(dateText, &seconds);
  if (seconds && getEXIFEntryRational(record, kBiasExifSection, kExposureBiasTag, &numerator, &denominator) &&
      denominator) {
    source.time = seconds;
    source.bias = double(numerator) / double(denominator);
    char line[64];
    std::snprintf(line, sizeof line, "%ld %.1lf", long(seconds), source.bias);
    writeBackendLog(line, nullptr);
  }
  freeEXIFStruct(&record);
  return source;
}

int markPossibleHDRSources(const std::vector<std::string>& paths) {
  std::vector<HDRSource> sources(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) sources[i] = readHDRSource(paths[i]);
  return labelHDRGroupMembers(paths, sources);
}

int labelHDRGroupMembers(const std::vector<std::string>& paths, const std::vector<HDRSource>& sources) {
  int count = 0;
  // The indices refer to sources, so paths must have the same order and length. A file that can't
  // be found or labelled is left out of the count and doesn't stop the others.
  for (std::size_t member : findHDRGroupMembers(sources)) {
    FSRef ref{};
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(paths[member].c_str()), &ref, nullptr) == noErr &&
        setFinderLabel(2, &ref) == noErr)
      ++count;
  }
  return count;
}

std::string todayDateString() {
  DateFormatter formatter;
  formatter.setDateStyle(DateFormatter::Style::mediumStyle);
  formatter.setTimeStyle(DateFormatter::Style::none);
  return formatter.stringFromDate(currentDate());
}

std::vector<std::string> splitKeywords(std::string_view text) {
  std::vector<std::string> keywords;
  std::size_t at = 0;
  while (at < text.size() && keywords.size() < std::size_t(kIPTCListCapacity)) {
    while (at < text.size() && (text[at] == ' ' || text[at] == ',' || text[at] == ';')) ++at;
    if (at >= text.size()) break;
    std::size_t end = at;
    while (end < text.size() && text[end] != ',' && text[end] != ';') ++end;
    std::string keyword(text.substr(at, end - at));
    // The cut comes before the blank is dropped, so a blank that the cut leaves at the end goes as
    // well.
    keyword.resize(utf8PrefixLength(keyword, kLongestKeyword));
    if (!keyword.empty() && keyword.back() == ' ') keyword.pop_back();
    if (!keyword.empty()) keywords.push_back(std::move(keyword));
    at = end;
  }
  return keywords;
}

// The old list is freed before the text is looked at, so null bytes leave an empty list. A null
// list or count changes nothing.
void splitKeywordText(ODBContextManager*, IPTCValue** list, SInt32* count, const char* bytes, std::size_t length) {
  if (!list || !count) return;
  freeIPTCList(list, count);
  if (!bytes) return;
  for (const std::string& keyword : splitKeywords(std::string_view(bytes, length)))
    if (!appendIPTCListEntry(list, count, keyword.data(), keyword.size())) break;
}

}  // namespace od
