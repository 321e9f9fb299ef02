/*
 * Splits an XMP packet into the payloads of JPEG APP1 segments. A packet too long for one payload
 * loses its wrapper first, and what remains is hashed and cut into chunks. The digest and the full
 * length both describe that stripped text, so stripping has to come before either is taken. The
 * same digest string goes into the small standard packet and into each chunk, which is how a
 * reader matches them. No state is kept between calls.
 */
#include "Backend/Formats/JPEG/XMPSegments.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace od {
namespace {

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit value.
// The amounts in kShift run from 4 to 23.
std::uint32_t rotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// RFC 1321, one 64-byte block into the state.
void md5Block(std::array<std::uint32_t, 4>& state, const UInt8* block) {
  static constexpr std::uint32_t kSine[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                     5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                     4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                     6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  // The words are assembled low byte first, whatever the host's byte order: bytes 01 02 03 04
  // become 0x04030201.
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = std::uint32_t(block[i * 4]) | std::uint32_t(block[i * 4 + 1]) << 8 | std::uint32_t(block[i * 4 + 2]) << 16 |
           std::uint32_t(block[i * 4 + 3]) << 24;
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Each round visits the sixteen words in its own order. Here i = 16 takes word 1 and i = 17
      // takes word 6, as (5 * 17 + 1) % 16 is 6.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // The four values move along by one place. The old d is saved before it is overwritten, and b
    // is computed while a still holds its old value; a different order would change the digest.
    const std::uint32_t next = d;
    d = c;
    c = b;
    b = b + rotateLeft(a + f + kSine[i] + m[g], kShift[i]);
    a = next;
  }
  // Adding to the state, not replacing it, chains this block to those before it. The sums wrap at
  // 32 bits, as MD5 requires.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void appendBytes(std::vector<UInt8>* out, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const UInt8*>(bytes);
  out->insert(out->end(), p, p + n);
}
void appendBE32(std::vector<UInt8>* out, std::uint32_t v) {
  const UInt8 b[4] = {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)};
  appendBytes(out, b, 4);
}

// The x:xmpmeta element of a packet without the packet wrapper around it; the whole
// text when there is no such element.
std::string_view withoutPacketWrapper(std::string_view text) {
  // The tag is matched without its closing bracket because attributes may follow the name. The
  // older spelling xapmeta is tried only when xmpmeta is absent, and the closing tag must be of
  // the same spelling.
  std::size_t start = text.find("<x:xmpmeta");
  if (start == std::string_view::npos) start = text.find("<x:xapmeta");
  if (start == std::string_view::npos) return text;
  const bool xap = text.compare(start, 10, "<x:xapmeta") == 0;
  const std::string_view close = xap ? "</x:xapmeta>" : "</x:xmpmeta>";
  // The last closing tag is taken, so the element reaches as far as it can. If there is none, or
  // it lies before the opening tag, the text is used whole.
  const std::size_t end = text.rfind(close);
  if (end == std::string_view::npos || end < start) return text;
  return text.substr(start, end + close.size() - start);
}

}  // namespace

std::string md5HexDigest(const UInt8* bytes, std::size_t length) {
  std::array<std::uint32_t, 4> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::size_t whole = length - length % 64;
  for (std::size_t at = 0; at < whole; at += 64) md5Block(state, bytes + at);
  // The tail, a 1 bit, zeros and the bit length (little-endian) in one or two blocks.
  UInt8 tail[128] = {};
  const std::size_t rest = length - whole;
  if (rest) std::memcpy(tail, bytes + whole, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the eight length bytes need nine bytes behind the rest. A rest of 55 just
  // fills one block; a rest of 56 needs a second.
  const std::size_t tailLength = rest < 56 ? 64 : 128;
  const std::uint64_t bits = std::uint64_t(length) * 8;
  for (int i = 0; i < 8; ++i) tail[tailLength - 8 + i] = UInt8(bits >> (8 * i));
  for (std::size_t at = 0; at < tailLength; at += 64) md5Block(state, tail + at);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  // Each word is written low byte first, so 0x67452301 would come out as "01234567".
  for (std::uint32_t word : state)
    for (int i = 0; i < 4; ++i) {
      const UInt8 byte = UInt8(word >> (8 * i));
      hex += kHex[byte >> 4];
      hex += kHex[byte & 15];
    }
  return hex;
}

bool buildXMPSegmentPayloads(const UInt8* packet, std::size_t length, std::vector<std::vector<UInt8>>* out) {
  if (!out) return false;
  out->clear();
  if (!packet || length == 0 || length > kXMPLargestPacket) return false;
  const std::string_view text(reinterpret_cast<const char*>(packet), length);
  constexpr std::size_t kStandardHeader = sizeof kXMPStandardSignature;  // with its NUL
  // A segment's 16-bit length counts its own two bytes, which leaves 65535 - 2 bytes for the
  // payload. With the 29-byte signature, 65,504 bytes of packet still fit.
  constexpr std::size_t kMaxPayload = 65533;
  if (text.size() + kStandardHeader <= kMaxPayload) {
    std::vector<UInt8> payload;
    appendBytes(&payload, kXMPStandardSignature, kStandardHeader);
    appendBytes(&payload, text.data(), text.size());
    out->push_back(std::move(payload));
    return true;
  }
  const std::string_view extended = withoutPacketWrapper(text);
  const auto* ext = reinterpret_cast<const UInt8*>(extended.data());
  const std::string guid = md5HexDigest(ext, extended.size());
  const std::string standard =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\" xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\"\n"
      "    xmpNote:HasExtendedXMP=\"" + guid + "\"/>\n"
      " </rdf:RDF>\n"
      "</x:xmpmeta>\n"
      "<?xpacket end=\"w\"?>";
  std::vector<UInt8> head;
  appendBytes(&head, kXMPStandardSignature, kStandardHeader);
  appendBytes(&head, standard.data(), standard.size());
  out->push_back(std::move(head));
  // An extended packet of 150,000 bytes gives chunks at offsets 0, 65400 and 130800, the last of
  // 19,200 bytes. A full chunk makes a payload of 35 + 32 + 8 + 65400 = 65,475 bytes, within
  // kMaxPayload.
  for (std::size_t offset = 0; offset < extended.size(); offset += kXMPExtensionChunkBytes) {
    const std::size_t n = std::min(kXMPExtensionChunkBytes, extended.size() - offset);
    std::vector<UInt8> chunk;
    appendBytes(&chunk, kXMPExtensionSignature, sizeof kXMPExtensionSignature);
    appendBytes(&chunk, guid.data(), guid.size());
    // kXMPLargestPacket is 64 MiB, so the length and every offset fit 32 bits.
    appendBE32(&chunk, std::uint32_t(extended.size()));
    appendBE32(&chunk, std::uint32_t(offset));
    appendBytes(&chunk, ext + offset, n);
    out->push_back(std::move(chunk));
  }
  return true;
}

}  // namespace od
