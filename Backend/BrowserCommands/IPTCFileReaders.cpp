/*
 * Answers questions about one file's metadata by reading it into a short-lived holder and copying
 * out what the caller asked for. Most functions build a FileMetadataRead, whose constructor does
 * the reading and whose destructor frees the results. What they answer is copied into strings,
 * numbers or vectors before that happens. The rating by path is the exception: it reads just the
 * IPTC record and frees it by hand.
 */
#include "Backend/BrowserCommands/IPTCFileReaders.h"

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Formats/Metadata/EXIFXMPMapping.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// What one read of a file's metadata holds, freed when it goes.
struct FileMetadataRead {
  // The members start as null because a null file skips the read, and the destructor and the
  // callers' checks must then find defined values.
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  void* comment = nullptr;
  OSType container = 0;

  FileMetadataRead(ODBContextManager* context, const FSRef* file, bool withComment) {
    if (!file) return;
    // The comment is asked for only here; with the other reader it stays null.
    if (withComment)
      readFileMetadataBlocks(context, file, &iptc, &packet, &xmp, &comment, &container, false);
    else
      readFileIPTCAndXMP(context, file, &iptc, &packet, &xmp, &container, false, false);
  }
  ~FileMetadataRead() {
    freeIPTCRecord(&iptc);
    if (packet) DisposeHandle(packet);
    releaseXMPObject(&xmp);
    freeSizedBlock(&comment);
  }
  // A copy would own the same blocks and free them a second time.
  FileMetadataRead(const FileMetadataRead&) = delete;
  FileMetadataRead& operator=(const FileMetadataRead&) = delete;

  // Needs a record: it uses iptc unchecked, so callers test read.iptc first.
  std::string joinedKeywords() const {
    return createSemicolonJoinedString(reinterpret_cast<const void* const*>(iptc->keywords), iptc->keywordCount);
  }
};

// The text of a value that exists (an IPTC value is a sized block without a terminator).
void takeIPTCText(IPTCValue value, std::optional<std::string>* out) {
  // A missing value leaves the output as it was, which for getIPTCInfoOfFile means the "none" set
  // at its start.
  if (!out || !value) return;
  *out = std::string(value, std::size_t(getSizedBlockSize(value)));
}

}  // namespace

std::optional<std::string> getIPTCKeywordsOfFile(ODBContextManager* context, const FSRef* file) {
  const FileMetadataRead read(context, file, false);
  if (!read.iptc) return std::nullopt;
  return read.joinedKeywords();
}

void getIPTCInfoOfFile(ODBContextManager* context, const FSRef* file, SInt32* rating, std::optional<std::string>* caption,
                       std::optional<std::string>* keywords, std::optional<std::string>* title,
                       std::optional<std::string>* country, std::optional<std::string>* city,
                       SInt32* unappliedChanges, double* longitude, double* latitude) {
  // Outputs are cleared before the read, so a file without metadata can't leave the caller's old
  // values standing.
  if (rating) *rating = 0;
  if (unappliedChanges) *unappliedChanges = 0;
  if (longitude) *longitude = 0;
  if (latitude) *latitude = 0;
  for (std::optional<std::string>* text : {caption, keywords, title, country, city})
    if (text) text->reset();
  const FileMetadataRead read(context, file, true);
  if (read.iptc) {
    if (rating) *rating = read.iptc->rating;
    if (keywords) *keywords = read.joinedKeywords();
    takeIPTCText(read.iptc->caption, caption);
    takeIPTCText(read.iptc->objectName, title);
    takeIPTCText(read.iptc->country, country);
    takeIPTCText(read.iptc->city, city);
  }
  if (read.xmp) {
    // Adjustments the file stores but has not had applied to its pixels.
    if (unappliedChanges) {
      // The flag is 1 only when the wrapper could be made and reports such effects; a failed
      // wrapper counts as 0.
      const auto wrapper = ODXMPMetaData::initWithXMPMetaObject(read.xmp);
      *unappliedChanges = wrapper && ODImageEffects::xmpDataHasUnappliedEffects(*wrapper) ? 1 : 0;
    }
    // Locals take both numbers, so a caller may ask for just one of them. They start at 0, hence a
    // file without a position can't be told from one at 0, 0.
    double lon = 0, lat = 0;
    getXMPGPSCoordinates(read.xmp, &lon, &lat);
    if (longitude) *longitude = lon;
    if (latitude) *latitude = lat;
  }
}

void getRatingOfFile(ODBContextManager* context, const char* path, SInt32* rating) {
  if (!rating) return;
  *rating = 0;
  // Checked after the rating is zeroed, so a null path still answers 0.
  if (!path) return;
  T_IPTCRecS* iptc = nullptr;
  readFileIPTCRecord(context, path, &iptc, false);
  if (iptc) *rating = iptc->rating;
  freeIPTCRecord(&iptc);
}

SInt32 getRatingFromFileMetadata(ODBContextManager* context, const FSRef* file) {
  const FileMetadataRead read(context, file, false);
  return read.iptc ? read.iptc->rating : 0;
}

void getRatingAndKeywordsOfFile(ODBContextManager* context, SInt32* rating, std::optional<std::string>* keywords,
                                const FSRef* file) {
  const FileMetadataRead read(context, file, false);
  if (rating) *rating = read.iptc ? read.iptc->rating : 0;
  if (keywords) {
    // Cleared first, so a file without a record gives none rather than the caller's earlier text.
    keywords->reset();
    if (read.iptc) *keywords = read.joinedKeywords();
  }
}

std::optional<std::vector<std::uint8_t>> createXMPDataOfFile(ODBContextManager* context, const FSRef* file) {
  const FileMetadataRead read(context, file, false);
  // A handle points to a pointer, so both levels are checked before the bytes are used.
  if (!read.packet || !*read.packet) return std::nullopt;
  const Size size = GetHandleSize(read.packet);
  if (size <= 0) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(*read.packet);
  // The bytes are copied here, before the holder goes and disposes of the handle they lie in.
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

}  // namespace od
