#include "Backend/Formats/SaveRoutine/FileHoldings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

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

std::optional<FileHoldings> tiffHoldings(HeaderReader& file, bool big) {
  if (file.number(2, 2, big) != 42) return std::nullopt;  // classic TIFF only
  std::optional<std::uint64_t> directory = file.number(4, 4, big);
  FileHoldings holdings;
  holdings.kind = "TIFF";
  holdings.pages = 0;
  std::set<std::uint64_t> seen;
  while (directory && *directory != 0 && seen.insert(*directory).second && seen.size() <= 65536) {
    const std::optional<std::uint64_t> entries = file.number(*directory, 2, big);
    if (!entries) return std::nullopt;
    if (holdings.pages == 0) {
      holdings.samplesPerPixel = 1;
      holdings.bitsPerSample = 1;
      for (std::uint64_t i = 0; i < *entries; ++i) {
        const std::uint64_t at = *directory + 2 + 12 * i;
        const auto tag = file.number(at, 2, big);
        const auto type = file.number(at + 2, 2, big);
        const auto count = file.number(at + 4, 4, big);
        if (!tag || !type || !count) return std::nullopt;
        // The first value of a short or long entry, inline or at its offset.
        const int size = *type == 3 ? 2 : *type == 4 ? 4 : 0;
        std::optional<std::uint64_t> first;
        if (size) {
          const bool inline_ = std::uint64_t(size) * *count <= 4;
          const std::optional<std::uint64_t> where = inline_ ? std::optional<std::uint64_t>(at + 8) : file.number(at + 8, 4, big);
          if (where) first = file.number(*where, size, big);
        }
        if (*tag == 258 && first) holdings.bitsPerSample = int(*first);
        else if (*tag == 262 && first) holdings.colourModel = tiffColourModel(*first);
        else if (*tag == 277 && first) holdings.samplesPerPixel = int(*first);
      }
      if (holdings.colourModel.empty()) return std::nullopt;
    }
    ++holdings.pages;
    directory = file.number(*directory + 2 + 12 * *entries, 4, big);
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

}  // namespace

std::optional<FileHoldings> readFileHoldings(const std::string& path) {
  HeaderReader file(path);
  unsigned char magic[4] = {};
  if (!file.read(0, magic, 4)) return std::nullopt;
  if (magic[0] == 'I' && magic[1] == 'I') return tiffHoldings(file, false);
  if (magic[0] == 'M' && magic[1] == 'M') return tiffHoldings(file, true);
  if (magic[0] == '8' && magic[1] == 'B' && magic[2] == 'P' && magic[3] == 'S') return psdHoldings(file);
  return std::nullopt;
}

std::string holdingsLost(const FileHoldings& held, const FileHoldings& written, int askedBitsPerPixel) {
  const bool depthAsked = askedBitsPerPixel > 0;
  if (held.kind != written.kind) return "its " + held.kind + " format";
  if (held.colourModel != written.colourModel && !(depthAsked && askedBitsPerPixel <= 8))
    return "its " + held.colourModel + " colour model (it would be written as " + written.colourModel + ")";
  if (!depthAsked && held.bitsPerSample != written.bitsPerSample)
    return "its " + std::to_string(held.bitsPerSample) + " bits a sample (it would be written with " +
           std::to_string(written.bitsPerSample) + ")";
  if (!depthAsked && held.samplesPerPixel > written.samplesPerPixel)
    return "its " + std::to_string(held.samplesPerPixel) + " channels (it would be written with " +
           std::to_string(written.samplesPerPixel) + ")";
  if (held.layers > written.layers)
    return "its " + std::to_string(held.layers) + " layers (it would be written with " +
           (written.layers ? std::to_string(written.layers) : std::string("none")) + ")";
  if (held.pages > written.pages)
    return "its " + std::to_string(held.pages) + " pages (it would be written with " + std::to_string(written.pages) + ")";
  return {};
}

namespace {
thread_local KeepWhatFileHolds* currentGuard = nullptr;
}

KeepWhatFileHolds::KeepWhatFileHolds(std::string path, int askedBitsPerPixel)
    : path_(std::move(path)), askedBitsPerPixel_(askedBitsPerPixel), previous_(currentGuard) {
  currentGuard = this;
}

KeepWhatFileHolds::~KeepWhatFileHolds() { currentGuard = previous_; }

KeepWhatFileHolds* KeepWhatFileHolds::current() { return currentGuard; }

bool KeepWhatFileHolds::accepts(const std::string& targetPath, const std::string& writtenPath) {
  std::error_code error;
  const auto same = std::filesystem::weakly_canonical(targetPath, error);
  if (error || same != std::filesystem::weakly_canonical(path_, error) || error) return true;
  const std::optional<FileHoldings> held = readFileHoldings(targetPath);
  if (!held) return true;
  const std::optional<FileHoldings> written = readFileHoldings(writtenPath);
  std::string lost = written ? holdingsLost(*held, *written, askedBitsPerPixel_) : "its " + held->kind + " format";
  if (lost.empty()) return true;
  refusal_ = std::move(lost);
  return false;
}

}  // namespace od
