// Files that are no pictures but carry them (slides, documents, web archives, sound
// files with cover art, theme packs, stereo photos): the signature scan that finds the
// embedded pictures, and the reader that hands one of them to its own format's reader.
#pragma once

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

struct ODTemporaryFile;

/// The picture a signature starts.
enum class EmbeddedPicture { None, PNG, JPEG, GIF, PDF, TIFF };

/// One signature found in the data.
struct EmbeddedHit {
  SInt64 offset = 0;
  EmbeddedPicture kind = EmbeddedPicture::None;
};

/// Hits a scan records at most, and the distance after a hit before the next is looked for.
inline constexpr std::size_t kEmbeddedMaxHits = 999;
inline constexpr SInt64 kEmbeddedHitSpacing = 200;

/// Tests the signatures of PNG, JPEG, GIF, PDF and big-endian TIFF at *position and
/// onwards; true with *position at a hit (and its kind in *kind, when given). False
/// when the position reaches lastStart or fewer than 4 bytes are left.
bool findEmbeddedImageSignature(const UInt8* bytes, SInt64 length, SInt64* position, SInt64 lastStart,
                                EmbeddedPicture* kind = nullptr);

/// The hits in file order: after each hit the scan goes on 200 bytes further, and it
/// stops after 999 hits.
std::vector<EmbeddedHit> scanEmbeddedImages(const UInt8* bytes, SInt64 length);

/// Writes the bytes whole into a new file of a unique name ending in suffix in the
/// process's private temporary folder; the holder removes it when it goes. *fileOut gets
/// its reference. False (and no file) when it cannot be written.
bool writeTempDataFile(ODTemporaryFile* holder, FSRef* fileOut, const std::string& suffix, SInt64 length,
                       const UInt8* bytes);

/// The document's file becomes the given file (the container it was read from).
void setFileURLFromFSRef(ODDocumentData* document, const FSRef* file);

/// Reads the picture at the start of bytes with the GIF, PNG, JPEG and TIFF readers, in
/// this order; true when one of them read it.
bool readEmbeddedPicture(const CodecReadArgs& args, const UInt8* bytes, SInt64 length);
/// Reads a PDF held in memory through the PDF reader, from a temporary copy that is
/// removed afterwards.
bool readEmbeddedPDF(const CodecReadArgs& args, const UInt8* bytes, SInt64 length);

/// Cabinet archives (data starting "MSCF") through their picture members; files of the
/// container extensions through the picture the scan chooses (a page per hit); MPO and
/// NPO files as films of their pictures. False, without a message, for anything else.
/// newFile (may be null) is not changed: the document names the container itself.
bool readEmbeddedImageContainer(const CodecReadArgs& args);

}  // namespace od
