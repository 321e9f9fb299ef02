/*
 * Writes selected pictures out for devices and web albums. The two device exports open the
 * distinct files of a selection, change the documents in memory and save them as numbered JPEGs.
 * The album exports copy the files themselves, folder by folder, and collect the copied names in a
 * WebAlbumTexts, which is written out after the folder's loop, also when that loop ended early.
 * One OutputNames serves a whole album run and settles the names of its copies, while LeftOutFiles
 * gathers what the caller is told about files that were not taken.
 */
#include "Backend/BrowserCommands/DeviceExports.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Backend/BrowserCommands/FileCopying.h"
#include "Backend/BrowserCommands/FileMetadataEdit.h"
#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/IgnoreExtensions.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/LongRectangleS.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

// A picture below either side is padded with margins up to it, not scaled.
constexpr SInt64 kDCFMinWidth = 160, kDCFMinHeight = 120;
// DCF folder numbers have three digits.
constexpr int kFirstDCFFolderNumber = 100, kLastDCFFolderNumber = 999;
constexpr int kDeviceExportReportMode = 4;
constexpr UInt16 kShort = 3, kASCII = 2, kUndefined = 7;

/// The minimal EXIF of a picture that has none.
void fillMinimalEXIF(EXIFStructRec* e, SInt64 width, SInt64 height) {
  // The caller passes the size after any padding, so these entries match the pixels that are
  // saved.
  setEXIFEntry(e, kEXIFSectionMain, 256, kShort, UInt64(width), 1);
  setEXIFEntry(e, kEXIFSectionMain, 257, kShort, UInt64(height), 1);
  // Tag 274 is the orientation; 1 means that the pixels are shown as they are stored.
  setEXIFEntry(e, kEXIFSectionMain, 274, kShort, 1, 1);
  static constexpr char kSoftware[] = "Ordalith";
  // sizeof counts the closing NUL, which an EXIF ASCII value includes in its length.
  setEXIFEntryBytes(e, kEXIFSectionMain, 305, kASCII, kSoftware, sizeof kSoftware);
  // The EXIF version is four characters without a NUL, hence the length 4.
  setEXIFEntryBytes(e, kEXIFSectionExif, 0x9000, kUndefined, "0220", 4);
  setEXIFEntry(e, kEXIFSectionExif, 0xA002, kShort, UInt64(width), 1);
  setEXIFEntry(e, kEXIFSectionExif, 0xA003, kShort, UInt64(height), 1);
}

/// The characters of a UTF-8 text; none when its bytes are no UTF-8.
std::optional<std::vector<char32_t>> utf8Characters(const std::string& utf8) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the length: 110 two bytes, 1110 three, 11110 four. A
    // continuation byte in this place, or 0xF8 and above, gives 0 and ends the decoding.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text is refused here, before the loop below could read
    // past it.
    if (n == 0 || i + n > utf8.size()) return std::nullopt;
    // The mask drops the length bits. For the bytes C3 A9, C3 & 1F is 3, and (3 << 6) | 29 (hex)
    // gives E9, the letter é.
    char32_t code = n == 1 ? c : char32_t(c & (0xFF >> (n + 1)));
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(utf8[i + k]);
      if ((t & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (t & 0x3F);
    }
    // UTF-16 surrogates and values past the last Unicode character are no characters of their own.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    out.push_back(code);
    i += n;
  }
  return out;
}

/// The name as a line of the album list: Latin-1 bytes; none when it cannot be one.
std::optional<std::string> albumListLine(const std::string& name) {
  const auto characters = utf8Characters(name);
  if (!characters) return std::nullopt;
  std::string out;
  for (const char32_t c : *characters) {
    // The list holds one name a line, so a CR or LF in a name would split it in two; a character
    // above 0xFF, such as the euro sign, has no Latin-1 byte.
    if (c > 0xFF || c == '\r' || c == '\n') return std::nullopt;
    out += char(c);
  }
  return out;
}

/// The name in a ".properties" file: Latin-1 bytes with the format's escapes for the
/// rest (UTF-16 units as \uXXXX); bytes that are no UTF-8 each as the escape of the
/// Latin-1 character of that byte.
std::string propertiesText(const std::string& name) {
  std::vector<char32_t> characters;
  if (const auto decoded = utf8Characters(name))
    characters = *decoded;
  else
    for (const unsigned char c : name) characters.push_back(c);
  std::string out;
  const auto escape = [&out](char32_t unit) {
    char text[16];
    // Java's escape has exactly four hex digits, so a caller must split larger characters into two
    // units first.
    std::snprintf(text, sizeof text, "\\u%04X", unsigned(unit & 0xFFFF));
    out += text;
  };
  for (const char32_t c : characters) {
    // A backslash starts an escape in this format, so a real one is doubled.
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {  // control characters
      escape(c);
    } else if (c <= 0xFF) {
      out += char(c);
    } else if (c > 0xFFFF) {
      escape(0xD800 + ((c - 0x10000) >> 10));
      escape(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      escape(c);
    }
  }
  return out;
}

// The text goes into a replacement file that takes the name at the commit. The commit is also
// called after a failed write and is told of it, and a failure in any of the three steps returns
// false.
bool writeTextFile(const FSRef* folder, const std::string& name, const std::string& bytes) {
  const std::string path = POSIXPathOfFSRef(folder) + "/" + name;
  ReplacementFile file;
  if (openReplacement(path, &file) != 0) return false;
  const bool failed = writeAllBytes(file.fd, bytes.data(), bytes.size()) != 0;
  if (commitReplacement(&file, failed) != 0) return false;
  FSRef written{};
  // Setting the type is an extra: the text is already in place, so a failure to get the reference
  // does not change the result.
  if (FSRefFromPOSIXPath(path, &written) == noErr)
    changeFileTypeAndCreator(&written, FOUR_CHAR_CODE("????"), FOUR_CHAR_CODE("TEXT"));
  return true;
}

// Compares without regard to case: the name's extension arrives in upper case and the list's
// entries are raised to match. A name without an extension is not ignored.
bool isIgnoredExtension(const std::string& name) {
  const std::string extension = upperExtensionOfPath(name);
  if (extension.empty()) return false;
  const SInt32 count = getIgnoreExtensionCount();
  for (SInt32 i = 0; i < count; ++i) {
    std::string ignored = copyIgnoreExtensionAt(i);
    // toupper is undefined for negative values, which a plain char above 0x7F may have, hence the
    // cast.
    for (char& c : ignored) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!ignored.empty() && ignored == extension) return true;
  }
  return false;
}

/// A new context like the image's of the frame size, the picture fitted or cropped in.
CGContextRef framePicture(CGContextRef image, SInt64 frameWidth, SInt64 frameHeight, bool crop) {
  // Null for a missing image or an empty size; otherwise the caller owns the returned context and
  // must release it.
  if (!image || frameWidth <= 0 || frameHeight <= 0) return nullptr;
  const SInt64 w = SInt64(CGBitmapContextGetWidth(image)), h = SInt64(CGBitmapContextGetHeight(image));
  if (w <= 0 || h <= 0) return nullptr;
  CGContextRef frame = ODQCreateBitmapContextLike(image, std::size_t(frameWidth), std::size_t(frameHeight));
  if (!frame) return nullptr;
  PixelRect source{0, 0, w, h}, target{0, 0, frameWidth, frameHeight};
  // Cropping takes a part of the picture and fills the whole frame; fitting takes the whole
  // picture and fills a centred part of the frame.
  if (crop) {
    source = pictureFrameCropSource(w, h, frameWidth, frameHeight);
  } else {
    target = PixelRect{0, 0, w, h};
    // Fitted into the frame, enlarged as well as reduced.
    const double scale = std::min(double(frameWidth) / double(w), double(frameHeight) / double(h));
    // For 3000x2000 in 800x600 the scale is 0.2667, giving 800x533 at y = 33. The clamp keeps at
    // least one pixel of a very narrow picture and stops rounding from passing the frame.
    target.width = std::clamp<SInt64>(std::llround(double(w) * scale), 1, frameWidth);
    target.height = std::clamp<SInt64>(std::llround(double(h) * scale), 1, frameHeight);
    target.x = (frameWidth - target.width) / 2;
    target.y = (frameHeight - target.height) / 2;
  }
  const auto longRect = [](const PixelRect& r) {
    // This rectangle type is given by its edges, so the far sides are position plus size.
    return LongRectangleS{SInt32(r.x), SInt32(r.y), SInt32(r.x + r.width), SInt32(r.y + r.height)};
  };
  ODQCopyContextLongRect(image, frame, longRect(source), longRect(target), nullptr);
  return frame;
}

// A missing item and a file both set *ok to false; the returned reference has a meaning only when
// *ok is true.
FSRef folderRef(const std::string& path, bool* ok) {
  FSRef folder{};
  bool isFolder = false;
  *ok = FSRefFromPOSIXPath(path, &folder, &isFolder) == noErr && isFolder;
  return folder;
}

/// The message with the path in place of "%@".
std::string messageWithPath(const char* english, const std::string& path) {
  // The placeholder is looked for in the translated text; a translation without it is shown
  // without the path.
  std::string message = getLocalizedString(english);
  if (const std::size_t at = message.find("%@"); at != std::string::npos) message.replace(at, 2, path);
  return message;
}

/// Makes an album folder (with the folders above it); false, with the message, when
/// it cannot be made.
bool makeAlbumFolder(const std::string& path, FSRef* made, std::string* message) {
  std::error_code ec;
  // An existing folder is no error here, so an export can go into an album folder that is already
  // there.
  std::filesystem::create_directories(path, ec);
  bool isFolder = false;
  if (!ec && FSRefFromPOSIXPath(path, made, &isFolder) == noErr && isFolder) return true;
  *message = messageWithPath("The folder \u201C%@\u201D could not be created.", path);
  return false;
}

/// What a copy into the album did.
enum class AlbumCopy { copied, skipped, failed };

/// Copies a file into the album folder under its name, or under the free name the user
/// gave when the folder holds one; the message when the copy fails.
AlbumCopy copyIntoAlbum(ODBContextManager* context, const std::string& path, FSRef folder, std::string* name,
                        UInt8* cancel, std::string* message, OutputNames* names) {
  // No name means that this file is skipped. If the whole run was stopped, the cancel flag is
  // raised too, which ends the caller's loop. A claimed name goes back through *name, because the
  // texts must list what lies in the album and not what the source was called.
  const std::optional<std::string> claimed = names->claim(POSIXPathOfFSRef(&folder), *name);
  if (!claimed) {
    if (names->stopped() && cancel) *cancel = 1;
    return AlbumCopy::skipped;
  }
  *name = *claimed;
  FSRef file{};
  FileCopyRequest request;
  if (FSRefFromPOSIXPath(path, &file) == noErr && makeFileCopyRequest(context, file, folder, *name, &request)) {
    request.cancel = cancel;
    if (copyFileWithMetadata(context, request)) return AlbumCopy::copied;
  }
  *message = messageWithPath("\u201C%@\u201D could not be copied into the album.", path);
  return AlbumCopy::failed;
}

/// Whether the text file at path reads as one an album export wrote: lines ended by CR LF,
/// each of a ".properties" file a "key=value", each of the list a Latin-1 name, one at
/// least of an item still in the album's folder. A user's own file of the name is none.
bool isAlbumsOwnText(const std::string& path, const std::string& folder, bool isList) {
  constexpr std::size_t kLargestText = 16u << 20;
  std::string text;
  {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the opening of a FIFO from waiting
    // for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[8192];
    // Reading stops once the text has passed the limit, by at most one buffer, and the size check
    // below then refuses it.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kLargestText;)
      text.append(buffer, std::size_t(got));
    ::close(fd);
  }
  if (text.empty()) return true;  // nothing there to lose
  // Since the text must end in CR LF, the search for a line's end in the loop below finds one each
  // time.
  if (text.size() > kLargestText || !text.ends_with("\r\n")) return false;
  bool listsAnItemThere = false;  // an earlier list names at least one item still there
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    // An album's text has no empty lines and no lone CR or LF: albumListLine refuses such names
    // and propertiesText escapes these characters.
    if (line.empty() || line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) return false;
    if (!isList) {
      // The key is a picture's name or "folderIcon", so a line with nothing before the "=" was not
      // written here.
      if (line.find('=') == std::string::npos || line.front() == '=') return false;
      continue;
    }
    std::string name;
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        name += c;
      } else {
        // Latin-1 back to UTF-8 for the look into the folder: E9 becomes C3 A9, undoing what
        // albumListLine did.
        name += char(0xC0 | (byte >> 6));
        name += char(0x80 | (byte & 0x3F));
      }
    }
    // The list holds bare names; a slash would lead the check below out of the album's folder.
    if (name.find('/') != std::string::npos) return false;
    // One listed item still present is enough, so an album from which other pictures were deleted
    // is still recognised.
    listsAnItemThere = listsAnItemThere || outputPathIsTaken(folder + "/" + name);
  }
  // A list with no listed item left in the folder is taken for someone else's; a ".properties"
  // file passes by its form.
  return !isList || listsAnItemThere;
}

/// The album's three text files. The album's own files of those names (as far as their
/// contents tell) are replaced; anything else there (a user's file, a file with another
/// hard link, a link to a photo, a folder or a FIFO) is never written over or through:
/// the text goes beside it under a free name, said in *notice.
bool writeAlbumTexts(FSRef folder, const WebAlbumTexts& texts, std::string* notice) {
  const std::string folderPath = POSIXPathOfFSRef(&folder);
  MadeOutputNames names;
  bool written = true;
  for (const auto& [name, text] : {std::pair<std::string, const std::string*>{"albumfiles.txt", &texts.albumFiles},
                                   {"comments.properties", &texts.comments},
                                   {"meta.properties", &texts.meta}}) {
    const bool isList = name == "albumfiles.txt";
    // The test is handed to place(), so the decision about an item already holding the name rests
    // on its contents.
    const std::string placed = names.place(folderPath, name, [&](const std::string& path) {
      return isAlbumsOwnText(path, folderPath, isList);
    });
    if (placed != name && notice)
      *notice += std::string(notice->empty() ? "" : " ") + "The album's " + name + " was written as " + placed +
                 ": the item of that name in " + folderPath + " is no file of the album and was left as it was.";
    // The write stands before the &&, so after one text fails the others are still written.
    written = writeTextFile(&folder, placed, *text) && written;
  }
  return written;
}

/// The album of the folder tree, every copy's name checked by the run's names.
std::string exportFolderTreeAsWebAlbum(ODBContextManager* context, FSRef sourceFolder, FSRef destinationFolder,
                                       std::vector<std::string>* unlisted, OutputNames* names,
                                       std::string* beside = nullptr);

std::string albumWriteFailure(const std::string& folder) {
  return messageWithPath("The album files could not be written into \u201C%@\u201D.", folder);
}

}  // namespace

// Four digits at least: 7 gives "PICT0007.JPG" with the prefix "PICT", and 10000 simply grows to
// five.
std::string numberedDeviceFileName(const char* prefix, std::size_t number) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04zu", number);
  return std::string(prefix) + digits + ".JPG";
}

// Returns the new folder's path, or an empty path with the message to show.
DCFExportFolder makeDCFExportFolder(const std::string& chosenFolder) {
  namespace fs = std::filesystem;
  const auto told = [](const char* english, const std::string& path, const std::error_code& ec) {
    std::string message = messageWithPath(english, path);
    if (ec) message += " (" + ec.message() + ")";
    return DCFExportFolder{{}, message};
  };
  std::error_code ec;
  const fs::path dcim = fs::path(chosenFolder) / getLocalizedString("DCIM");
  // Made without the folders above it: the chosen folder must exist.
  if (!fs::create_directory(dcim, ec) && !fs::is_directory(dcim)) {
    // The name can be held by something that is no folder without an error being set, so the
    // message is given a reason.
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return told("The folder \u201C%@\u201D could not be created.", dcim.string(), ec);
  }
  const std::string photo = getLocalizedString("PHOTO");
  for (int number = kFirstDCFFolderNumber; number <= kLastDCFFolderNumber; ++number) {
    const fs::path numbered = dcim / (std::to_string(number) + photo);
    // create_directory returns true just when it made the folder itself, so the export gets a new
    // one: with 100 and 101 taken, 102 is used. Making it is also the test, which leaves no gap
    // between looking and creating.
    if (fs::create_directory(numbered, ec)) return {numbered.string(), {}};
    // Taken (a folder or a file of that name): the next number; anything else ends here.
    if (ec && !fs::exists(numbered)) return told("The folder \u201C%@\u201D could not be created.", numbered.string(), ec);
  }
  // The empty error code leaves out the reason in brackets, as no system call failed here.
  return told("No free DCF folder number is left in %@.", dcim.string(), {});
}

std::string exportFilesAsDCFPictures(ODBContextManager* context, const std::vector<std::string>& selected,
                                     const std::string& destinationFolder, ProgressCallback callback,
                                     void* callbackContext) {
  bool ok = false;
  const FSRef folder = folderRef(destinationFolder, &ok);
  // An unusable destination returns the same empty text as a run that left nothing out.
  if (!ok) return {};
  LeftOutFiles leftOut;
  const std::vector<std::string> paths = distinctSelectionFiles(selected, &leftOut);
  ProgressReporter* reporter = callback ? createProgressReporter(callback, callbackContext) : nullptr;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The number is the file's place in the selection, so a file that cannot be opened leaves a
    // gap: with the second of three left out, PICT0001 and PICT0003 are written.
    const std::string name = numberedDeviceFileName("PICT", i + 1);
    if (std::shared_ptr<ODDocumentData> document = openSelectionPicture(context, paths[i], &leftOut)) {
      ODDocumentData* d = document.get();
      if (d->bildPtr()->BitsProPixel != 32) changeCurrentImageDepth(context, d, 32, false, false, false);
      removeDocAlphaMask(d);
      T_BildRecS* r = d->bildPtr();
      r->FarbModus = 4;
      const SInt64 w = r->Breite, h = r->Hoehe;
      if (w < kDCFMinWidth || h < kDCFMinHeight) {
        // A 100x100 picture gets 60 columns and 20 rows. Each amount is halved and the rest goes
        // to the other side, so an odd 5 rows become 2 and 3 and the sum stays exact.
        const SInt32 addW = SInt32(std::max<SInt64>(kDCFMinWidth - w, 0)),
                     addH = SInt32(std::max<SInt64>(kDCFMinHeight - h, 0));
        changeCanvasMargins(context, d, addH / 2, addH - addH / 2, addW / 2, addW - addW / 2, false, true, false,
                            kDeviceExportReportMode, false);
        // Read again after the canvas change, so that the EXIF below gets the padded size.
        r = d->bildPtr();
      }
      // A picture's own EXIF is kept. The second check is needed because the creation may leave
      // the pointer null.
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
      // The defaults come first; filled in later, they would overwrite the choices below.
      initSavePrefsRecord(&settings);
      settings.JPEGQualitaet = 75;
      settings.JPEGEmbed_EXIF = 1;
      settings.JPEG_Embed_EXIF_Preview = 1;
      settings.JPEGEmbed_XMP = 0;
      settings.ResourceAnfuegen = 0;
      saveDocumentIntoFolder(context, d, name, folder, &settings);
    }
    // Files left out count as progress too: three files report 33, 66 and 100. A cancel ends the
    // loop and keeps what is already written.
    if (reportProgressAndCheckCancel(reporter, SInt32((i + 1) * 100 / paths.size())) == 1) break;
  }
  if (reporter) finishProgressReporter(&reporter);
  return leftOut.notice();
}

// A name that the Latin-1 list cannot hold is collected for the caller to report; its copy stays
// in the album.
void WebAlbumTexts::addListed(const std::string& name) {
  if (const auto line = albumListLine(name))
    albumFiles += *line + "\r\n";
  else
    unlisted.push_back(name);
}

void WebAlbumTexts::addPicture(const std::string& name) {
  // meta is empty just until the first picture, which thus becomes the folder's icon.
  if (meta.empty()) meta = "folderIcon=" + propertiesText(name) + "\r\n";
  addListed(name);
  // The comment is the name without its last extension: "a.b.jpg" gets "a.b". A name whose only
  // dot is the first character stays whole.
  const std::size_t dot = name.rfind('.');
  comments += propertiesText(name) + "=" +
              propertiesText(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + "\r\n";
}

std::string exportFolderAsWebAlbum(ODBContextManager* context, FSRef sourceFolder, FSRef destinationFolder,
                                   std::vector<std::string>* unlisted) {
  // Made here and passed down through all sub-folders, so the whole tree shares one record of
  // names.
  OutputNames names;
  return exportFolderTreeAsWebAlbum(context, sourceFolder, destinationFolder, unlisted, &names);
}

namespace {

std::string exportFolderTreeAsWebAlbum(ODBContextManager* context, FSRef sourceFolder, FSRef destinationFolder,
                                       std::vector<std::string>* unlisted, OutputNames* names, std::string* beside) {
  namespace fs = std::filesystem;
  const std::string source = POSIXPathOfFSRef(&sourceFolder), destination = POSIXPathOfFSRef(&destinationFolder);
  std::error_code ec;
  if (!fs::is_directory(source, ec) || !fs::is_directory(destination, ec)) return {};
  std::vector<fs::directory_entry> items;
  // Collected before anything is written, so items made by this run are not met while the folder
  // is being read.
  for (const auto& entry : fs::directory_iterator(source, ec)) items.push_back(entry);
  // Directory order is unspecified, and the order here decides both the list and which picture
  // becomes the icon.
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  WebAlbumTexts texts;
  std::string message;
  UInt8 cancel = 0;
  for (const auto& entry : items) {
    const std::string name = entry.path().filename().string();
    // Checked first because the two tests below follow links: a link to a folder above would
    // otherwise send the recursion round in circles.
    if (entry.is_symlink(ec)) continue;
    if (entry.is_directory(ec)) {
      if (name.empty() || name[0] == '.') continue;
      FSRef sub{}, madeRef{};
      if (!makeAlbumFolder((fs::path(destination) / name).string(), &madeRef, &message) ||
          FSRefFromPOSIXPath(entry.path().string(), &sub) != noErr)
        break;
      // The sub-folder becomes an album with texts of its own. A message from it ends this loop as
      // well and so travels up to the first caller.
      message = exportFolderTreeAsWebAlbum(context, sub, madeRef, unlisted, names, beside);
      if (!message.empty()) break;
      continue;
    }
    // Empty files, names starting with a dot and ignored extensions stay out of the album.
    if (!entry.is_regular_file(ec) || entry.file_size(ec) == 0 || name[0] == '.' || isIgnoredExtension(name)) continue;
    // Starts as the source's name and comes back as the name the copy was given, which is the one
    // to list.
    std::string written = name;
    const AlbumCopy copy = copyIntoAlbum(context, entry.path().string(), destinationFolder, &written, &cancel, &message, names);
    if (copy == AlbumCopy::failed) break;
    if (copy == AlbumCopy::copied) texts.addPicture(written);
    // Tested after the listing, so a file copied just before the stop still gets its entry.
    if (cancel) break;
  }
  // The texts are written even after a failure, so they describe the copies that were made; an
  // earlier message is kept over this one.
  if (!writeAlbumTexts(destinationFolder, texts, beside) && message.empty()) message = albumWriteFailure(destination);
  if (unlisted) unlisted->insert(unlisted->end(), texts.unlisted.begin(), texts.unlisted.end());
  return message;
}

}  // namespace

AlbumExportResult exportSelectionAsAlbum(ODBContextManager* context, const std::vector<AlbumSelectionItem>& items,
                                         const std::string& albumFolder) {
  namespace fs = std::filesystem;
  AlbumExportResult result;
  bool ok = false;
  const FSRef album = folderRef(albumFolder, &ok);
  if (!ok) {
    result.message = albumWriteFailure(albumFolder);
    return result;
  }
  WebAlbumTexts texts;
  LeftOutFiles leftOut;
  OutputNames names;
  std::vector<std::string> inside;  // names the sub-albums' lists could not hold
  std::string beside;               // the album texts written beside what held their names
  UInt8 cancel = 0;
  SelectionFiles taken;
  for (const AlbumSelectionItem& item : items) {
    const std::string name = fs::path(item.path).filename().string();
    // A path that ends in a slash has no file name and is passed over.
    if (name.empty()) continue;
    if (item.isFolder) {
      FSRef source{}, made{};
      if (!makeAlbumFolder((fs::path(albumFolder) / name).string(), &made, &result.message)) break;
      if (FSRefFromPOSIXPath(item.path, &source) == noErr)
        result.message = exportFolderTreeAsWebAlbum(context, source, made, &inside, &names, &beside);
      // Listed before the message is tested, so a folder exported in part still appears in the
      // album's list.
      texts.addListed(name);
      if (!result.message.empty()) break;
    } else if (item.isFile) {
      // The album takes the file's bytes: a cut or damaged picture, or none, stays out.
      if (!taken.takeOnce(item.path, &leftOut) || !selectionPictureIsWhole(context, item.path, &leftOut)) continue;
      std::string written = name;
      const AlbumCopy copy = copyIntoAlbum(context, item.path, album, &written, &cancel, &result.message, &names);
      if (copy == AlbumCopy::failed) break;
      if (copy == AlbumCopy::copied) texts.addPicture(written);
      if (cancel) break;
    } else {
      // An item that is neither folder nor file has nothing to copy and is entered in the list by
      // name.
      texts.addListed(name);
    }
  }
  if (!writeAlbumTexts(album, texts, &beside) && result.message.empty())
    result.message = albumWriteFailure(albumFolder);
  result.skipped = leftOut.notice();
  // The notices are joined by single spaces, with none in front when the first part is empty.
  if (!beside.empty()) result.skipped += (result.skipped.empty() ? "" : " ") + beside;
  if (const std::string taken = names.notice(); !taken.empty())
    result.skipped += (result.skipped.empty() ? "" : " ") + taken;
  result.unlisted = texts.unlisted;
  // The names from this album come first, then those from the albums inside it.
  result.unlisted.insert(result.unlisted.end(), inside.begin(), inside.end());
  return result;
}

// The largest centred part of the picture that has the frame's proportions; an empty rectangle
// when any side is not positive.
PixelRect pictureFrameCropSource(SInt64 width, SInt64 height, SInt64 frameWidth, SInt64 frameHeight) {
  if (width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0) return {};
  const double a = double(frameWidth) / double(frameHeight);
  // The picture is wider than the frame, so the sides are cut: 3000x2000 for 800x600 keeps 2667
  // columns from x = 166.
  if (a < double(width) / double(height)) {
    const SInt64 w = std::clamp<SInt64>(std::llround(a * double(height)), 1, width);
    return PixelRect{SInt64(double(width - w) * 0.5), 0, w, height};
  }
  // The picture is as tall as the frame or taller in proportion, so rows are cut: 2000x3000 for
  // 800x600 keeps 1500 rows from y = 750.
  const SInt64 h = std::clamp<SInt64>(std::llround(double(width) / a), 1, height);
  return PixelRect{0, SInt64(double(height - h) * 0.5), width, h};
}

// Builds the framed picture without touching the document; null when there is none to make. The
// caller releases the returned image.
CGImageRef createPictureFrameImage(ODDocumentData* document, SInt64 width, SInt64 height, bool crop) {
  if (!document) return nullptr;
  CGContextRef frame = framePicture(getCurrentImageContext(document), width, height, crop);
  if (!frame) return nullptr;
  CGImageRef image = CGBitmapContextCreateImage(frame);
  CGContextRelease(frame);
  return image;
}

std::string preparePictureFrameDevice(ODBContextManager* context, const std::vector<std::string>& selected,
                                      const std::string& destinationFolder, ProgressCallback callback,
                                      void* callbackContext) {
  bool ok = false;
  const FSRef folder = folderRef(destinationFolder, &ok);
  if (!ok) return {};
  LeftOutFiles leftOut;
  const std::vector<std::string> paths = distinctSelectionFiles(selected, &leftOut);
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // Without a context the frame is 800x600; stored sizes are held between 1 and 20000, so a zero
  // or negative setting still gives a frame.
  const SInt64 frameWidth = std::clamp<SInt64>(p ? p->pictureFrameWidth : 800, 1, 20000);
  const SInt64 frameHeight = std::clamp<SInt64>(p ? p->pictureFrameHeight : 600, 1, 20000);
  // Cropping is the default, and the setting 1 switches to fitting the whole picture.
  const bool crop = !(p && p->pictureFrameCropping == 1);
  ProgressReporter* reporter = callback ? createProgressReporter(callback, callbackContext) : nullptr;
  std::size_t saved = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (std::shared_ptr<ODDocumentData> document = openSelectionPicture(context, paths[i], &leftOut)) {
      ODDocumentData* d = document.get();
      CGContextRef frame = framePicture(getCurrentImageContext(d), frameWidth, frameHeight, crop);
      if (frame) {
        setCurrentImageContext(d, frame);
        CGContextRelease(frame);
        // The record must state the frame's size now that the picture has been replaced; when this
        // call returns no record, the document's own is used.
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
        // The counter goes on past the names an earlier run (or anything else) holds.
        ++saved;
        // The counter is passed by address and moves to the number found: with PICS0001 to
        // PICS0003 present, the first picture becomes PICS0004 and the next search starts at 5.
        // Files that could not be opened use up no number.
        const std::string name = nextFreeNumberedName(
            destinationFolder, &saved, [](std::size_t n) { return numberedDeviceFileName("PICS", n); });
        writeJPEGImage(context, d, getCurrentImageContext(d), frameWidth, frameHeight, name, folder, false, false,
                       kDeviceExportReportMode, nullptr, name, &settings, nullptr,
                       context ? context->stdUserDefaults() : nullptr, false);
      }
    }
    if (reportProgressAndCheckCancel(reporter, SInt32((i + 1) * 100 / paths.size())) == 1) break;
  }
  if (reporter) finishProgressReporter(&reporter);
  return leftOut.notice();
}

}  // namespace od
