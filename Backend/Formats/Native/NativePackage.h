// The native layered document package: a flat file with the extension "odimgd" that
// keeps everything an open image holds in memory: the layers with their masks, the
// text objects, the film frames, the floating selection, slices, paths, metadata and
// the editing state of the image record.
//
// Byte form of the file, from the outside in:
//   1. One gzip stream (RFC 1952; deflate at zlib's default level).
//   2. Inside it, a ustar archive (POSIX.1-1988) of the package's members, which are
//      regular files with plain names (no folders): for each member a 512-byte header
//      (name in bytes 0-99, NUL-padded; mode "0000644"; owner and group 0; size in
//      octal in bytes 124-135; time 0; the header checksum; type '0'; magic "ustar",
//      NUL, version "00"; empty prefix), then the member's bytes padded with zeros to
//      a multiple of 512; two zero blocks end the archive.
//   3. The members: "od_layer_<n>.png" and "od_layeralpha_<n>.png" (image and inverted
//      alpha of layer n, from 0), "od_frame_<n>.png" (film frame n), "od_selection.png"
//      and "od_selectionalpha.png" (the floating selection and its mask), and
//      "od_imagedata.dat", a keyed archive (binary property list) whose top-level keys
//      hold the record's fields and the document's objects.
//
// The file is untrusted input: the container, the archive and every PNG member are
// checked, and an archive whose sizes, depths, indices, counts or rectangles disagree
// with its PNG members is refused as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class KeyedUnarchiver;

inline constexpr const char* kNativePackageTypeIdentifier = "com.quenbright.ordalith9.format.odimgd";
inline constexpr const char* kNativePackageExtension = "odimgd";
inline constexpr const char* kNativeImageDataMember = "od_imagedata.dat";

/// One member of a package: its name and bytes.
struct PackageMember {
  std::string name;
  std::vector<std::uint8_t> data;
};
/// The members of a package, in the order they were stored.
using PackageDirectory = std::vector<PackageMember>;

/// What a package may hold at most; larger packages are refused.
struct NativePackageLimits {
  /// Bytes of the decompressed container.
  std::uint64_t maxUnpackedBytes = std::uint64_t(1) << 30;
  /// Pixels of one PNG member.
  std::uint64_t maxMemberPixels = std::uint64_t(1) << 28;
  std::size_t maxMembers = 20000;
  /// Pixels of all PNG members together, counted from their headers before any of
  /// them is decoded.
  std::uint64_t maxTotalPixels = std::uint64_t(1) << 29;
};

// ---- Container ------------------------------------------------------------------------

/// The ustar archive of the members (names of 1 to 100 bytes, without "/").
std::vector<std::uint8_t> serializePackageDirectory(const PackageDirectory& directory);
/// The members of a ustar archive; none when the bytes are no such archive, a header
/// is damaged, a member is no regular file, a name is unsafe or repeated, or a limit
/// is exceeded.
std::optional<PackageDirectory> deserializePackageDirectory(std::span<const std::uint8_t> bytes,
                                                            const NativePackageLimits& limits = {});
/// gunzip, then deserializePackageDirectory.
std::optional<PackageDirectory> directoryFromNativePackageData(std::span<const std::uint8_t> bytes,
                                                               const NativePackageLimits& limits = {});
/// True when the file name's extension is "odimgd" (any case): the package's type.
bool isNativePackageName(const std::string& name);
/// The type identifier of a file name: the package's for "odimgd", else empty.
std::string typeIdentifierForFileName(const std::string& name);

// ---- Writing --------------------------------------------------------------------------

/// The member "od_imagedata.dat": the keyed archive of the record and the document's
/// objects (the XMP packet brought up to date first).
std::vector<std::uint8_t> encodeNativeImageData(ODDocumentData* document);
/// Adds the PNG members and "od_imagedata.dat" to the directory; false (the directory
/// then incomplete) when a layer, frame or selection picture cannot be encoded.
bool writeToFileWrapper(ODDocumentData* document, PackageDirectory* directory);
/// The file's whole contents: the gzip-compressed container of the members; empty
/// when the document is null or compression fails.
std::vector<std::uint8_t> createNativePackageData(ODDocumentData* document);
/// Writes the package to path through a temporary file beside it (an existing file is
/// replaced only by a complete one): noErr, paramErr for no document, or ioErr.
OSErr writeNativeDocumentPackage(ODDocumentData* document, const std::string& path);

// ---- Reading --------------------------------------------------------------------------

/// A new bitmap context holding the first image of PNG data (the layout of the image:
/// grey 8 or 16, xRGB, ARGB, RGBx 16 or RGBA 16); null when the data does not decode
/// or has more than maxPixels pixels. The caller releases it.
CGContextRef createContextFromPNG(std::span<const std::uint8_t> data,
                                  std::uint64_t maxPixels = NativePackageLimits{}.maxMemberPixels);
/// The record's fields and the document's objects from the keyed archive. True.
bool decodeNativeImageData(ODDocumentData* document, KeyedUnarchiver& coder);
/// One member into the document (members that are no PNG, or whose index names no
/// layer or frame, are ignored).
void restorePackageMember(ODDocumentData* document, const std::string& name, std::span<const std::uint8_t> data,
                          const NativePackageLimits& limits = {});
/// Restores the document from the members: false when "od_imagedata.dat" is missing or
/// no keyed archive, when a PNG member's header disagrees with the size the archive
/// gives its layer, mask, frame or selection, when the members together exceed the
/// pixel budget, or when the restored document is inconsistent (see the header
/// comment). The package is decoded into a scratch document first: a refused package
/// leaves the document as it was.
bool readNativeDocumentPackage(ODDocumentData* document, const PackageDirectory& directory,
                               const NativePackageLimits& limits = {});
/// The profile path kept from an archive: the path when it names a file inside one of
/// the user's colour-profile folders (after resolving links), else empty.
std::string acceptedArchivedProfilePath(const std::string& path);

}  // namespace od
