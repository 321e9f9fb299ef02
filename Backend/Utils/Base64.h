// Base64 (RFC 4648, standard alphabet with padding): the encoder of the image data
// URLs, its line-broken form, and the general encoder and decoder of the other
// callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The value (0 to 63) of a character of the standard alphabet, -1 for any other.
int base64CharacterValue(unsigned char c);

/// Encodes count (1 to 3) bytes into four characters; one byte gives two characters
/// and "==", two give three and "=". Other counts write nothing.
void encodeBase64Group(const UInt8* bytes, char* out, int count);

/// The number of characters encodeBase64Lines writes for length bytes.
std::size_t base64LinesLength(std::size_t length, long lineLength);
/// Encodes the data three bytes at a time, with a CR LF after every lineLength / 4
/// groups (also after a last group that completes a line; no breaks for a line
/// length below 4). out must hold base64LinesLength characters; no terminator is
/// written. *outLength gets the count.
void encodeBase64Lines(const UInt8* data, std::size_t length, char* out, std::size_t* outLength, long lineLength);

/// "data:image/<type>;base64,<data in lines of 80>" in a new SizedBlock without a
/// terminator (*outText, *outLength). memFullErr (and null) when it cannot be had.
OSErr createBase64ImageDataURL(const void* data, std::size_t count, void** outText, std::size_t* outLength,
                               ConstStr255Param imageType);

/// The data in one line of Base64.
std::string base64EncodedString(const void* data, std::size_t length);
inline std::string base64EncodedString(const std::vector<std::uint8_t>& data) {
  return base64EncodedString(data.data(), data.size());
}
/// The bytes of a Base64 text; padding may be left out. Characters outside the
/// alphabet make it fail, unless ignoreUnknown is set (line breaks, blanks), then
/// they are skipped. None for a malformed text.
std::optional<std::vector<std::uint8_t>> base64DecodedData(std::string_view text, bool ignoreUnknown = false);

}  // namespace od
