// Byte-level editors of JPEG files that never decode the image: removing metadata
// segments (with the IPTC block of the Photoshop segment reduced to the known fields,
// data behind the end marker cut, and an optional lossless re-encoding), and setting
// the dots-per-inch density of the JFIF segment.
//
// Both walk the marker segments of ISO/IEC 10918-1 from the start of the file up to the
// first table or frame marker, and check every length against the data: a file that
// breaks the syntax gives an error and nothing is written. Files are replaced through a
// temporary file in the same folder, never rewritten in place.
#pragma once

#include <cstddef>
#include <vector>

#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Failure codes of both editors.
inline constexpr int kJPEGRewriteCannotOpen = -1;
inline constexpr int kJPEGRewriteCannotWrite = -2;
inline constexpr int kJPEGRewriteBadMarker = -3;
inline constexpr int kJPEGRewriteEmptySegment = -4;
inline constexpr int kJPEGRewriteNoMemory = -108;

/// Reads inputPath whole, removes the segments the switches select, and writes the
/// result to outputPath (which may be the input): removeEXIF APP1 "Exif"; removeIPTC
/// every APP13; removeICC every APP2; removeComment every COM; removeAfterEOI cuts what
/// follows the last FF D9 when that lies above offset 512; verifyIPTC drops what is cut or
/// is no dataset from the last APP13's IPTC resource; removeXMP APP1 with the
/// XMP namespace; removeAPP14 every APP14; removeJFIF APP0 "JFIF"; removeOtherApp the
/// other APP0, APP1, APP3-APP12 and APP15 segments and re-encodes the stream losslessly.
/// 0, or a failure code: -1 input unreadable, -3 a marker or length that breaks the
/// syntax, -4 an APPn or COM of length 0, -2 output not written, -108 no memory. With
/// unchanged given (for an output that is the input itself), a rewrite that would change
/// no byte writes nothing and sets *unchanged.
int rewriteJPEGWithoutSegments(const char* inputPath, const char* outputPath, bool removeEXIF, bool removeIPTC,
                               bool removeICC, bool removeComment, bool removeAfterEOI, bool verifyIPTC,
                               bool removeXMP, bool removeAPP14, bool removeJFIF, bool removeOtherApp,
                               bool* unchanged = nullptr);

/// Sets units 1 (dots per inch) and both densities of the file's JFIF APP0, inserting
/// one behind SOI when there is none before the first frame or scan (or another APP0
/// comes first). A file that already says so is not written. 0, or -1, -2, -3 as above.
int setJPEGFileDensity(const char* path, UInt16 dotsPerInch);

/// The removal switches of rewriteJPEGWithoutSegments, in its order.
struct JPEGSegmentRemoval {
  bool exif, iptc, icc, comment, afterEOI, verifyIPTC, xmp, app14, jfif, otherApp;
};
/// The rewrite on bytes in memory: 0 or -3, -4 (the bytes may then be half edited).
int rewriteJPEGData(std::vector<UInt8>* data, const JPEGSegmentRemoval& remove);
/// The density change on bytes in memory; *changed tells whether they must be written.
/// 0 or -3.
int setJPEGDataDensity(std::vector<UInt8>* data, UInt16 dotsPerInch, bool* changed);

/// The IPTC check of verifyIPTC on one APP13 payload ("Photoshop 3.0" and its image
/// resources): a new payload whose IPTC resource holds only its whole datasets (of any
/// record, in their order), the bytes that are cut or are no dataset left out; every
/// other resource stays byte for byte. Empty when the resource is sound or holds no
/// whole dataset (the segment then stays as it was).
std::vector<UInt8> verifyIPTC(const UInt8* payload, std::size_t length);

// ---- Shared by the segment editors ---------------------------------------------------

/// The XMP signature of an APP1 segment: the namespace of the XMP basic schema and a NUL.
inline constexpr char kXMPSegmentSignature[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::size_t kXMPNamespaceLength = 28;
inline constexpr std::size_t kXMPSignatureLength = kXMPNamespaceLength + 1;

/// The whole file; false when it cannot be opened or read.
bool readJPEGFileBytes(const char* path, std::vector<UInt8>* out);
/// Whether the payload from payload to end starts with the identifier's bytes.
bool payloadStartsWith(const UInt8* data, std::size_t payload, std::size_t end, const char* identifier,
                       std::size_t identifierLength);

}  // namespace od
