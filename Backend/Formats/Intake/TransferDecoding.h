// Unpacking of files that arrive wrapped in a transfer encoding: MacBinary, MIME and
// vCard base64 parts, whole base64 text files, yEnc and uuencode.
//
// A decoder that recognises its encoding writes the decoded file into the private
// temporary folder and replaces the caller's file reference by it; the open then
// starts again on that file. Every length and name taken from the data is hostile:
// lengths are checked against the data, and a name from the data becomes one plain
// name component inside the temporary folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Runs the MacBinary, MIME, whole-base64, yEnc and uuencode decoders in this order
/// until one handles the data. True when one did; *decodedFileCount is 1 when the
/// MIME decoder wrote a file, else 0. False at once for no data and for files with
/// the extension MHT (the MHT reader decodes its parts itself).
bool decodeTransferEncodings(ODBContextManager* context, FSRef* file, const UInt8* data, std::size_t length,
                             int reportMode, SInt32* decodedFileCount);

/// The MIME and vCard picture decoder. With acceptOctetStream an
/// "application/octet-stream" part counts as a picture.
bool decodeMIMEPicture(ODBContextManager* context, FSRef* file, const UInt8* data, std::size_t length,
                       int reportMode, bool acceptOctetStream, SInt32* decodedFileCount);

// ---- The single decoders (also used by the tests) ----------------------------------

bool decodeMacBinary(ODBContextManager* context, FSRef* file, const UInt8* data, std::size_t length);
bool decodeWholeBase64(ODBContextManager* context, FSRef* file, const UInt8* data, std::size_t length);
bool decodeYEnc(ODBContextManager* context, FSRef* file, const UInt8* data, std::size_t length, int reportMode);
bool decodeUUEncode(ODBContextManager* context, FSRef* file, const UInt8* data, std::size_t length,
                    int reportMode);

// ---- Helpers -----------------------------------------------------------------------

/// One line of mail text from *pos: the characters up to the next CR or LF, at most
/// 255 of them; the line end and one more CR or LF directly behind it are consumed.
/// A longer line comes in pieces: *continues (when given) is set when the piece was
/// cut at 255 characters and the next piece belongs to the same line.
std::string readMailLine(const UInt8* data, std::size_t length, std::size_t* pos, bool* continues = nullptr);

/// True for a non-empty line of base64 characters (A-Z, a-z, 0-9, "+", "/", "=").
bool isBase64Line(std::string_view line);

/// A name taken from encoded data made into one plain name component: the part after
/// the last slash, without control characters; "." , ".." and empty names become
/// "decoded"; at most 255 bytes.
std::string safeDecodedFileName(std::string_view name);

/// Writes a decoded file into the private temporary folder under the safe form of
/// the name (a same-named plain file there is replaced; anything else gets a unique
/// name), with the type, creator, resource fork when given, and the stationery flag.
/// True with *out set when every byte was written; a partial file is removed.
bool writeDecodedFile(std::string_view name, OSType type, OSType creator, const UInt8* dataFork,
                      std::size_t dataLength, const UInt8* resourceFork, std::size_t resourceLength, FSRef* out);

}  // namespace od
