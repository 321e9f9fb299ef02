#include "Backend/Formats/SaveRoutine/FileHoldings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

/// Random reads of a file, each checked against its length: a read past the end fails.
/// The file is opened through the one open for users' files (never blocks, only a
/// regular file).
class HeaderReader {
 public:
  explicit HeaderReader(const std::string& path) : fd_(openUserFile(path, O_RDONLY)) {
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_size > 0) length_ = std::uint64_t(st.st_size);
  }
  ~HeaderReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeaderReader(const HeaderReader&) = delete;
  HeaderReader& operator=(const HeaderReader&) = delete;
  std::uint64_t length() const { return length_; }
  bool read(std::uint64_t offset, void* into, std::size_t count) {
    if (fd_ < 0 || offset > length_ || count > length_ - offset) return false;
    auto* at = static_cast<char*>(into);
    while (count > 0) {
      const ssize_t got = ::pread(fd_, at, count, off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      at += got;
      offset += std::uint64_t(got);
      count -= std::size_t(got);
    }
    return true;
  }
  std::optional<std::uint64_t> number(std::uint64_t offset, int bytes, bool bigEndian) {
    unsigned char b[8] = {};
    if (bytes > 8 || !read(offset, b, std::size_t(bytes))) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t(b[bigEndian ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
    return value;
  }

 private:
  int fd_ = -1;
  std::uint64_t length_ = 0;
};

std::string tiffColourModel(std::uint64_t photometric) {
  switch (photometric) {
    case 0:
    case 1: return "grey";
    case 2: return "RGB";
    case 3: return "palette";
    case 5: return "CMYK";
    case 6: return "YCbCr";
    case 8:
    case 9:
    case 10: return "Lab";
    default: return "photometric " + std::to_string(photometric);
  }
}

/// A TIFF header's version word whose directories are read here: 42, 43 (BigTIFF), or a
/// camera raw's own (Olympus "RO" and "RS", Panasonic 0x55).
constexpr bool isTIFFVersion(std::uint64_t version) {
  return version == 42 || version == 43 || version == 0x4F52 || version == 0x5352 || version == 0x55;
}

std::optional<FileHoldings> tiffHoldings(HeaderReader& file, bool big) {
  // A classic file (version 42, or a raw format's own word) has 2-byte entry counts and
  // 12-byte entries with 4-byte counts and values; a BigTIFF (43, offset size 8) has
  // 8-byte counts and 20-byte entries with 8-byte counts and values.
  const std::optional<std::uint64_t> version = file.number(2, 2, big);
  if (!version) return std::nullopt;
  const bool wide = *version == 43;
  if (wide && (file.number(4, 2, big) != 8 || file.number(6, 2, big) != 0)) return std::nullopt;
  if (!wide && !isTIFFVersion(*version)) return std::nullopt;
  const int fieldBytes = wide ? 8 : 4;
  const int countBytes = wide ? 8 : 2;
  const std::uint64_t entryBytes = wide ? 20 : 12;
  std::optional<std::uint64_t> directory = file.number(wide ? 8 : 4, fieldBytes, big);
  FileHoldings holdings;
  holdings.kind = "TIFF";
  holdings.pages = 0;
  std::set<std::uint64_t> seen;
  while (directory && *directory != 0 && seen.insert(*directory).second && seen.size() <= 65536) {
    const std::optional<std::uint64_t> entries = file.number(*directory, countBytes, big);
    // Every entry must lie in the file (this also keeps the sums below from wrapping).
    if (!entries || *entries > file.length() / entryBytes) return std::nullopt;
    const std::uint64_t first = *directory + std::uint64_t(countBytes);
    {
      FileHoldings page;
      page.samplesPerPixel = 1;
      page.bitsPerSample = 1;
      for (std::uint64_t i = 0; i < *entries; ++i) {
        const std::uint64_t at = first + entryBytes * i;
        const auto tag = file.number(at, 2, big);
        const auto type = file.number(at + 2, 2, big);
        const auto count = file.number(at + 4, fieldBytes, big);
        if (!tag || !type || !count) return std::nullopt;
        // The first value of a byte, short, long or 8-byte entry, inline or at its offset.
        const int size = *type == 1 ? 1 : *type == 3 ? 2 : *type == 4 ? 4 : *type == 16 ? 8 : 0;
        std::optional<std::uint64_t> value;
        const std::uint64_t field = at + 4 + std::uint64_t(fieldBytes);
        if (size && *count > 0) {
          const bool inline_ = *count <= std::uint64_t(fieldBytes / size);
          const std::optional<std::uint64_t> where = inline_ ? std::optional<std::uint64_t>(field) : file.number(field, fieldBytes, big);
          if (where) value = file.number(*where, size, big);
        }
        if (*tag == 258 && value) page.bitsPerSample = int(*value);
        else if (*tag == 262 && value) page.colourModel = tiffColourModel(*value);
        else if (*tag == 277 && value) page.samplesPerPixel = int(*value);
        else if (*tag == 339 && value) page.sampleFormat = int(*value);
      }
      if (holdings.pages == 0) {
        if (page.colourModel.empty()) return std::nullopt;
        holdings.colourModel = page.colourModel;
        holdings.bitsPerSample = page.bitsPerSample;
        holdings.samplesPerPixel = page.samplesPerPixel;
        holdings.sampleFormat = page.sampleFormat;
      } else {
        // A later page without a colour model (a thumbnail's short directory) is named as such.
        holdings.laterPages.push_back((page.colourModel.empty() ? std::string("unnamed") : page.colourModel) + " " +
                                      std::to_string(page.bitsPerSample) + "x" + std::to_string(page.samplesPerPixel));
      }
    }
    ++holdings.pages;
    directory = file.number(first + entryBytes * *entries, fieldBytes, big);
  }
  if (holdings.pages == 0) return std::nullopt;
  return holdings;
}

std::string psdColourModel(std::uint64_t mode) {
  switch (mode) {
    case 0: return "bitmap";
    case 1: return "grey";
    case 2: return "indexed";
    case 3: return "RGB";
    case 4: return "CMYK";
    case 7: return "multichannel";
    case 8: return "duotone";
    case 9: return "Lab";
    default: return "mode " + std::to_string(mode);
  }
}

std::optional<FileHoldings> psdHoldings(HeaderReader& file) {
  const auto version = file.number(4, 2, true);
  const auto channels = file.number(12, 2, true);
  const auto depth = file.number(22, 2, true);
  const auto mode = file.number(24, 2, true);
  if (!version || (*version != 1 && *version != 2) || !channels || !depth || !mode) return std::nullopt;
  FileHoldings holdings;
  holdings.kind = "PSD";
  holdings.colourModel = psdColourModel(*mode);
  holdings.bitsPerSample = int(*depth);
  holdings.samplesPerPixel = int(*channels);
  // The colour mode data and the image resources, each behind its length; then the
  // layer and mask section, whose layer part starts with the count of layers.
  std::uint64_t at = 26;
  for (int section = 0; section < 2; ++section) {
    const auto length = file.number(at, 4, true);
    if (!length) return std::nullopt;
    at += 4 + *length;
  }
  const int lengthBytes = *version == 2 ? 8 : 4;
  const auto sectionLength = file.number(at, lengthBytes, true);
  if (!sectionLength) return std::nullopt;
  if (*sectionLength >= std::uint64_t(lengthBytes) + 2) {
    const auto layerInfoLength = file.number(at + std::uint64_t(lengthBytes), lengthBytes, true);
    if (layerInfoLength && *layerInfoLength >= 2) {
      const auto count = file.number(at + 2 * std::uint64_t(lengthBytes), 2, true);
      if (count) holdings.layers = std::abs(int(std::int16_t(std::uint16_t(*count))));
    }
  }
  return holdings;
}

/// A PNG's holdings from its header chunk, as what its picture holds: a palette is
/// colour of 8 bits a sample, and grey of fewer bits than 8 is 8 (a writer that keeps
/// them as such loses nothing).
std::optional<FileHoldings> pngHoldings(HeaderReader& file) {
  unsigned char header[18] = {};
  // The signature (8 bytes), the chunk's length (4) and its type, then the width and
  // height (8) and the depth and colour type.
  if (!file.read(8, header, sizeof header) || std::memcmp(header + 4, "IHDR", 4) != 0) return std::nullopt;
  const int depth = header[16];
  FileHoldings holdings;
  holdings.kind = "PNG";
  holdings.bitsPerSample = std::max(depth, 8);
  switch (header[17]) {
    case 0: holdings.colourModel = "grey", holdings.samplesPerPixel = 1; break;
    case 2: holdings.colourModel = "RGB", holdings.samplesPerPixel = 3; break;
    case 3: holdings.colourModel = "RGB", holdings.samplesPerPixel = 3, holdings.bitsPerSample = 8; break;
    case 4: holdings.colourModel = "grey", holdings.samplesPerPixel = 2; break;
    case 6: holdings.colourModel = "RGB", holdings.samplesPerPixel = 4; break;
    default: return std::nullopt;
  }
  // An animation control chunk before the first image data counts the frames. Each
  // chunk's length is checked against the file: a chunk that runs past its end ends the
  // walk.
  std::uint64_t at = 8 + 12 + 13;
  for (int chunks = 0; chunks < 4096; ++chunks) {
    const auto length = file.number(at, 4, true);
    char type[4] = {};
    if (!length || *length > 0x7FFFFFFF || !file.read(at + 4, type, 4)) break;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "acTL", 4) == 0) {
      const auto frames = *length >= 8 ? file.number(at + 8, 4, true) : std::nullopt;
      if (frames && *frames >= 1 && *frames <= 0x7FFFFFFF) holdings.frames = int(*frames);
      break;
    }
    at += 12 + *length;
  }
  return holdings;
}

/// The next header token of a PNM file from `at` (comments skipped), or empty past the
/// header's first kilobytes.
std::string pnmToken(HeaderReader& file, std::uint64_t& at) {
  std::string token;
  char c = 0;
  while (at < 4096 && file.read(at, &c, 1)) {
    ++at;
    if (c == '#') {
      while (at < 4096 && file.read(at, &c, 1) && c != '\n' && c != '\r') ++at;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      if (!token.empty()) return token;
      continue;
    }
    token += c;
    if (token.size() > 16) return {};
  }
  return {};
}

int bitsOfMaxval(const std::string& token) {
  if (token.empty() || token.size() > 5 || token.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int maxval = std::atoi(token.c_str());
  return maxval < 1 ? 0 : maxval <= 255 ? 8 : maxval <= 65535 ? 16 : 0;
}

/// A PBM, PGM or PPM file's holdings from its header: the depth its maximum value needs
/// (a bitmap as 8-bit grey, as a PNG's fewer bits are).
std::optional<FileHoldings> pnmHoldings(HeaderReader& file, char type) {
  FileHoldings holdings;
  holdings.kind = "PNM";
  const bool colour = type == '3' || type == '6';
  holdings.colourModel = colour ? "RGB" : "grey";
  holdings.samplesPerPixel = colour ? 3 : 1;
  std::uint64_t at = 2;
  for (int i = 0; i < 2; ++i)
    if (pnmToken(file, at).find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  if (type == '1' || type == '4') {
    holdings.bitsPerSample = 8;
    return holdings;
  }
  holdings.bitsPerSample = bitsOfMaxval(pnmToken(file, at));
  if (holdings.bitsPerSample == 0) return std::nullopt;
  return holdings;
}

/// A PAM file's holdings from its header lines, up to ENDHDR.
std::optional<FileHoldings> pamHoldings(HeaderReader& file) {
  FileHoldings holdings;
  holdings.kind = "PAM";
  std::uint64_t at = 2;
  for (int tokens = 0; tokens < 64; ++tokens) {
    const std::string key = pnmToken(file, at);
    if (key.empty()) return std::nullopt;
    if (key == "ENDHDR") break;
    if (key == "MAXVAL") holdings.bitsPerSample = bitsOfMaxval(pnmToken(file, at));
    else if (key == "DEPTH") holdings.samplesPerPixel = std::atoi(pnmToken(file, at).c_str());
  }
  if (holdings.bitsPerSample == 0 || holdings.samplesPerPixel < 1 || holdings.samplesPerPixel > 16)
    return std::nullopt;
  holdings.colourModel = holdings.samplesPerPixel >= 3 ? "RGB" : "grey";
  return holdings;
}

/// An SGI file's holdings: its bytes a channel and its channels.
std::optional<FileHoldings> sgiHoldings(HeaderReader& file) {
  const auto bytes = file.number(3, 1, true);
  const auto channels = file.number(10, 2, true);
  if (!bytes || (*bytes != 1 && *bytes != 2) || !channels || *channels < 1) return std::nullopt;
  FileHoldings holdings;
  holdings.kind = "SGI";
  holdings.bitsPerSample = int(*bytes) * 8;
  holdings.samplesPerPixel = *channels >= 3 ? int(*channels) : 1;
  holdings.colourModel = *channels >= 3 ? "RGB" : "grey";
  return holdings;
}

/// A JPEG 2000 file's holdings: the precision of its components from the image header
/// box of a JP2 file (or, for varying precisions, the largest of its per-component box),
/// or from the size marker of a bare codestream.
std::optional<FileHoldings> jp2Holdings(HeaderReader& file, bool codestream) {
  FileHoldings holdings;
  holdings.kind = "JP2";
  int components = 0, bits = 0;
  auto precision = [](std::uint64_t byte) { return int(byte & 0x7F) + 1; };
  if (codestream) {
    const auto count = file.number(40, 2, true);
    if (!count || *count < 1 || *count > 16384) return std::nullopt;
    components = int(*count);
    for (int i = 0; i < components; ++i) {
      const auto size = file.number(42 + 3 * std::uint64_t(i), 1, true);
      if (!size) return std::nullopt;
      bits = std::max(bits, precision(*size));
    }
  } else {
    // The top-level boxes, then the header box's own.
    std::uint64_t at = 0, end = file.length();
    bool inHeader = false;
    for (int boxes = 0; boxes < 256 && at + 8 <= end && (!components || bits == 0); ++boxes) {
      const auto length = file.number(at, 4, true);
      char type[4] = {};
      if (!length || !file.read(at + 4, type, 4)) return std::nullopt;
      std::uint64_t size = *length, body = at + 8;
      if (size == 1) {
        const auto wide = file.number(at + 8, 8, true);
        if (!wide) return std::nullopt;
        size = *wide;
        body = at + 16;
      } else if (size == 0) {
        size = end - at;
      }
      if (size < body - at || size > end - at) return std::nullopt;
      if (!inHeader && std::memcmp(type, "jp2h", 4) == 0) {
        inHeader = true;
        end = at + size;
        at = body;
        continue;
      }
      if (inHeader && std::memcmp(type, "ihdr", 4) == 0) {
        const auto count = file.number(body + 8, 2, true);
        const auto depth = file.number(body + 10, 1, true);
        if (!count || !depth || *count < 1) return std::nullopt;
        components = int(*count);
        if (*depth != 255) bits = precision(*depth);
      } else if (inHeader && std::memcmp(type, "bpcc", 4) == 0) {
        for (std::uint64_t i = body; i < at + size; ++i)
          if (const auto depth = file.number(i, 1, true)) bits = std::max(bits, precision(*depth));
      }
      at += size;
    }
    if (!components || bits == 0) return std::nullopt;
  }
  holdings.bitsPerSample = bits <= 8 ? 8 : bits <= 16 ? 16 : bits;
  holdings.samplesPerPixel = components;
  holdings.colourModel = components >= 3 ? "RGB" : "grey";
  return holdings;
}

/// The kind of holdings a file's first bytes promise: TIFF (either byte order), PSD, PNG,
/// the depth-holding PNM, PAM, SGI and JPEG 2000, or none.
enum class HoldingsKind { none, tiffLittle, tiffBig, psd, png, pnm, pam, sgi, jp2, j2k };
HoldingsKind holdingsKindOf(HeaderReader& file) {
  unsigned char magic[4] = {};
  if (!file.read(0, magic, 4)) return HoldingsKind::none;
  // A TIFF's byte order and a version its directories are read by (42, 43 for BigTIFF,
  // or a camera raw's own word): other kinds open with "II" or "MM" too (JPEG XR) and
  // hold no TIFF directories.
  const bool little = magic[0] == 'I' && magic[1] == 'I', big = magic[0] == 'M' && magic[1] == 'M';
  if (little || big) {
    const unsigned version = little ? magic[2] | unsigned(magic[3]) << 8 : unsigned(magic[2]) << 8 | magic[3];
    if (!isTIFFVersion(version)) return HoldingsKind::none;
    return little ? HoldingsKind::tiffLittle : HoldingsKind::tiffBig;
  }
  if (magic[0] == '8' && magic[1] == 'B' && magic[2] == 'P' && magic[3] == 'S') return HoldingsKind::psd;
  if (magic[0] == 0x89 && magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G') return HoldingsKind::png;
  const bool space = magic[2] == ' ' || magic[2] == '\t' || magic[2] == '\n' || magic[2] == '\r' || magic[2] == '#';
  if (magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6' && space) return HoldingsKind::pnm;
  if (magic[0] == 'P' && magic[1] == '7' && space) return HoldingsKind::pam;
  if (magic[0] == 0x01 && magic[1] == 0xDA && magic[2] <= 1) return HoldingsKind::sgi;
  if (magic[0] == 0xFF && magic[1] == 0x4F && magic[2] == 0xFF && magic[3] == 0x51) return HoldingsKind::j2k;
  unsigned char box[12] = {};
  static constexpr unsigned char kJP2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
  if (file.read(0, box, sizeof box) && std::memcmp(box, kJP2Signature, sizeof box) == 0) return HoldingsKind::jp2;
  return HoldingsKind::none;
}

}  // namespace

std::optional<FileHoldings> readFileHoldings(const std::string& path) {
  HeaderReader file(path);
  switch (holdingsKindOf(file)) {
    case HoldingsKind::tiffLittle: return tiffHoldings(file, false);
    case HoldingsKind::tiffBig: return tiffHoldings(file, true);
    case HoldingsKind::psd: return psdHoldings(file);
    case HoldingsKind::png: return pngHoldings(file);
    case HoldingsKind::pnm: {
      char type = 0;
      if (!file.read(1, &type, 1)) return std::nullopt;
      return pnmHoldings(file, type);
    }
    case HoldingsKind::pam: return pamHoldings(file);
    case HoldingsKind::sgi: return sgiHoldings(file);
    case HoldingsKind::jp2: return jp2Holdings(file, false);
    case HoldingsKind::j2k: return jp2Holdings(file, true);
    case HoldingsKind::none: break;
  }
  return std::nullopt;
}

bool promisesHoldings(const std::string& path) {
  HeaderReader file(path);
  return holdingsKindOf(file) != HoldingsKind::none;
}

namespace {
/// The pictures a multi-picture JPEG (a stereo pair) holds: the number of images its
/// MP index names, read from the "MPF" APP2 segment before the first scan; none for a
/// file that is no JPEG or has no such index. Every read is checked against the file.
std::optional<std::uint64_t> mpoPictures(const std::string& path) {
  HeaderReader file(path);
  unsigned char soi[2] = {};
  if (!file.read(0, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return std::nullopt;
  std::uint64_t at = 2;
  for (int segments = 0; segments < 4096; ++segments) {
    unsigned char head[4] = {};
    if (!file.read(at, head, 4) || head[0] != 0xFF) return std::nullopt;
    if (head[1] == 0xDA || head[1] == 0xD9) return std::nullopt;
    const std::uint64_t size = std::uint64_t(head[2]) << 8 | head[3];
    if (size < 2) return std::nullopt;
    unsigned char tag[4] = {};
    if (head[1] == 0xE2 && size >= 2 + 4 + 8 && file.read(at + 4, tag, 4) && std::memcmp(tag, "MPF", 4) == 0) {
      const std::uint64_t base = at + 8, end = at + 2 + size;
      unsigned char order[2] = {};
      if (!file.read(base, order, 2)) return std::nullopt;
      const bool big = order[0] == 'M' && order[1] == 'M';
      if (!big && !(order[0] == 'I' && order[1] == 'I')) return std::nullopt;
      const auto directory = file.number(base + 4, 4, big);
      if (!directory || base + *directory + 2 > end) return std::nullopt;
      const auto entries = file.number(base + *directory, 2, big);
      if (!entries) return std::nullopt;
      for (std::uint64_t i = 0; i < *entries; ++i) {
        const std::uint64_t entry = base + *directory + 2 + 12 * i;
        if (entry + 12 > end) return std::nullopt;
        const auto id = file.number(entry, 2, big);
        if (id && *id == 0xB001) return file.number(entry + 8, 4, big);
      }
      return std::nullopt;
    }
    at += 2 + size;
  }
  return std::nullopt;
}

/// Whether the file's first bytes name a kind of pages and layers (TIFF, PSD).
bool holdsPages(const std::string& path) {
  HeaderReader file(path);
  const HoldingsKind kind = holdingsKindOf(file);
  return kind == HoldingsKind::tiffLittle || kind == HoldingsKind::tiffBig || kind == HoldingsKind::psd;
}

/// "CMYK 16x5" in words: "CMYK, 16 bits a sample, 5 channels".
std::string pageWords(const std::string& page) {
  const std::size_t space = page.rfind(' '), x = page.rfind('x');
  if (space == std::string::npos || x == std::string::npos || x < space) return page;
  return page.substr(0, space) + ", " + page.substr(space + 1, x - space - 1) + " bits a sample, " + page.substr(x + 1) +
         " channels";
}
}  // namespace

namespace {
/// The kinds whose writers pick their colour model from the picture, so that only the
/// depth of the samples tells a loss: PNG, PNM, PAM, SGI and JPEG 2000.
bool holdsDepthOnly(const std::string& kind) {
  return kind == "PNG" || kind == "PNM" || kind == "PAM" || kind == "SGI" || kind == "JP2";
}
}  // namespace

namespace {
/// A TIFF's SampleFormat in words: "signed", "floating-point", "unsigned".
std::string sampleFormatWords(int format) {
  switch (format) {
    case 1: return "unsigned";
    case 2: return "signed";
    case 3: return "floating-point";
    default: return "format " + std::to_string(format);
  }
}
}  // namespace

std::string holdingsLost(const FileHoldings& held, const FileHoldings& written, int askedBitsPerPixel) {
  const bool depthAsked = askedBitsPerPixel > 0;
  // A PNG's own holdings (or another depth-only kind's) are compared only when that kind
  // is written again: another format written under its name is the one the user named.
  if (holdsDepthOnly(held.kind) && written.kind != held.kind) return {};
  if (held.kind != written.kind) return "its " + held.kind + " format";
  if (holdsDepthOnly(held.kind)) {
    // A PNG's writer picks its colour type from the picture (grey for grey pixels, no
    // alpha where all is opaque, a palette), so only the depth of the samples tells a
    // loss. A colour depth asked of a grey file asks for colour, not for fewer bits.
    const bool bitsAsked = depthAsked && !(held.colourModel == "grey" && askedBitsPerPixel > 16);
    if (!bitsAsked && written.bitsPerSample < held.bitsPerSample)
      return "its " + std::to_string(held.bitsPerSample) + " bits a sample (it would be written with " +
             std::to_string(written.bitsPerSample) + ")";
    if (written.frames < held.frames)
      return "its " + std::to_string(held.frames) + " frames (it would be written with " +
             std::to_string(written.frames) + ")";
    return {};
  }
  // A depth of 8 bits a pixel or fewer asked may replace colours, never a file's CMYK
  // plates: those are lost whatever was asked.
  if (held.colourModel != written.colourModel &&
      !(depthAsked && askedBitsPerPixel <= 8 && held.colourModel != "CMYK"))
    return "its " + held.colourModel + " colour model (it would be written as " + written.colourModel + ")";
  if (!depthAsked && held.bitsPerSample != written.bitsPerSample)
    return "its " + std::to_string(held.bitsPerSample) + " bits a sample (it would be written with " +
           std::to_string(written.bitsPerSample) + ")";
  if (!depthAsked && held.sampleFormat != written.sampleFormat)
    return "its " + sampleFormatWords(held.sampleFormat) + " samples (it would be written with " +
           sampleFormatWords(written.sampleFormat) + " ones)";
  if (!depthAsked && held.samplesPerPixel > written.samplesPerPixel)
    return "its " + std::to_string(held.samplesPerPixel) + " channels (it would be written with " +
           std::to_string(written.samplesPerPixel) + ")";
  if (held.layers > written.layers)
    return (held.layers == 1 ? std::string("its layer") : "its " + std::to_string(held.layers) + " layers") +
           " (it would be written with " + (written.layers ? std::to_string(written.layers) : std::string("none")) +
           ")";
  if (held.pages > written.pages)
    return "its " + std::to_string(held.pages) + " pages (it would be written with " + std::to_string(written.pages) + ")";
  for (std::size_t i = 0; i < held.laterPages.size() && i < written.laterPages.size(); ++i)
    if (held.laterPages[i] != written.laterPages[i])
      return "its page " + std::to_string(i + 2) + " (" + pageWords(held.laterPages[i]) + "; it would be written as " +
             pageWords(written.laterPages[i]) + ")";
  return {};
}

namespace {
thread_local KeepWhatFileHolds* currentGuard = nullptr;

/// What a file converted from `source` and written at `writtenPath` lost of the source:
/// its CMYK plates or their depth, in a kind that holds them, or a later page, in the
/// source's kind.
std::string conversionLost(const std::string& source, const std::string& writtenPath, bool coloursAsked,
                           int page) {
  std::optional<FileHoldings> held = readFileHoldings(source);
  const std::optional<FileHoldings> written = readFileHoldings(writtenPath);
  // A TIFF or PSD source whose header cannot be read whole (a later page's directory cut
  // away) gives no proof that what was read of it is all it holds.
  if (!held && holdsPages(source)) return "what it holds (its header cannot be read to tell)";
  // A source or a written kind outside the rule (JPEG) holds nothing to compare.
  if (!held || !written) return {};
  if (page > 0) {
    // The file of one later page is compared with that page ("CMYK 16x5"), and holds no
    // other.
    if (std::size_t(page) > held->laterPages.size()) return {};
    const std::string& words = held->laterPages[std::size_t(page - 1)];
    const std::size_t space = words.rfind(' '), x = words.rfind('x');
    if (space == std::string::npos || x == std::string::npos || x < space) return {};
    held->colourModel = words.substr(0, space);
    held->bitsPerSample = std::atoi(words.c_str() + space + 1);
    held->samplesPerPixel = std::atoi(words.c_str() + x + 1);
    held->layers = 0;
    held->laterPages.clear();
  }
  // A kind whose writer picks its colour model from the picture (PNG, JPEG 2000, SGI,
  // netpbm), on either side, tells a loss by the depth of its samples alone: more than
  // 8 bits written with fewer (or with fewer than 16, which is all the readers keep of
  // deeper ones) that the user did not ask for.
  // A TIFF of another photometric (SGI's LogLuv, whose 16 bits code light, not a
  // sample's depth, and come as their rendering) is not judged so.
  if (holdsDepthOnly(held->kind) || holdsDepthOnly(written->kind)) {
    if (!coloursAsked && held->colourModel.rfind("photometric ", 0) != 0 && held->bitsPerSample > 8 && written->bitsPerSample < std::min(held->bitsPerSample, 16))
      return "its " + std::to_string(held->bitsPerSample) + " bits a sample (it would be written with " +
             std::to_string(written->bitsPerSample) + ")";
    return {};
  }
  if (!coloursAsked && held->colourModel == "CMYK") {
    if (written->colourModel != "CMYK")
      return "its CMYK plates (it would be written as " + written->colourModel + ")";
    if (written->bitsPerSample < held->bitsPerSample)
      return "its CMYK plates' " + std::to_string(held->bitsPerSample) + " bits a sample (it would be written with " +
             std::to_string(written->bitsPerSample) + ")";
  }
  // In any colour model, a kind that holds them keeps the source's 16 bits, its alpha
  // or extra channels and its layers, unless the user named the colours.
  if (!coloursAsked && held->bitsPerSample >= 16 && written->bitsPerSample < 16)
    return "its " + std::to_string(held->bitsPerSample) + " bits a sample (it would be written with " +
           std::to_string(written->bitsPerSample) + ")";
  if (!coloursAsked && held->colourModel == written->colourModel && written->samplesPerPixel < held->samplesPerPixel)
    return "its " + std::to_string(held->samplesPerPixel) + " channels (it would be written with " +
           std::to_string(written->samplesPerPixel) + ")";
  if (written->kind == "PSD" && held->layers > written->layers)
    return (held->layers == 1 ? std::string("its layer") : "its " + std::to_string(held->layers) + " layers") +
           " (it would be written with " + (written->layers ? std::to_string(written->layers) : std::string("none")) +
           ")";
  if (held->kind == written->kind)
    for (std::size_t i = 0; i < held->laterPages.size() && i < written->laterPages.size(); ++i)
      if (held->laterPages[i] != written->laterPages[i])
        return "its page " + std::to_string(i + 2) + " (" + pageWords(held->laterPages[i]) +
               "; it would be written as " + pageWords(written->laterPages[i]) + ")";
  return {};
}
}  // namespace

std::string cmykPlatesNotHeld(const std::string& source, ODDocumentData* document, std::uint32_t format) {
  constexpr std::int32_t kCMYKColourMode = 5;
  constexpr std::uint32_t kTIFF = 0x54494646, kJPEG = 0x4A504547, kPSD = 0x38425053;  // 'TIFF' 'JPEG' '8BPS'
  if (!document || (format != kTIFF && format != kJPEG && format != kPSD)) return {};
  const std::optional<FileHoldings> held = readFileHoldings(source);
  if (!held || held->colourModel != "CMYK") return {};
  // A CMYK document keeps its plates (or, changed, has them made again as an edit of a
  // CMYK picture does); one its reader gave as RGB has none of the file's.
  if (document->bildPtr()->FarbModus == kCMYKColourMode) return {};
  return "its CMYK plates (" + std::to_string(held->bitsPerSample) + " bits a sample, " +
         std::to_string(held->samplesPerPixel) + " channels) are held only as their RGB rendering, and new plates "
         "made from it would not be the file's";
}

KeepWhatFileHolds::KeepWhatFileHolds(std::string path, int askedBitsPerPixel)
    : path_(std::move(path)), askedBitsPerPixel_(askedBitsPerPixel), previous_(currentGuard) {
  currentGuard = this;
}

KeepWhatFileHolds::KeepWhatFileHolds(std::string destination, Conversion conversion)
    : path_(std::move(destination)), askedBitsPerPixel_(0), conversion_(std::move(conversion)), previous_(currentGuard) {
  currentGuard = this;
}

KeepWhatFileHolds::~KeepWhatFileHolds() { currentGuard = previous_; }

KeepWhatFileHolds* KeepWhatFileHolds::current() { return currentGuard; }

int KeepWhatFileHolds::sourcePages() const {
  if (!conversion_) return 1;
  const std::optional<FileHoldings> held = readFileHoldings(conversion_->source);
  return held ? std::max(held->pages, 1) : 1;
}

bool KeepWhatFileHolds::convertsUnaskedTo(const std::string& targetPath) const {
  if (!conversion_ || conversion_->coloursAsked) return false;
  std::error_code error;
  const auto same = std::filesystem::weakly_canonical(targetPath, error);
  return !error && same == std::filesystem::weakly_canonical(path_, error) && !error;
}

bool KeepWhatFileHolds::standsFor(const std::string& targetPath) const {
  std::error_code error;
  const auto same = std::filesystem::weakly_canonical(targetPath, error);
  return !error && same == std::filesystem::weakly_canonical(path_, error) && !error;
}

namespace {
thread_local HoldingsRefusalNote* currentNote = nullptr;
}  // namespace

HoldingsRefusalNote::HoldingsRefusalNote() : previous_(currentNote) { currentNote = this; }
HoldingsRefusalNote::~HoldingsRefusalNote() { currentNote = previous_; }
HoldingsRefusalNote* HoldingsRefusalNote::current() { return currentNote; }

bool KeepWhatFileHolds::accepts(const std::string& targetPath, const std::string& writtenPath) {
  if (conversion_ && page_) {
    // Every file of a conversion written one file a page holds one page of the source,
    // under that page's own name.
    refusal_ = conversionLost(conversion_->source, writtenPath, conversion_->coloursAsked, *page_);
    return refusal_.empty();
  }
  if (!standsFor(targetPath)) return true;
  if (conversion_) {
    refusal_ = conversionLost(conversion_->source, writtenPath, conversion_->coloursAsked, 0);
    return refusal_.empty();
  }
  // A stereo pair (or any multi-picture JPEG) keeps every picture its index names.
  if (const auto pictures = mpoPictures(targetPath); pictures && *pictures > 1) {
    const std::uint64_t kept = mpoPictures(writtenPath).value_or(1);
    if (kept < *pictures) {
      refusal_ = "its " + std::to_string(*pictures) + " pictures (it would be written with " + std::to_string(kept) + ")";
      return false;
    }
  }
  std::optional<FileHoldings> held = readFileHoldings(targetPath);
  if (held && flatteningAllowed_) held->layers = 0;
  if (!held) {
    // A file of a kind outside the rule is written as any other; but a TIFF, PSD or PNG
    // whose holdings cannot be read gives no proof that its writer keeps them.
    if (!promisesHoldings(targetPath)) return true;
    refusal_ = "what it holds (its header cannot be read to tell)";
    return false;
  }
  const std::optional<FileHoldings> written = readFileHoldings(writtenPath);
  // A PNG written over in another format (one whose holdings are not read) is the
  // format the user named, as holdingsLost says of the others.
  std::string lost = written             ? holdingsLost(*held, *written, askedBitsPerPixel_)
                     : holdsDepthOnly(held->kind) ? std::string()
                                           : "its " + held->kind + " format";
  if (lost.empty()) return true;
  refusal_ = std::move(lost);
  return false;
}

}  // namespace od
