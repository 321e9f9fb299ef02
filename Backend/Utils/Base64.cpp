/*
 * Turns bytes into Base64 text and back. The encoding callers share one loop, encodeBase64Lines,
 * which works group by group and can break lines; base64LinesLength predicts its output size, so
 * buffers are allocated before encoding. The two must count groups and breaks alike, or the loop
 * would write past the buffer. The decoder is separate and collects six bits per character until a
 * group of four is full.
 */
#include "Backend/Utils/Base64.h"

#include <cstring>

#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 80 characters make 20 groups. Lengths 0 to 3 give 0, which the callers take as no line breaks.
long groupsPerLine(long lineLength) { return lineLength / 4; }

}  // namespace

int base64CharacterValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

void encodeBase64Group(const UInt8* bytes, char* out, int count) {
  if (!bytes || !out || count < 1 || count > 3) return;
  // The bytes fill 24 bits from the top, so the same shifts work for a short group. "f" (0x66)
  // gives 0x660000, whose first two sextets are 25 and 32: "Zg", then "==".
  UInt32 v = UInt32(bytes[0]) << 16;
  if (count > 1) v |= UInt32(bytes[1]) << 8;
  if (count > 2) v |= bytes[2];
  out[0] = kAlphabet[(v >> 18) & 63];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = count > 1 ? kAlphabet[(v >> 6) & 63] : '=';
  out[3] = count > 2 ? kAlphabet[v & 63] : '=';
}

std::size_t base64LinesLength(std::size_t length, long lineLength) {
  std::size_t groups = length / 3 + (length % 3 ? 1 : 0);
  long perLine = groupsPerLine(lineLength);
  // Rounds down because only a full line gets a break: 61 bytes are 21 groups, so 84 characters
  // plus one CR LF, 86.
  std::size_t breaks = perLine > 0 ? groups / static_cast<std::size_t>(perLine) : 0;
  return groups * 4 + breaks * 2;
}

void encodeBase64Lines(const UInt8* data, std::size_t length, char* out, std::size_t* outLength, long lineLength) {
  std::size_t written = 0;
  long perLine = groupsPerLine(lineLength);
  long inLine = 0;
  // Null data or a null out skips the loop, and the reported length is 0.
  for (std::size_t i = 0; data && out && i < length; i += 3) {
    int count = static_cast<int>(length - i < 3 ? length - i : 3);
    encodeBase64Group(data + i, out + written, count);
    written += 4;
    if (perLine > 0 && ++inLine == perLine) {
      out[written++] = '\r';
      out[written++] = '\n';
      inLine = 0;
    }
  }
  if (outLength) *outLength = written;
}

// The outputs are cleared before anything can fail. On success the caller owns the block and
// releases it with freeSizedBlock.
OSErr createBase64ImageDataURL(const void* data, std::size_t count, void** outText, std::size_t* outLength,
                               ConstStr255Param imageType) {
  if (outLength) *outLength = 0;
  if (!outText) return paramErr;
  *outText = nullptr;
  char type[256];
  pascalToCString(imageType, type);
  std::string prefix = std::string("data:image/") + type + ";base64,";
  // The line length must equal the one passed to encodeBase64Lines below, since this sizes the
  // block.
  std::size_t encoded = base64LinesLength(count, 80);
  char* block = static_cast<char*>(allocateSizedBlock(prefix.size() + encoded));
  if (!block) return memFullErr;
  std::memcpy(block, prefix.data(), prefix.size());
  std::size_t written = 0;
  encodeBase64Lines(static_cast<const UInt8*>(data), count, block + prefix.size(), &written, 80);
  *outText = block;
  if (outLength) *outLength = prefix.size() + written;
  return noErr;
}

std::string base64EncodedString(const void* data, std::size_t length) {
  std::string out(base64LinesLength(length, 0), '\0');
  std::size_t written = 0;
  encodeBase64Lines(static_cast<const UInt8*>(data), length, out.data(), &written, 0);
  // Cuts the string to what was really written, which is nothing for null data.
  out.resize(written);
  return out;
}

std::optional<std::vector<std::uint8_t>> base64DecodedData(std::string_view text, bool ignoreUnknown) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  UInt32 bits = 0;
  int held = 0;  // characters in bits
  std::size_t padding = 0;
  for (char c : text) {
    // Padding is only counted here and judged after the loop: when present it must fill up the
    // last group, so "Zg=" fails with 2 + 1.
    if (c == '=') {
      ++padding;
      continue;
    }
    int v = base64CharacterValue(c);
    if (v < 0) {
      if (ignoreUnknown) continue;
      return std::nullopt;
    }
    // Skipped characters never get this far, so with ignoreUnknown a line break after the padding
    // is accepted.
    if (padding) return std::nullopt;  // data after the padding
    bits = (bits << 6) | UInt32(v);
    if (++held == 4) {
      out.push_back(UInt8(bits >> 16));
      out.push_back(UInt8(bits >> 8));
      out.push_back(UInt8(bits));
      bits = 0;
      held = 0;
    }
  }
  // A last group of 2 or 3 characters carries 1 or 2 bytes; one alone carries none.
  if (held == 1 || padding > 2 || (padding && held + padding != 4)) return std::nullopt;
  // Two characters hold 12 bits, of which the low 4 are dropped: "Zg" is 1632, and 1632 >> 4 is
  // 102, "f".
  if (held == 2) out.push_back(UInt8(bits >> 4));
  // Three characters hold 18 bits: two bytes and 2 spare low bits, which are dropped without being
  // checked.
  if (held == 3) {
    out.push_back(UInt8(bits >> 10));
    out.push_back(UInt8(bits >> 2));
  }
  return out;
}

}  // namespace od
