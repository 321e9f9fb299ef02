/*
 * Turns enhanced metafile bytes into a document by way of a PDF on disk. The public readers differ
 * in the name check, the page margin and whether they inflate first; they all end in
 * readMetafileAsPDFPage, and the two request forms only unpack a DetectionRequest for them. That
 * helper writes the temporary PDF, measures it, hands it to the PDF reader and then checks the
 * metafile's own records for a missing end. No state is kept between calls.
 */
#include "Backend/Formats/Document/MetafileThroughPDF.h"

#include <cstdio>
#include <span>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/PDF/PDFReader.h"
#include "Backend/Utils/CharacterSets.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Platform/PdfEngine/PdfEngine.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

/// Whether the records after the header reach the end record (type 14) within the data;
/// a file cut short does not, though the converter draws what it holds.
bool enhancedMetafileComplete(const UInt8* bytes, SInt64 length) {
  const auto le32 = [&](SInt64 at) {
    return UInt32(bytes[at]) | UInt32(bytes[at + 1]) << 8 | UInt32(bytes[at + 2]) << 16 | UInt32(bytes[at + 3]) << 24;
  };
  if (length < 8) return false;
  // The header is a record too, so its size at offset 4 is where the second record starts.
  SInt64 at = le32(4);
  // Type and size take 8 bytes, so both must lie within the data before they are read.
  while (at >= 8 && at <= length - 8) {
    const UInt32 type = le32(at), size = le32(at + 4);
    // The end record must fit whole. With 1000 bytes cut to 988 and a 20-byte end record at 980,
    // its type is still readable, but 980 + 20 > 988 gives false.
    if (type == 14) return at + SInt64(size) <= length;
    // A size below 8 could not hold its own two fields, and 0 would keep the loop on the same
    // record for ever.
    if (size < 8 || SInt64(size) > length - at) return false;
    at += SInt64(size);
  }
  return false;
}

std::string extensionOf(const std::string& fileName) {
  char out[8] = {};
  getUppercaseExtension(fileName.c_str(), out, sizeof out);
  return out;
}

/// The engine's page as a temporary PDF, read by the PDF reader and removed after.
bool readMetafileAsPDFPage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                           const PdfMetafilePlacement& placement, const std::string& fileName, int reportMode,
                           ProgressReporter* progress, UInt8* cancelled) {
  if (!bytes || length <= 0) return false;
  const std::optional<std::string> path = makeUniqueAppTempURL(false, "metafile-", ".pdf");
  if (!path) return false;
  // Declared before the conversion so that each return below, failed or not, removes the PDF, and
  // only after readPDFImage is done with it.
  struct Removed {
    std::string path;
    ~Removed() { std::remove(path.c_str()); }
  } removed{*path};
  if (!convertMetafileToPDFPage(bytes, std::size_t(length), *path, placement)) return false;
  // The reference can be made only now, as FSPathMakeRef needs a file that exists.
  FSRef pdf{};
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path->c_str()), &pdf, nullptr) != noErr) return false;
  std::FILE* f = openUserFileStream(path->c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  const long pdfLength = std::ftell(f);
  std::fclose(f);
  // ftell gives -1 on failure, so this turns away both that and an empty PDF.
  if (pdfLength <= 0) return false;
  UInt8 cancel = 0;
  const bool read = readPDFImage(context, document, nullptr, SInt64(pdfLength), SInt16(reportMode), progress, 0, pdf,
                                 nullptr, cancelled ? cancelled : &cancel, 1);
  // A file cut short opens with what it drew, and says it is damaged.
  if (read && !enhancedMetafileComplete(bytes, length)) reportIncompleteImageData(fileName);
  return read;
}

std::string requestName(const DetectionRequest& r) {
  if (!r.name.empty() || !r.file) return r.name;
  return getNameStringOfFSRef(r.file);
}

}  // namespace

bool readEMFImageThroughPDF(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                            const std::string& fileName, int reportMode, ProgressReporter* progress,
                            UInt8* cancelled) {
  if (extensionOf(fileName) != "EMF") return false;
  // With 8 points added and the picture at 2, the right and bottom edges keep 6 points.
  return readMetafileAsPDFPage(context, document, bytes, length, PdfMetafilePlacement{8, 2}, fileName, reportMode,
                               progress, cancelled);
}

bool convertEMFBytesThroughPDF(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes,
                               SInt64 length, int reportMode, ProgressReporter* progress, UInt8* cancelled) {
  // No name is known here, so there is no extension check, and a damage report carries an empty
  // name.
  return readMetafileAsPDFPage(context, document, bytes, length, PdfMetafilePlacement{0, 0}, "", reportMode, progress,
                               cancelled);
}

bool readEMZImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode, ProgressReporter* progress, UInt8* cancelled) {
  // 18 bytes is the least a gzip member takes: a 10-byte header and an 8-byte trailer.
  if (extensionOf(fileName) != "EMZ" || !bytes || length < 18) return false;
  if (bytes[0] != 0x1F || bytes[1] != 0x8B) return false;  // gzip data only
  // Inflated in memory, never through a process or a copy: held to a size the file's own
  // length makes plausible.
  const SInt64 limit = std::min(kEMZMaxInflatedBytes, length * kEMZMaxRatio);
  const std::vector<std::uint8_t> records =
      gunzipData(std::span<const std::uint8_t>(bytes, std::size_t(length)), std::uint64_t(limit));
  if (records.empty()) return false;
  return readMetafileAsPDFPage(context, document, records.data(), SInt64(records.size()), PdfMetafilePlacement{0, 0},
                               fileName, reportMode, progress, cancelled);
}

bool readEMFImageThroughPDFRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length) return false;
  return readEMFImageThroughPDF(r.context, r.document, *r.data, *r.length, requestName(r), r.reportMode, r.progress,
                                r.stopFlag);
}

bool readEMZImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length) return false;
  return readEMZImage(r.context, r.document, *r.data, *r.length, requestName(r), r.reportMode, r.progress, r.stopFlag);
}

}  // namespace od
