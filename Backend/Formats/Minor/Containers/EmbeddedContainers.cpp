/*
 * Finds pictures buried in other files and passes one to the reader of its own format. Cabinets go
 * by their first four bytes through their members; other files must have a listed extension and
 * are then scanned for signatures. The list of hits doubles as the page list: the page chooser
 * picks an index, and the data from that offset to the end goes to the reader for its kind. MPO
 * and NPO files instead become films, the first picture as frame 0 and the others appended. The
 * container's format name and page numbers are written last, over what the inner reader left.
 */
#include "Backend/Formats/Minor/Containers/EmbeddedContainers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "Backend/Formats/Further/CabinetMembers.h"
#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Minor/Containers/MPOIndex.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/PDF/PDFReader.h"
#include "Backend/Formats/Raster/GIFReader.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

namespace {

// The first bytes a signature can start with: the scan tests the rest only there.
constexpr std::array<bool, 256> kSignatureStarts = [] {
  // One entry per byte value, so any data byte is a valid index. A new signature needs its first
  // byte here as well as a case in signatureAt; without the entry the scan never tests it.
  std::array<bool, 256> t{};
  for (UInt8 c : {UInt8(0x89), UInt8(0xFF), UInt8('G'), UInt8('%'), UInt8('M')}) t[c] = true;
  return t;
}();

// The caller must guarantee four readable bytes at p. Only the PNG test needs more, eight, and so
// is the only one to look at left.
EmbeddedPicture signatureAt(const UInt8* p, SInt64 left) {
  switch (p[0]) {
    case 0x89: return left >= 8 && std::memcmp(p, "\x89PNG\r\n\x1A\n", 8) == 0 ? EmbeddedPicture::PNG : EmbeddedPicture::None;
    case 0xFF: return p[1] == 0xD8 && p[2] == 0xFF ? EmbeddedPicture::JPEG : EmbeddedPicture::None;
    case 'G': return std::memcmp(p, "GIF8", 4) == 0 ? EmbeddedPicture::GIF : EmbeddedPicture::None;
    case '%': return std::memcmp(p, "%PDF", 4) == 0 ? EmbeddedPicture::PDF : EmbeddedPicture::None;
    // The pattern contains a zero byte, which memcmp compares like any other; a string comparison
    // would stop there and accept any data starting "MM".
    case 'M': return std::memcmp(p, "MM\0*", 4) == 0 ? EmbeddedPicture::TIFF : EmbeddedPicture::None;
    default: return EmbeddedPicture::None;
  }
}

// For readers that take a 32-bit length: longer data is cut to 2,147,483,647 bytes. A plain cast
// would turn 3,000,000,000 into a negative length.
SInt32 clampedLength(SInt64 length) { return SInt32(std::min<SInt64>(length, 0x7FFFFFFF)); }

/// Reads the JPEG at the start of bytes into the document.
bool readEmbeddedJPEG(const CodecReadArgs& args, ODDocumentData* document, const UInt8* bytes, SInt64 length) {
  return readJPEGImage(args.context, document, bytes, clampedLength(length), nullptr, FOUR_CHAR_CODE("JPEG"), 0, true,
                       0, SInt16(args.alertKind), 0, false, 0, 0);
}

struct ContainerName {
  std::string_view extension;
  std::string_view name;
};
// The format names of the one-picture containers; every other listed extension is
// named after PowerPoint.
constexpr ContainerName kContainerNames[] = {
    {"MP3", "mp3 Cover"}, {"LFP", "Lytra - LFP"},       {"SHS", "Scrapbook"}, {"NCD", "NCD"},
    {"CWK", "AppleWorks"}, {"PLD", "Photoline Preview"}, {"ITC", "ITC"},       {"DAT", "Winmail.dat"},
};
constexpr std::string_view kScannedExtensions[] = {"PPT", "PPS", "DAT", "ITC", "NCD",        "OPD",       "SHS",
                                                   "DOC", "PNC", "CWK", "WEBARCHIVE", "THEMEPACK", "PHP",
                                                   "PPG", "MP3", "LFP", "PLD"};

// Expects an extension that passed the list above, since anything unknown also gets the PowerPoint
// name: "DOC" and "WEBARCHIVE" both end there.
std::string_view containerName(std::string_view extension) {
  for (const ContainerName& c : kContainerNames)
    if (c.extension == extension) return c.name;
  return "PPT (PowerPoint)";
}

// Works from the file's path, not from the bytes in memory, so arguments without a file are
// declined. Each picture member counts as a page.
bool readCabinetMember(const CodecReadArgs& args) {
  if (!args.file) return false;
  const std::string path = POSIXPathOfFSRef(args.file);
  SInt32 members = 0;
  countCabinetImageMembers(path, &members);
  if (members < 1) return false;
  // The clamp keeps the chosen index within the members: with 3 members, 7 becomes 2 and -1
  // becomes 0.
  const SInt32 chosen = std::clamp<SInt32>(nextSubImageIndex(members, args.alertKind, args.subImageState), 0,
                                           members - 1);
  SInt64 length = 0;
  void* data = extractCabinetImageMember(path, chosen, &length);
  if (!data) return false;
  const bool read = length > 0 && readEmbeddedPicture(args, static_cast<const UInt8*>(data), length);
  // The extracted block belongs to this function and is released before the result is looked at,
  // so both outcomes free it.
  freeSizedBlock(&data);
  if (!read) return false;
  T_BildRecS* rec = args.document->bildPtr();
  // Written after the read, so these replace any page numbers the member's own reader set. The
  // current page counts from 0.
  rec->Seiten = members;
  rec->AktSeite = chosen;
  setFileURLFromFSRef(args.document, args.file);
  return true;
}

/// Each picture of a film as large as the first: at most as many as the film table
/// and the readers' memory hold.
SInt64 filmFramesAllowed(const T_BildRecS* rec, SInt64 wanted) {
  // Four bytes a pixel, widened to 64 bits before multiplying. The minimum of 1 prevents a
  // division by zero for an empty picture. With a ceiling of 1,000,000,000 bytes, 4000 × 3000
  // pixels take 48,000,000 bytes each and allow 20 frames.
  const SInt64 pictureBytes = std::max<SInt64>(SInt64(rec->Breite) * rec->Hoehe * 4, 1);
  return std::min({wanted, SInt64(kMaxFilmFrames), std::max<SInt64>(readerMemoryCeiling() / pictureBytes, 1)});
}

/// Turns the document's picture into frame 0 of a film and appends each further JPEG
/// (data from each offset to the end) that decodes as a frame of its own.
bool makeEmbeddedFilm(const CodecReadArgs& args, const std::vector<SInt64>& starts, const UInt8* bytes, SInt64 length,
                      SInt32 delay, bool loop, bool stereo) {
  // The document must already hold the picture at starts[0]; that entry is not read again here.
  T_BildRecS* rec = args.document->bildPtr();
  if (!makeGIFAnimationFromDocument(args.context, args.document)) return false;
  const SInt64 frames = filmFramesAllowed(rec, SInt64(starts.size()));
  // Starts at 1 because frame 0 is already there. The limit counts frames really appended, so a
  // picture that fails to decode uses up none of it.
  for (SInt64 k = 1; k < SInt64(starts.size()) && rec->FilmBilderAnz < frames; ++k) {
    const SInt64 at = starts[std::size_t(k)];
    if (at <= 0 || at >= length) continue;
    // Each picture is decoded into a document of its own, so a failed decode leaves the film as it
    // was.
    auto side = ODDocumentData::create(args.context);
    if (readEmbeddedJPEG(args, side.get(), bytes + at, length - at))
      appendFilmFrameFromDocument(args.document, side.get(), false);
  }
  rec = args.document->bildPtr();
  rec->FilmPtr->Tempo = 60;
  // Runs after the last append, so frame 0 and the appended frames get the same delay and flags.
  for (SInt64 k = 0; k < rec->FilmBilderAnz; ++k) {
    T_FrameRecS& f = rec->FilmPtr->BildArr[k];
    f.Gueltig = 1;
    f.DelayZeit = delay;
    f.UserInput = 0;
    f.FrameTransparentAktiv = 0;
    f.FrameCustomColorTable = 0;
  }
  rec->FilmLoop = loop ? 1 : 0;
  // Stereo needs exactly two frames in the finished film: with three pictures, or with a second
  // that did not decode, the flag stays 0.
  rec->_is3D = stereo && rec->FilmBilderAnz == 2 ? 1 : 0;
  rec->FilmAktBild = 0;
  return true;
}

// Needs at least one hit. Hits of other kinds are passed on too, and drop out of the film when
// they do not decode as JPEG.
bool readNPO(const CodecReadArgs& args, const std::vector<EmbeddedHit>& hits) {
  const SInt64 first = hits[0].offset;
  if (!readEmbeddedJPEG(args, args.document, args.bytes + first, args.length - first)) return false;
  std::vector<SInt64> starts;
  for (const EmbeddedHit& h : hits) starts.push_back(h.offset);
  // Without memory for the film the first picture stays.
  makeEmbeddedFilm(args, starts, args.bytes, args.length, 50, false, false);
  codecSetFormat(args.document, "NPO", FOUR_CHAR_CODE(".NPO"));
  return true;
}

bool readMPO(const CodecReadArgs& args, const std::vector<EmbeddedHit>& hits) {
  // The MP index counts its offsets from the start of the MPO stream.
  const UInt8* stream = args.bytes + hits[0].offset;
  // Offsets and length both shift to the stream's start: with 100 bytes in front, index offset
  // 5000 is byte 5100 of the file.
  const SInt64 length = args.length - hits[0].offset;
  std::array<UInt32, kEmbeddedMaxHits> offsets{};
  // Goes in as the capacity of the array and comes back as the number of offsets found.
  SInt32 count = SInt32(offsets.size());
  findMPOImageOffsets(stream, std::uint64_t(length), offsets.data(), &count);
  // The array starts zeroed, so a second offset of 0 means none was found. The test comes before
  // any decoding, so declining here leaves the document untouched.
  if (count < 2 || offsets[1] == 0 || SInt64(offsets[1]) >= length) return false;
  if (!readEmbeddedJPEG(args, args.document, stream, length)) return false;
  std::vector<SInt64> starts(offsets.begin(), offsets.begin() + count);
  makeEmbeddedFilm(args, starts, stream, length, 500, true, true);
  // The four-character code depends on the finished film: any frame count but two, including no
  // film at all, gets the dotted code.
  codecSetFormat(args.document, "MPO",
                 args.document->bildPtr()->FilmBilderAnz == 2 ? FOUR_CHAR_CODE(".MPO") : FOUR_CHAR_CODE("...."));
  return true;
}

}  // namespace

bool findEmbeddedImageSignature(const UInt8* bytes, SInt64 length, SInt64* position, SInt64 lastStart,
                                EmbeddedPicture* kind) {
  if (!bytes || !position || *position < 0) return false;
  // An exclusive end that leaves four bytes at each tested position, as signatureAt requires. Data
  // of 10 bytes is tested at 0 to 6; data of 3 bytes gives an end of 0 and no test.
  const SInt64 end = std::min(lastStart, length - 3);
  for (SInt64 p = *position; p < end; ++p) {
    if (!kSignatureStarts[bytes[p]]) continue;
    const EmbeddedPicture found = signatureAt(bytes + p, length - p);
    if (found == EmbeddedPicture::None) continue;
    *position = p;
    if (kind) *kind = found;
    return true;
  }
  // A miss leaves *position and *kind as the caller set them.
  return false;
}

std::vector<EmbeddedHit> scanEmbeddedImages(const UInt8* bytes, SInt64 length) {
  std::vector<EmbeddedHit> hits;
  SInt64 at = 0;
  EmbeddedPicture kind = EmbeddedPicture::None;
  while (hits.size() < kEmbeddedMaxHits && at < length && findEmbeddedImageSignature(bytes, length, &at, length, &kind)) {
    hits.push_back({at, kind});
    // Counted from the start of the hit: after one at 2 the search resumes at 202, so a signature
    // at 60 is passed over. The sum may exceed length, which the loop condition catches.
    at += kEmbeddedHitSpacing;
  }
  return hits;
}

bool writeTempDataFile(ODTemporaryFile* holder, FSRef* fileOut, const std::string& suffix, SInt64 length,
                       const UInt8* bytes) {
  if (!holder || !fileOut || length < 0 || (!bytes && length > 0)) return false;
  const std::optional<std::string> path = makeUniqueAppTempURL(false, "embedded-", suffix);
  if (!path) return false;
  // Set before the file is opened, so that whatever a later failure leaves behind is removed with
  // the holder.
  holder->path = *path;
  // There is no O_CREAT: the file has to exist once makeUniqueAppTempURL returns. O_NOFOLLOW
  // refuses a path whose last part is a symbolic link.
  const int fd = ::open(path->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  SInt64 written = 0;
  while (written < length) {
    // write may take fewer bytes than asked, so the loop goes on from the count really written, at
    // most 1 GiB per call.
    const ssize_t n = ::write(fd, bytes + written, std::size_t(std::min<SInt64>(length - written, 1 << 30)));
    if (n <= 0) break;
    written += n;
  }
  // Closing happens even after a failed write, and its result counts, because some write errors
  // are reported only then.
  const bool closed = ::close(fd) == 0;
  if (written != length || !closed) return false;
  return FSPathMakeRef(reinterpret_cast<const UInt8*>(path->c_str()), fileOut, nullptr) == noErr;
}

void setFileURLFromFSRef(ODDocumentData* document, const FSRef* file) {
  if (document && file) document->setFileURL(POSIXPathOfFSRef(file));
}

// A PDF signature gives false here, as it needs readEmbeddedPDF. A cabinet member that is a PDF is
// therefore declined.
bool readEmbeddedPicture(const CodecReadArgs& args, const UInt8* bytes, SInt64 length) {
  if (!args.document || !bytes || length < 4) return false;
  // The trial order of the readers; each is handed only data of its own signature, so
  // that none searches further into the container for a picture of its kind.
  const EmbeddedPicture kind = signatureAt(bytes, length);
  if (kind == EmbeddedPicture::GIF)
    return readGIFImage(args.document, bytes, length, args.fileName, nullptr, args.firstOnly);
  if (kind == EmbeddedPicture::PNG)
    return readPNGImage(args.context, args.document, bytes, clampedLength(length), args.fileName, args.alertKind,
                        args.progress, nullptr);
  if (kind == EmbeddedPicture::JPEG) return readEmbeddedJPEG(args, args.document, bytes, length);
  if (kind == EmbeddedPicture::TIFF) {
    // The TIFF decoders may rewrite their data: a copy of it.
    std::vector<UInt8> copy(bytes, bytes + length);
    return readTIFFImage(args.context, args.document, copy.data(), length, nullptr, args.fileName,
                         SInt16(args.alertKind), args.progress, false, 0, 0, nullptr, nullptr);
  }
  return false;
}

bool readEmbeddedPDF(const CodecReadArgs& args, const UInt8* bytes, SInt64 length) {
  if (!args.document || !bytes || length < 4 || std::memcmp(bytes, "%PDF", 4) != 0) return false;
  // The holder lives until the function returns, so the file exists for as long as the PDF reader
  // may use it.
  ODTemporaryFile copy;
  FSRef file{};
  if (!writeTempDataFile(&copy, &file, ".PDF", length, bytes)) return false;
  UInt8 cancelled = 0;
  const bool read = readPDFImage(args.context, args.document, bytes, length, SInt16(args.alertKind), args.progress, 0,
                                 file, args.subImageState, &cancelled, 0);
  // Only a set flag is passed on; a value already in the caller's flag is not cleared.
  if (cancelled && args.cancelOut) *args.cancelOut = 1;
  return read;
}

bool readEmbeddedImageContainer(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 4) return false;
  // Tested before the extension, so a cabinet is recognised under any file name.
  if (std::memcmp(args.bytes, "MSCF", 4) == 0) return readCabinetMember(args);
  const std::string ext = minorExtension(args);
  const bool mpo = ext == "MPO", npo = ext == "NPO";
  if (!mpo && !npo && std::find(std::begin(kScannedExtensions), std::end(kScannedExtensions), ext) ==
                          std::end(kScannedExtensions))
    return false;
  // A plain MPO file is a JPEG whose first picture the JPEG road reads; the scan takes
  // MPO streams that sit behind other data.
  if (mpo && signatureAt(args.bytes, args.length) == EmbeddedPicture::JPEG) return false;
  const std::vector<EmbeddedHit> hits = scanEmbeddedImages(args.bytes, args.length);
  if (hits.empty()) return false;
  if (npo) return readNPO(args, hits);
  if (mpo) return readMPO(args, hits);

  // With a PDF as first hit, later hits are ignored and the page chooser is left to the PDF
  // reader, whose page numbers are therefore not overwritten below.
  const bool pdfFirst = hits[0].kind == EmbeddedPicture::PDF;
  SInt32 chosen = 0;
  bool read = false;
  if (pdfFirst) {
    read = readEmbeddedPDF(args, args.bytes + hits[0].offset, args.length - hits[0].offset);
  } else {
    const SInt32 count = SInt32(hits.size());
    chosen = std::clamp<SInt32>(nextSubImageIndex(count, args.alertKind, args.subImageState), 0, count - 1);
    const EmbeddedHit& hit = hits[std::size_t(chosen)];
    const UInt8* from = args.bytes + hit.offset;
    // A signature does not tell how long its picture is, so the reader gets everything up to the
    // container's end.
    const SInt64 rest = args.length - hit.offset;
    read = hit.kind == EmbeddedPicture::PDF ? readEmbeddedPDF(args, from, rest) : readEmbeddedPicture(args, from, rest);
  }
  // There is no second try with another hit: if the chosen picture fails, the whole read fails.
  if (!read) return false;
  codecSetFormat(args.document, containerName(ext), FOUR_CHAR_CODE("****"));
  // ITC files get the format name only; their file reference and page numbers stay as the inner
  // reader left them.
  if (ext != "ITC") {
    setFileURLFromFSRef(args.document, args.file);
    if (!pdfFirst) {
      T_BildRecS* rec = args.document->bildPtr();
      rec->Seiten = SInt32(hits.size());
      rec->AktSeite = chosen;
    }
  }
  return true;
}

}  // namespace od
