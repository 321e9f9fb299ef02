/*
 * Copies text and dates between the places where a picture keeps them: its IPTC record, EXIF, XMP,
 * the JPEG comment, the desktop comment, the file name and a folder's description list. Most
 * commands open a MetadataEdit, change its record in memory and write once at the end; with
 * nothing to copy they leave before that, usually with kExifToolUnchanged. EXIF dates go through
 * ExifTool instead, after the edit that supplied the values has been closed. The JPEG comment has
 * a reader and writer of its own here, so that it can be replaced without touching the other
 * segments.
 */
#include "Backend/BrowserCommands/MetadataCopies.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "Backend/BrowserCommands/FileMetadataEdit.h"
#include "Backend/Formats/Metadata/FileComments.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/JPEGFiles/LosslessJPEG.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/EXIFToIPTC.h"
#include "Backend/Formats/Metadata/EXIFXMPMapping.h"
#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Metadata/Dates/CaptureDates.h"
#include "Metadata/ExifTool/ExifToolOperations.h"
#include "Metadata/Utilities/MetadataUtilities.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"

namespace od {
namespace {

// Counted in raw bytes, before the line is decoded.
constexpr std::size_t kLongestDescriptionLine = 255;
constexpr std::size_t kLongestReference = 255;

/// The file's name without the part behind its last dot ("a.b.jpg" gives "a.b").
std::string nameWithoutExtension(const FSRef* file) {
  std::string name = getNameStringOfFSRef(file);
  const std::size_t dot = name.rfind('.');
  // A dot in first place is no extension: ".profile" stays whole instead of becoming an empty
  // name.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// The length comes from the block's stored size, not from a terminating zero. A null value gives
// an empty string, so a missing field and an empty one compare alike.
std::string valueBytes(const char* value) {
  return value ? std::string(value, std::size_t(getSizedBlockSize(value))) : std::string();
}

/// The file's dates, put back after a write.
struct FileDatesToRestore {
  // The dates are read on construction, so the object has to be made before the write whose effect
  // it undoes.
  explicit FileDatesToRestore(const FSRef* file) : read(getFSRefDatesInSeconds(file, &creation, &modification) == noErr) {}
  void restore(const FSRef* file) const {
    // Dates that could not be read are left alone; restoring would otherwise set both to zero.
    if (read) setFSRefDatesFromSeconds(file, creation, modification, true);
  }
  // The order of these members matters: they are initialised as declared, so the zeros are set
  // first and the call that initialises `read` then fills both dates. With `read` in front, the
  // zeros would wipe what it had just read.
  UInt32 creation = 0, modification = 0;
  bool read = false;
};

// Last step of both copies into the EXIF dates. dateText reads "YYYY:MM:DD hh:mm:ss", and zone is
// text such as "+02:00" or empty. A failure is both reported under the file's name and returned.
SInt16 setEXIFDatesReporting(ODBContextManager* context, FSRef* file, const std::string& dateText,
                             const std::string& zone) {
  const std::string name = getNameStringOfFSRef(file);
  const SInt16 err = setEXIFDatesAndZoneWithExifTool(file, dateText, zone, exifToolFlagsOf(context));
  if (err) reportFileError(context, err, name, 0);
  return err;
}

// Empty text does not count as digits. The cast is needed because isdigit is undefined for
// negative char values.
bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Expects two digits at `at` and checks nothing itself; callers test length and digits first.
// numberAt("143059", 2) is 30.
int numberAt(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

/// "hh:mm:ss" of six digits hhmmss that make a time of day; empty for any other.
std::string clockOfDigits(std::string_view digits) {
  // The size and digit tests must stay in front, since numberAt reads without checks. Seconds may
  // be 60, for a leap second; an hour of 24 is refused.
  if (digits.size() != 6 || !allDigits(digits) || numberAt(digits, 0) > 23 || numberAt(digits, 2) > 59 ||
      numberAt(digits, 4) > 60)
    return {};
  return std::string(digits.substr(0, 2)) + ":" + std::string(digits.substr(2, 2)) + ":" +
         std::string(digits.substr(4, 2));
}

/// "+hh:mm" of a sign and four digits hhmm that make a zone; empty for any other.
std::string zoneOfDigits(std::string_view text) {
  // "+0530" becomes "+05:30", while "+1500" and "+0260" give nothing. The same limit of 14 hours
  // holds for both signs.
  if (text.size() != 5 || (text[0] != '+' && text[0] != '-') || !allDigits(text.substr(1)) ||
      numberAt(text, 1) > 14 || numberAt(text, 3) > 59)
    return {};
  return std::string(text.substr(0, 3)) + ":" + std::string(text.substr(3, 2));
}

/// The time of day and zone of an IPTC TimeCreated ("hhmmss+hhmm", colons allowed): false
/// when it holds no time of day; the zone is empty when it gives none.
bool readIPTCTime(std::string time, std::string* clock, std::string* zone) {
  // Without colons both spellings read the same: "14:30:59+02:00" becomes "143059+0200", which
  // gives the clock "14:30:59" and the zone "+02:00". A bad zone only leaves the zone empty; the
  // time still counts.
  time.erase(std::remove(time.begin(), time.end(), ':'), time.end());
  *clock = clockOfDigits(std::string_view(time).substr(0, std::min<std::size_t>(time.size(), 6)));
  // The zone is not touched on this path, so the caller keeps what it had put there.
  if (clock->empty()) return false;
  *zone = time.size() > 6 ? zoneOfDigits(std::string_view(time).substr(6)) : std::string();
  return true;
}

/// The desktop comment, at most `most` bytes, when "ODSupportSpotlightComment" is on.
std::string finderComment(ODBContextManager* context, const FSRef* file, std::size_t most) {
  if (!standardUserDefaultFlag(context, "ODSupportSpotlightComment")) return {};
  // The reader gets one byte more than `most`, and the length it reports is clamped back to `most`
  // below.
  std::string buffer(most + 1, '\0');
  UInt32 length = 0;
  readSpotlightFinderComment(POSIXPathOfFSRef(file).c_str(), buffer.data(), &length, UInt32(buffer.size()));
  buffer.resize(std::min<std::size_t>(length, most));
  return buffer;
}

/// The bytes decoded by the ICU converter of the name; false when a byte has no
/// character there.
bool decodeStrictly(const char* converterName, std::string_view bytes, std::string* out) {
  // Goes by way of UTF-16: the named converter turns the bytes into units, and a second one turns
  // the units into UTF-8. `out` is written only after both have succeeded.
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(converterName, &status);
  if (U_FAILURE(status)) return false;
  // ICU would by default put a replacement character for a byte it cannot map and report success.
  // The stop callback turns that into a failing status. ICU calls do nothing once the status has
  // failed, so one check after the conversion covers this call too.
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // One unit for each byte is enough for the single-byte code pages used here, with one more for
  // the terminator. A result that did not fit would fail the status.
  std::u16string units(bytes.size() + 1, u'\0');
  const int32_t count = ucnv_toUChars(converter, reinterpret_cast<UChar*>(units.data()), int32_t(units.size()),
                                      bytes.data(), int32_t(bytes.size()), &status);
  // Closed before the status is looked at, so the converter is released on the failing path too.
  ucnv_close(converter);
  if (U_FAILURE(status)) return false;
  units.resize(std::size_t(count));
  status = U_ZERO_ERROR;
  UConverter* utf8 = ucnv_open("UTF-8", &status);
  if (U_FAILURE(status)) return false;
  // A UTF-16 unit takes at most three bytes in UTF-8; a surrogate pair takes four for its two
  // units.
  std::string text(units.size() * 3 + 1, '\0');
  const int32_t written = ucnv_fromUChars(utf8, text.data(), int32_t(text.size()),
                                          reinterpret_cast<const UChar*>(units.data()), int32_t(units.size()), &status);
  ucnv_close(utf8);
  if (U_FAILURE(status)) return false;
  text.resize(std::size_t(written));
  *out = std::move(text);
  return true;
}

/// Whether every byte has a character in code page 1252 (five of its bytes have none).
bool isWindowsLatin(std::string_view bytes) {
  return std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
  });
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

/// Reads a JPEG's comment and the caption of its own IPTC block (the 'ANPA' resource for
/// a missing block); the XMP's description only when the block has no caption.
struct JPEGCommentAndCaption {
  JPEGCommentAndCaption(ODBContextManager* context, const FSRef* file) {
    // The first read leaves the XMP mirror off, so a caption found here is the IPTC block's own.
    T_IPTCRecS* iptc = read(context, file, &comment, false);
    if (!iptc && container == kMetadataContainerJPEG) readIPTCFromANPAResource(context, &iptc, file);
    if (!iptc || !iptc->caption) {
      freeIPTCRecord(&iptc);
      // The second read hands out the comment once more. It goes into a pointer of its own and is
      // freed at once, because reusing `comment` would lose the block from the first read.
      void* again = nullptr;
      iptc = read(context, file, &again, true);
      freeSizedBlock(&again);
    }
    if (iptc && iptc->caption) caption = valueBytes(iptc->caption);
    freeIPTCRecord(&iptc);
  }
  // The comment block is owned by this object, whichever block `comment` points to by then.
  // Copying is deleted because two owners would free the same block twice.
  ~JPEGCommentAndCaption() { freeSizedBlock(&comment); }
  JPEGCommentAndCaption(const JPEGCommentAndCaption&) = delete;
  JPEGCommentAndCaption& operator=(const JPEGCommentAndCaption&) = delete;

  /// The comment written alone: the IPTC and XMP segments stay the bytes they were.
  OSErr writeComment(ODBContextManager* context, const FSRef* file) const {
    // Writes whatever `comment` holds at this moment, so a caller can exchange the block first, as
    // copyIPTCCaptionToJPEGComment does. A failure is reported here and returned, so callers need
    // not report it again.
    const OSErr err = insertMetadataIntoJPEGFile(context, comment, true, nullptr, false, nullptr, file, 0, false,
                                                 nullptr, 0, nullptr, false,
                                                 container == kMetadataContainerJPEG ? container : FOUR_CHAR_CODE("    "));
    if (err) reportFileError(context, err, getNameStringOfFSRef(file), 0);
    return err;
  }

  // No value means that no caption was found; a caption that is present but empty is an empty
  // string.
  std::optional<std::string> caption;
  void* comment = nullptr;
  OSType container = 0;

 private:
  // The XMP packet and object are by-products and released here. The returned record, which may be
  // null, and the comment become the caller's to free. `container` is set anew by each read.
  T_IPTCRecS* read(ODBContextManager* context, const FSRef* file, void** commentOut, bool mirrorXMP) {
    T_IPTCRecS* iptc = nullptr;
    Handle packet = nullptr;
    XMPMetaObject* xmp = nullptr;
    readFileMetadataBlocks(context, file, &iptc, &packet, &xmp, commentOut, &container, false, mirrorXMP);
    if (packet) DisposeHandle(packet);
    releaseXMPObject(&xmp);
    return iptc;
  }
};

}  // namespace

OSErr copyIPTCHeadlineToTitle(ODBContextManager* context, FSRef file) {
  MetadataEdit edit(context, file);
  T_IPTCRecS* rec = edit.existing();
  // Leaves before anything is written, so a missing headline never wipes the title that is there.
  if (!rec || !rec->headline) return kExifToolUnchanged;
  copyIPTCValue(rec->headline, &rec->objectName);
  return edit.storeAndWrite(0);
}

OSErr copyIPTCTitleToCaption(ODBContextManager* context, FSRef file) {
  MetadataEdit edit(context, file);
  T_IPTCRecS* rec = edit.existing();
  if (!rec || !rec->objectName) return kExifToolUnchanged;
  // Replaces the whole caption, and only after the title is known to exist.
  copyIPTCValue(rec->objectName, &rec->caption);
  return edit.storeAndWrite(0);
}

OSErr copyFileNameToIPTCField(ODBContextManager* context, int kind, FSRef file) {
  MetadataEdit edit(context, file);
  T_IPTCRecS* rec = edit.record();
  if (!rec) return noErr;
  const std::string name = nameWithoutExtension(&edit.file());
  // A field that already reads as asked (a caption that already ends with the name) is
  // left as it is, and the file with it.
  const auto holds = [&](const auto& value, bool atEnd) {
    // With `atEnd` the name must be the whole caption or its last line. For the name "IMG_1",
    // "Sea\rIMG_1" counts as held but "SeaIMG_1" does not, since no return stands before the name.
    // The size test comes first and keeps both subtractions from going below zero.
    const std::string held = valueBytes(value);
    if (!atEnd) return held == name;
    return held == name || (held.size() > name.size() && held.compare(held.size() - name.size(), name.size(), name) == 0 &&
                            held[held.size() - name.size() - 1] == '\r');
  };
  const bool already = [&] {
    switch (FileNameField(kind)) {
      case FileNameField::objectName: return holds(rec->objectName, false);
      case FileNameField::caption: return holds(rec->caption, false);
      case FileNameField::endOfCaption: return holds(rec->caption, true);
      case FileNameField::reference: return holds(rec->reference, false);
      case FileNameField::headline: return holds(rec->headline, false);
    }
    return false;
  }();
  if (already) return kExifToolUnchanged;
  switch (FileNameField(kind)) {
    case FileNameField::objectName: setIPTCValueFromBytes(&rec->objectName, name.data(), name.size()); break;
    case FileNameField::caption: setIPTCValueFromBytes(&rec->caption, name.data(), name.size()); break;
    case FileNameField::endOfCaption: {
      // "Sea" and the name "IMG_1" give "Sea\rIMG_1"; without a caption the name stands alone. The
      // return is the same separator `holds` looks for, so running the command twice does not add
      // the name twice.
      std::string caption = valueBytes(rec->caption);
      if (rec->caption) caption += '\r';
      caption += name;
      setIPTCValueFromBytes(&rec->caption, caption.data(), caption.size());
      break;
    }
    case FileNameField::reference: setIPTCValueFromBytes(&rec->reference, name.data(), name.size()); break;
    case FileNameField::headline: setIPTCValueFromBytes(&rec->headline, name.data(), name.size()); break;
  }
  return edit.storeAndWrite(0);
}

// Changes nothing on disk: it only hands back the reference text, which fileNameFromIPTCReference
// turns into a usable name. An empty result stands for no name, be it another kind of field, a
// file that is neither JPEG nor TIFF, or one without a record or reference.
std::string copyIPTCFieldToFileName(ODBContextManager* context, int kind, FSRef file) {
  if (kind != int(FileNameField::reference)) return {};
  MetadataEdit edit(context, file);
  if (!edit.isJPEGOrTIFF() || !edit.existing()) return {};
  std::string reference = valueBytes(edit.existing()->reference);
  if (reference.size() > kLongestReference) reference.resize(kLongestReference);
  return reference;
}

std::string fileNameFromIPTCReference(const std::string& reference, const std::string& currentName) {
  std::string name;
  name.reserve(reference.size());
  // Path separators and control characters become underscores: "12/7" gives "12_7". The cast
  // matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative, count as
  // below 0x20 and be replaced.
  for (char c : reference) name += (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
  name = withoutHiddenNameMarks(name);
  // Tested before the extension is added; otherwise a reference with nothing usable would end up
  // as a bare ".jpg".
  if (name.empty()) return {};
  // The extension is the current name's, and dots in the reference stay: "A.1" for a file "b.jpg"
  // gives "A.1.jpg".
  const std::size_t dot = currentName.rfind('.');
  if (dot != std::string::npos && dot > 0) name += currentName.substr(dot);
  return name;
}

OSErr copyEXIFDateToIPTCDate(ODBContextManager* context, FSRef file) {
  MetadataEdit edit(context, file);
  EXIFRecordHolder exif(&edit.file());
  std::string text, offset;
  // 19 is the length of "YYYY:MM:DD hh:mm:ss". The substr calls below rely on it, as substr throws
  // when its start lies past the end.
  if (!exif.record || !readEXIFDateAndOffset(exif.record, &text, &offset) || text.size() < 19)
    return kExifToolUnchanged;
  // A file of another kind holding a date is named, not passed over as done.
  if (!edit.isJPEGOrTIFF()) return kCopyNotInThisFormatErr;
  // "2021:03:04 05:06:07" gives the day "20210304" and the clock "050607".
  const std::string day = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
  const std::string clock = text.substr(11, 2) + text.substr(14, 2) + text.substr(17, 2);
  // An EXIF date of blanks has the right length but no digits, and ends here instead of being
  // written.
  if (!allDigits(day) || clockOfDigits(clock).empty()) return kExifToolUnchanged;
  // The day and its time of day go together, with the EXIF's zone where it names one: a
  // time kept from before would make a moment neither holds.
  std::string time = clock;
  // Six characters are a whole "+hh:mm"; the colon is dropped, so "+02:00" makes the time
  // "050607+0200". An offset of another length is left out and the time goes without a zone.
  if (offset.size() == 6) time += offset.substr(0, 3) + offset.substr(4, 2);
  T_IPTCRecS* rec = edit.record();
  if (!rec) return noErr;
  // Both values must match before the file is left alone; a right day with another time is written
  // again.
  if (valueBytes(rec->dateCreated) == day && valueBytes(rec->otherDatasets[60]) == time) return kExifToolUnchanged;
  setIPTCValueFromBytes(&rec->dateCreated, day.data(), day.size());
  // copyIPTCDateToEXIFDate reads the time back from this same slot, so the index has to agree in
  // both.
  setIPTCValueFromBytes(&rec->otherDatasets[60], time.data(), time.size());
  return edit.storeAndWrite(0);
}

SInt16 copyIPTCDateToEXIFDate(ODBContextManager* context, FSRef file) {
  std::string date, time;
  FSRef target{};
  {
    // The edit lives only inside this block and is closed before ExifTool writes the same file.
    // What is needed later is copied out as strings and a file reference.
    MetadataEdit edit(context, file);
    if (!edit.existing()) return kExifToolUnchanged;
    date = valueBytes(edit.existing()->dateCreated);
    time = valueBytes(edit.existing()->otherDatasets[60]);
    target = edit.file();
  }
  // Only a whole YYYYMMDD makes a date; anything else would write a broken one.
  if (date.size() != 8 || !allDigits(date)) return kExifToolUnchanged;
  // The time of day is TimeCreated's, with its zone; without it the EXIF's own time and
  // offset stay, and only a file with neither takes noon, with no offset.
  std::string clock, zone;
  if (!readIPTCTime(time, &clock, &zone)) {
    const EXIFRecordHolder exif(&target);
    std::string text, offset;
    if (exif.record && readEXIFDateAndOffset(exif.record, &text, &offset) && text.size() >= 19) {
      const std::string digits = text.substr(11, 2) + text.substr(14, 2) + text.substr(17, 2);
      clock = clockOfDigits(digits);
      // The EXIF's offset is taken only along with its own time. If that time is no valid one, the
      // clock stays empty, noon is used below and no offset goes with it.
      if (!clock.empty()) zone = offset;
    }
    if (clock.empty()) clock = "12:00:00";
  }
  // "20210304" and "05:06:07" make "2021:03:04 05:06:07".
  const std::string text = date.substr(0, 4) + ":" + date.substr(4, 2) + ":" + date.substr(6, 2) + " " + clock;
  return setEXIFDatesReporting(context, &target, text, zone);
}

SInt16 copyXMPCreateDateToEXIFDate(ODBContextManager* context, FSRef file) {
  std::string value;
  FSRef target{};
  {
    MetadataEdit edit(context, file);
    // A file without an XMP packet, or whose packet gave no object, has no date to copy.
    if (!edit.packet() || !*edit.xmp()) return kExifToolUnchanged;
    char buffer[kXMPValueBufferSize] = {};
    if (!XMPGetValAsCString(*edit.xmp(), "http://ns.adobe.com/xap/1.0/", "CreateDate", buffer, sizeof buffer))
      return kExifToolUnchanged;
    value = buffer;
    target = edit.file();
  }
  // The full form only: YYYY-MM-DDTHH:MM:SS, whatever fraction or zone follows.
  static constexpr char kPattern[] = "dddd-dd-ddTdd:dd:dd";
  // The loop below indexes 19 characters, so shorter values, such as a date without a time, have
  // to leave here.
  if (value.size() < 19) return kExifToolUnchanged;
  for (std::size_t i = 0; i < 19; ++i) {
    const char want = kPattern[i], c = value[i];
    // A 'd' in the pattern stands for any digit; every other character must match exactly.
    if (want == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != want) return kExifToolUnchanged;
  }
  std::string text = value.substr(0, 19);
  // Only the separators differ between the two forms: "2021-03-04T05:06:07" becomes "2021:03:04
  // 05:06:07".
  text[4] = ':';
  text[7] = ':';
  text[10] = ' ';
  // The zone after the seconds (and their fraction) goes along; a date without one
  // leaves no offset behind that belonged to another time.
  std::string_view rest = std::string_view(value).substr(19);
  // Steps over a fraction to reach the zone: ".25+02:00" leaves "+02:00". The fraction itself is
  // not carried over.
  if (!rest.empty() && rest[0] == '.') {
    rest.remove_prefix(1);
    while (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]))) rest.remove_prefix(1);
  }
  std::string zone;
  // "Z" is written out as an offset of zero. Six characters with a colon are checked by
  // zoneOfDigits once the colon is taken out, so "+02:00" comes back as it was. Anything else
  // leaves the zone empty, and the date is still written.
  if (rest == "Z")
    zone = "+00:00";
  else if (rest.size() == 6 && rest[3] == ':')
    zone = zoneOfDigits(std::string(rest.substr(0, 3)) + std::string(rest.substr(4)));
  return setEXIFDatesReporting(context, &target, text, zone);
}

OSErr copyMicrosoftTagsToIPTC(ODBContextManager* context, FSRef file) {
  MetadataEdit edit(context, file);
  if (!edit.isJPEGOrTIFF()) return kExifToolUnchanged;
  EXIFRecordHolder exif(&edit.file());
  if (!exif.record) return kExifToolUnchanged;
  if (!edit.record()) return noErr;
  T_IPTCRecS* rec = edit.record();
  // When no text was taken over, the file is not written.
  if (!copyEXIFTextToIPTCRecord(context, exif.record, &rec, true, true)) return kExifToolUnchanged;
  return edit.storeAndWrite(0);
}

OSErr copySpotlightCommentToIPTCCaption(ODBContextManager* context, FSRef file) {
  MetadataEdit edit(context, file);
  const std::string comment = finderComment(context, &edit.file(), kLongestCaptionFromFinderComment);
  // Also reached when the desktop comment preference is off, since finderComment then returns
  // nothing.
  if (comment.empty()) return kExifToolUnchanged;
  if (!edit.record()) return noErr;
  setIPTCValueFromBytes(&edit.record()->caption, comment.data(), comment.size());
  return edit.storeAndWrite(0);
}

std::vector<std::string> splitCommentIntoKeywords(std::string_view comment) {
  // The splitter allocates the list. Its words are copied into strings first and the list is freed
  // afterwards.
  IPTCValue* list = nullptr;
  SInt32 count = 0;
  splitTextIntoKeywords(&list, &count, comment.data(), comment.size());
  std::vector<std::string> words;
  for (SInt32 i = 0; i < count; ++i) words.push_back(valueBytes(list[i]));
  freeIPTCList(&list, &count);
  return words;
}

OSErr copySpotlightCommentToIPTCKeywords(ODBContextManager* context, FSRef file) {
  MetadataEdit edit(context, file);
  const std::string comment = finderComment(context, &edit.file(), kLongestCaptionFromFinderComment);
  // Has to come before the old keywords are freed, or an empty comment would wipe them.
  if (comment.empty()) return kExifToolUnchanged;
  if (!edit.record()) return noErr;
  T_IPTCRecS* rec = edit.record();
  // The new words replace the old ones and are not added to them. The old list is freed first
  // because the splitter is given the same pointer and count to fill.
  freeIPTCList(&rec->keywords, &rec->keywordCount);
  splitTextIntoKeywords(&rec->keywords, &rec->keywordCount, comment.data(), comment.size());
  return edit.storeAndWrite(0);
}

SInt16 rebuildFileMetadata(ODBContextManager* context, FSRef file) {
  const ExifToolFlags flags = exifToolFlagsOf(context);
  return SInt16(rebuildMetadataWithExifTool(&file, flags.verbose, flags.keepModificationDate));
}

SInt16 copyPanasonicTagsToIPTC(FSRef file) { return copyPanasonicLocationWithExifTool(&file); }

void keepUnchangedIPTCFields(ODBContextManager* context, const T_IPTCRecS* fileRecord, T_IPTCRecS* edited) {
  // A file without a record of its own keeps no values: the unswitched fields are
  // cleared rather than filled with the values of the file the dialog showed.
  if (edited) copyIPTCFieldsByPreference(context, fileRecord, edited);
}

// Merges the dialog's record into the file's, writes it, and then strips EXIF or XMP from a JPEG
// if the preferences ask for it. Everything up to the write happens while the edit is open; the
// stripping works on the finished file after it is closed.
OSErr writeEditedIPTCToFile(ODBContextManager* context, T_IPTCRecS* edited, FSRef file, bool intoPictureOnly) {
  if (!edited) return paramErr;
  OSErr err = noErr;
  FSRef target{};
  OSType container = 0;
  {
    MetadataEdit edit(context, file, true);
    if (intoPictureOnly && edit.container() == 0) return paramErr;
    // Changes `edited` in place, so it has to run before the resources are written and before the
    // comparison below, which both use the record as this leaves it.
    keepUnchangedIPTCFields(context, edit.existing(), edited);
    container = edit.container();
    target = edit.file();
    if (standardUserDefaultFlag(context, "ODIPTCAddANPAResource")) {
      const bool keepOld = container == kMetadataContainerJPEG || container == kMetadataContainerTIFF ||
                           container == kMetadataContainerPNG;
      writeIPTCResourcesToFile(context, edited, !keepOld, true, &target);
    }
    // Only the fields the dialog changed from the file's record (as it showed it, with
    // what the XMP says) go to each block; each block keeps its other fields.
    T_IPTCRecS* record = edit.record();
    // Both lists are taken before the record changes and are compared by index, the same index
    // copyIPTCField takes. If they read A, B and A, C, only field 1 is copied. A field beyond the
    // end of the shown list counts as changed.
    const std::vector<std::string> shown = iptcFieldStates(record);
    const std::vector<std::string> now = iptcFieldStates(edited);
    for (std::size_t i = 0; i < now.size() && record; ++i)
      if (i >= shown.size() || now[i] != shown[i]) copyIPTCField(edited, record, int(i));
    err = record ? edit.storeAndWrite(0) : OSErr(paramErr);
  }
  // Only after a successful write: a failed one must not be followed by removing metadata from the
  // file.
  if (!err && container == kMetadataContainerJPEG) {
    bool go = true;
    // If ExifTool cannot remove the description, the stripping below is skipped too.
    if (standardUserDefaultFlag(context, "ODIPTCRemoveEXIFDescription"))
      go = removeEXIFDescriptionWithExifTool(&target, exifToolFlagsOf(context)) == 0;
    const bool removeXMP = standardUserDefaultFlag(context, "ODIPTCRemoveXMP");
    const bool removeEXIF = standardUserDefaultFlag(context, "ODIPTCRemoveEXIF");
    FSRef folder{};
    if (go && (removeXMP || removeEXIF) && getParentFSRef(&target, &folder) == noErr) {
      const OSErr strip = stripJPEGMetadata(getNameStringOfFSRef(&target), 1, removeEXIF, false, false, false, target,
                                            folder, false, false, removeXMP, false, false, false);
      // A failed strip is reported, but the function still returns the result of the IPTC write,
      // which has succeeded by then.
      if (strip) reportFileError(context, strip, getNameStringOfFSRef(&target), 0);
    }
  }
  // The carried resources were the file's: the edited record gives them up.
  const SInt64 carried = std::clamp<SInt64>(edited->resourceCount, 0, kIPTCMaxResources);
  for (SInt64 i = 0; i < carried; ++i) freeSizedBlock(&edited->resourceData[i]);
  // Set to zero so that nobody reads or frees the released blocks again.
  edited->resourceCount = 0;
  return err;
}

OSErr setIPTCCaptionOfFile(ODBContextManager* context, const std::string& caption, FSRef file) {
  MetadataEdit edit(context, file);
  // A file of another kind is passed over with noErr, which lets a run through a description list
  // go on without an error for it.
  if (!edit.isJPEGOrTIFF() || !edit.record()) return noErr;
  // Taken before the write and put back only when it succeeded, so a new caption does not make the
  // file look newly modified.
  const FileDatesToRestore dates(&edit.file());
  setIPTCValueFromBytes(&edit.record()->caption, caption.data(), caption.size());
  const OSErr err = edit.storeAndWrite(0);
  if (err == noErr) dates.restore(&edit.file());
  return err;
}

OSErr setIPTCCaptionOfNamedFile(ODBContextManager* context, const std::string& name, const std::string& caption,
                                FSRef file) {
  // The name comes from a file anyone can write: it must name an item of this folder.
  if (name.empty() || caption.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return noErr;
  // `file` only tells which folder is meant; the caption goes to the item called `name` beside it.
  // A name that leads to no plain file there ends with noErr, so it does not count as a failure of
  // the whole list.
  FSRef folder{}, named{};
  if (getParentFSRef(&file, &folder) != noErr || makeFSRefForNamedChild(&folder, name, &named) != noErr ||
      !isFSRefValid(&named) || isFSRefFolder(&named))
    return noErr;
  // Nor may a link in the folder lead the write elsewhere.
  std::error_code ec;
  // A link status that cannot be read is treated like a link, and the item is left alone.
  if (std::filesystem::is_symlink(POSIXPathOfFSRef(&named), ec) || ec) return noErr;
  return setIPTCCaptionOfFile(context, caption, named);
}

std::vector<std::pair<std::string, std::string>> parseDescriptionFile(const UInt8* bytes, std::size_t length) {
  std::vector<std::pair<std::string, std::string>> entries;
  if (!bytes) return entries;
  std::size_t i = 0;
  while (i < length) {
    while (i < length && (bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    const std::size_t start = i;
    while (i < length && bytes[i] != '\r' && bytes[i] != '\n') ++i;
    // Only happens at the end of the data, when nothing but line breaks was left. Empty lines in
    // between, and the second half of a CR LF pair, were already skipped above.
    if (i == start) break;
    // Only the view is cut to the limit; `i` already stands behind the whole line, so the rest of
    // a long line is not taken for another entry.
    std::string_view raw(reinterpret_cast<const char*>(bytes) + start, std::min(i - start, kLongestDescriptionLine));
    std::string line;
    // Windows Latin is tried first, Mac Roman second. A line holding byte 0x8D, which code page
    // 1252 lacks, is read as Mac Roman, where it is "ç". A line neither can decode is skipped and
    // the next one is read.
    if ((!isWindowsLatin(raw) || !decodeStrictly("windows-1252", raw, &line)) &&
        !decodeStrictly("macintosh", raw, &line))
      continue;
    std::string name, description;
    // Quotes let a name contain blanks; without them the first blank ends it, so `a.jpg Sunset`
    // gives "a.jpg" and "Sunset". A line with no closing quote or no blank is skipped without
    // ending the parse.
    if (!line.empty() && line[0] == '"') {
      const std::size_t close = line.find('"', 1);
      if (close == std::string::npos) continue;
      name = line.substr(1, close - 1);
      description = line.substr(close + 1);
    } else {
      const std::size_t blank = line.find(' ');
      if (blank == std::string::npos) continue;
      name = line.substr(0, blank);
      description = line.substr(blank + 1);
    }
    // A line starting with a blank yields an empty name here; setIPTCCaptionOfNamedFile refuses
    // that later.
    entries.emplace_back(std::move(name), std::move(description));
  }
  return entries;
}

OSErr insertDescriptionFileIntoCaptions(ODBContextManager* context, FSRef file,
                                        std::vector<std::pair<std::string, OSErr>>* failed) {
  FSRef folder{};
  if (getParentFSRef(&file, &folder) != noErr) return noErr;
  void* block = nullptr;
  UInt32 length = 0;
  // Both spellings are tried because file systems may tell upper from lower case. The first list
  // that can be read is used and the other is not looked at.
  for (const char* name : {"DESCRIPT.ION", "descript.ion"}) {
    FSRef list{};
    if (makeFSRefForNamedChild(&folder, name, &list) == noErr && isFSRefValid(&list) &&
        readWholeDataForkResolvingLinks(&list, &block, &length) == noErr && block)
      break;
    // Reached only when this try failed; frees whatever it may have left before the next one uses
    // the same pointer.
    freeSizedBlock(&block);
  }
  if (!block) return noErr;
  const auto entries = parseDescriptionFile(static_cast<const UInt8*>(block), length);
  // The entries hold their own strings, so the block can go as soon as it is parsed.
  freeSizedBlock(&block);
  OSErr first = noErr;
  const std::string folderPath = POSIXPathOfFSRef(&folder);
  for (const auto& [name, description] : entries) {
    // Built only to name the file in `failed`; the write itself takes the bare name, which is
    // checked against the folder. The test for a slash avoids a doubled one when the folder is the
    // root.
    const std::string path = folderPath + (folderPath.ends_with('/') ? "" : "/") + name;
    const OSErr err = setIPTCCaptionOfNamedFile(context, name, description, file);
    // Remembers the first error while the remaining entries are still worked through.
    if (first == noErr) first = err;
    if (err != noErr && failed) failed->emplace_back(path, err);
  }
  return first;
}

// Replaces each "&" followed by a hexadecimal tag number with that tag's text. "Cam &10F." looks
// up tag 0x10F and keeps the full stop, which ends the number. Letters a to f directly behind a
// number are read as part of it. With a null record the tags give nothing and only the plain text
// remains.
std::string fillEXIFCaptionTemplate(const EXIFStructRec* record, std::string_view captionTemplate) {
  std::string out;
  std::size_t i = 0;
  while (i < captionTemplate.size()) {
    const char c = captionTemplate[i];
    if (c != '&') {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    unsigned long tag = 0;
    // Stops once the number exceeds 16 bits, so a long run of digits cannot overflow `tag`. Such a
    // number is too large for a tag and adds no text.
    while (end < captionTemplate.size() && isHexDigit(captionTemplate[end]) && tag <= 0xFFFF) {
      tag = tag * 16 + unsigned(std::stoul(std::string(1, captionTemplate[end]), nullptr, 16));
      ++end;
    }
    if (end == i + 1) {
      // "A & B" therefore gives "A B". Stepping past the end is harmless, as the outer loop tests
      // the index before reading.
      i += 2;  // "&" and the character after it
      continue;
    }
    if (record && tag <= 0xFFFF) {
      Str255 text{};
      getEXIFValueTextForTag(record, UInt16(tag), text);
      // A Str255 keeps its length in byte 0 and its characters from byte 1 on.
      out.append(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    i = end;
  }
  return out;
}

OSErr copyEXIFTagsToCaption(ODBContextManager* context, const std::string& captionTemplate, FSRef file) {
  if (captionTemplate.empty()) return noErr;
  MetadataEdit edit(context, file);
  if (!edit.isJPEGOrTIFF()) return kExifToolUnchanged;
  EXIFRecordHolder exif(&edit.file());
  if (!exif.record) return kExifToolUnchanged;
  if (!edit.record()) return noErr;
  formatEXIFTextRecords(exif.record);
  const std::string caption = fillEXIFCaptionTemplate(exif.record, captionTemplate);
  // A template whose tags the file holds none of, or a caption already reading so,
  // changes nothing.
  const std::string textAlone = fillEXIFCaptionTemplate(nullptr, captionTemplate);
  // A template without "&" is plain text and always equals textAlone, so it must not count as
  // finding no tags. With "Cam &10F" and no such tag, both texts are "Cam " and the file is left
  // alone.
  const bool namesTags = captionTemplate.find('&') != std::string::npos;
  if ((namesTags && caption == textAlone) || (edit.existing() && valueBytes(edit.existing()->caption) == caption))
    return kExifToolUnchanged;
  const FileDatesToRestore dates(&edit.file());
  setIPTCValueFromBytes(&edit.record()->caption, caption.data(), caption.size());
  const OSErr err = edit.storeAndWrite(0);
  if (err == noErr) dates.restore(&edit.file());
  return err;
}

OSErr copyEXIFToXMPOfFile(ODBContextManager* context, FSRef file) {
  EXIFRecordHolder exif(&file);
  // A file without EXIF is not written: nothing of it goes into its XMP.
  formatEXIFTextRecords(exif.record);
  // Checked before any edit is opened, so a file with no EXIF text is never touched.
  if (!exif.record || getEXIFTextCount(exif.record) <= 0) return kExifToolUnchanged;
  MetadataEdit edit(context, file);
  if (!edit.isJPEGOrTIFF()) return kCopyNotInThisFormatErr;
  if (!edit.record()) return noErr;
  // A file without XMP gets an empty object first, so that the EXIF values have somewhere to go.
  if (!*edit.xmp()) *edit.xmp() = makeEmptyXMPObject();
  storeEXIFRecordInXMP(edit.xmp(), exif.record, 0);
  edit.storeRecord();
  return edit.write(0, false);
}

OSErr copyAllIPTCToXMPOfFile(ODBContextManager* context, FSRef file) {
  MetadataEdit edit(context, file, true, true);
  // Either source is enough to go on: a file with XMP but no IPTC record is not turned away here.
  if (!edit.existing() && !edit.packet()) return kExifToolUnchanged;
  if (!edit.record()) return noErr;
  edit.storeWholeRecord();
  return edit.write(0, false);
}

OSErr copyJPEGCommentToIPTCCaption(ODBContextManager* context, FSRef file) {
  std::string comment;
  {
    // The holder lives only in this block: the comment is copied out before its memory is freed,
    // and the holder is gone before the edit below opens the file.
    const JPEGCommentAndCaption held(context, &file);
    if (!held.comment) return kExifToolUnchanged;
    comment = commentTextOf(held.comment);
    // A missing caption never equals the comment, so a file without one goes on to receive it.
    if (comment.empty() || held.caption == comment) return kExifToolUnchanged;
  }
  // The caption takes the comment whole, or nothing: a comment longer than the record's
  // field (and so its XMP mirror) holds is said, and the file is left as it was.
  if (comment.size() >= kIPTCFieldTextBufferSize) {
    reportFileError(context, kTextTooLongErr, getNameStringOfFSRef(&file), 0);
    return kTextTooLongErr;
  }
  MetadataEdit edit(context, file, true);
  if (edit.record()) setIPTCValueFromBytes(&edit.record()->caption, comment.data(), comment.size());
  return edit.storeAndWrite(0);
}

OSErr copyIPTCCaptionToJPEGComment(ODBContextManager* context, FSRef file) {
  JPEGCommentAndCaption held(context, &file);
  if (!held.caption) return kExifToolUnchanged;
  // The comment is the caption plus a line feed, so "Sea" is stored as four bytes. The comparison
  // below uses that same form, and a second run finds nothing to change.
  const std::string caption = *held.caption + "\n";
  // Sizes are compared first, so memcmp never reads past the shorter block.
  if (held.comment && getSizedBlockSize(held.comment) == caption.size() &&
      std::memcmp(held.comment, caption.data(), caption.size()) == 0)
    return kExifToolUnchanged;
  // The old block is freed before its pointer is overwritten. The new one belongs to the holder,
  // whose destructor frees it on each way out. If memory runs short, the file has not been touched
  // yet.
  freeSizedBlock(&held.comment);
  held.comment = newSizedBlock(caption.size());
  if (!held.comment) return memFullErr;
  std::memcpy(held.comment, caption.data(), caption.size());
  return held.writeComment(context, &file);
}

}  // namespace od
