#include "Platform/Foundation/NestingScan.h"

#include <cstring>
#include <vector>

namespace od {
namespace {

// The text as a run of code units: bytes, or UTF-16/UTF-32 units told by a byte-order
// mark or by the zero bytes around a first '<'. Markup is ASCII, so comparing units
// with ASCII characters is exact in every width.
class Units {
 public:
  Units(const std::uint8_t* b, std::size_t length) : b_(b) {
    std::size_t start = 0;
    if (length >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
      width_ = 4, big_ = true, start = 4;
    } else if (length >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
      width_ = 4, big_ = false, start = 4;
    } else if (length >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
      width_ = 2, big_ = true, start = 2;
    } else if (length >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
      width_ = 2, big_ = false, start = 2;
    } else if (length >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] != 0) {
      width_ = 4, big_ = true;
    } else if (length >= 4 && b[0] != 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) {
      width_ = 4, big_ = false;
    } else if (length >= 2 && b[0] == 0 && b[1] != 0) {
      width_ = 2, big_ = true;
    } else if (length >= 2 && b[0] != 0 && b[1] == 0) {
      width_ = 2, big_ = false;
    }
    b_ += start;
    count_ = (length - start) / width_;
  }

  std::size_t size() const { return count_; }

  std::uint32_t operator[](std::size_t i) const {
    const std::uint8_t* p = b_ + i * width_;
    if (width_ == 1) return p[0];
    if (width_ == 2) return big_ ? std::uint32_t(p[0]) << 8 | p[1] : std::uint32_t(p[1]) << 8 | p[0];
    return big_ ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]
                : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
  }

  bool startsWith(std::size_t i, const char* text) const {
    const std::size_t n = std::strlen(text);
    if (i > count_ || count_ - i < n) return false;
    for (std::size_t k = 0; k < n; ++k)
      if ((*this)[i + k] != static_cast<unsigned char>(text[k])) return false;
    return true;
  }

  // The index just past the next occurrence of `text` from i; npos when there is none.
  std::size_t pastNext(std::size_t i, const char* text) const {
    const std::size_t n = std::strlen(text);
    for (; i < count_ && count_ - i >= n; ++i)
      if (startsWith(i, text)) return i + n;
    return npos;
  }

  static constexpr std::size_t npos = ~std::size_t(0);

 private:
  const std::uint8_t* b_;
  std::size_t count_ = 0;
  std::size_t width_ = 1;
  bool big_ = false;
};

// From just inside a tag's '<' to just past its '>', stepping over quoted values; npos
// when the tag is cut off. *empty tells a tag closed by "/>"; *subset a '[' outside quotes.
std::size_t pastTag(const Units& u, std::size_t i, bool* empty, bool* subset) {
  std::uint32_t quote = 0, last = 0;
  for (; i < u.size(); ++i) {
    const std::uint32_t c = u[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      *subset = true;
    } else if (c == '>') {
      *empty = last == '/';
      return i + 1;
    }
    last = c;
  }
  return Units::npos;
}

}  // namespace

NestingVerdict scanXMLNesting(const std::uint8_t* bytes, std::size_t length, NestingBounds bounds) {
  if (!bytes || length == 0) return NestingVerdict::fits;
  const Units u(bytes, length);
  long depth = 0;
  std::size_t elements = 0;
  std::size_t i = 0;
  while (i < u.size()) {
    if (u[i] != '<') {
      ++i;
      continue;
    }
    bool empty = false, subset = false;
    if (u.startsWith(i, "<!--")) {
      i = u.pastNext(i + 4, "-->");
    } else if (u.startsWith(i, "<![CDATA[")) {
      i = u.pastNext(i + 9, "]]>");
    } else if (u.startsWith(i, "<?")) {
      i = u.pastNext(i + 2, "?>");
    } else if (u.startsWith(i, "<!")) {
      i = pastTag(u, i + 2, &empty, &subset);
      if (subset) return NestingVerdict::damaged;
    } else if (u.startsWith(i, "</")) {
      i = pastTag(u, i + 2, &empty, &subset);
      if (depth == 0) return NestingVerdict::damaged;
      --depth;
    } else {
      i = pastTag(u, i + 1, &empty, &subset);
      if (++elements > bounds.objects) return NestingVerdict::tooMany;
      if (depth + 1 > bounds.depth) return NestingVerdict::tooDeep;
      if (!empty) ++depth;
    }
    if (i == Units::npos) return NestingVerdict::damaged;
  }
  return NestingVerdict::fits;
}

bool readBigEndianNumber(const std::uint8_t* b, std::size_t length, std::uint64_t at, std::size_t n,
                         std::uint64_t* out) {
  if (n < 1 || n > 8 || at > length || length - at < n) return false;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | b[at + i];
  *out = v;
  return true;
}

NestingVerdict scanBinaryPropertyListNesting(const std::uint8_t* b, std::size_t length, NestingBounds bounds) {
  if (!b || length < 8 + 32 || std::memcmp(b, "bplist00", 8) != 0) return NestingVerdict::damaged;
  const std::uint64_t trailer = length - 32;
  const std::size_t offsetSize = b[trailer + 6], refSize = b[trailer + 7];
  std::uint64_t objects = 0, top = 0, table = 0;
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 ||
      !readBigEndianNumber(b, length, trailer + 8, 8, &objects) || !readBigEndianNumber(b, length, trailer + 16, 8, &top) ||
      !readBigEndianNumber(b, length, trailer + 24, 8, &table) || objects > length || top >= objects || table > trailer ||
      (trailer - table) / offsetSize < objects)
    return NestingVerdict::damaged;

  // A container's references: where they start and how many (a dictionary's keys and
  // values together); false for a leaf object.
  auto children = [&](std::uint64_t index, std::uint64_t* at, std::uint64_t* count, bool* bad) {
    std::uint64_t offset = 0;
    if (!readBigEndianNumber(b, length, table + index * offsetSize, offsetSize, &offset) || offset >= table) {
      *bad = true;
      return false;
    }
    const std::uint8_t marker = b[offset];
    const std::uint8_t type = marker & 0xF0;
    if (type != 0xA0 && type != 0xC0 && type != 0xD0) return false;
    std::uint64_t n = marker & 0x0F;
    std::uint64_t refs = offset + 1;
    if (n == 0x0F) {
      if (offset + 1 >= table || (b[offset + 1] & 0xF0) != 0x10 || (b[offset + 1] & 0x0F) > 3) {
        *bad = true;
        return false;
      }
      const std::size_t size = std::size_t(1) << (b[offset + 1] & 0x0F);
      if (!readBigEndianNumber(b, length, offset + 2, size, &n)) {
        *bad = true;
        return false;
      }
      refs = offset + 2 + size;
    }
    const std::uint64_t per = type == 0xD0 ? 2 : 1;
    // Counts are checked against the room before the table before anything is multiplied.
    if (refs > table || n > (table - refs) / refSize / per) {
      *bad = true;
      return false;
    }
    *at = refs;
    *count = n * per;
    return true;
  };

  struct Frame {
    std::uint64_t index, at, count, next;
  };
  std::vector<Frame> path;
  path.reserve(std::size_t(bounds.depth) + 1);
  std::vector<bool> onPath(objects, false);
  std::size_t reached = 0;
  // Every place costs the walk here and the parser's copy later: their number is held
  // to the list's length, so that both take time linear in the bytes.
  const std::size_t places =
      length > bounds.objects / kBinaryPropertyListPlacesPerByte ? bounds.objects : length * kBinaryPropertyListPlacesPerByte;

  // Enters an object: counts it and, for a container, opens its level.
  auto enter = [&](std::uint64_t index) {
    if (++reached > bounds.objects) return NestingVerdict::tooMany;
    if (reached > places) return NestingVerdict::repeats;
    std::uint64_t at = 0, count = 0;
    bool bad = false;
    if (!children(index, &at, &count, &bad)) return bad ? NestingVerdict::damaged : NestingVerdict::fits;
    if (onPath[index]) return NestingVerdict::cycle;
    if (path.size() + 1 > std::size_t(bounds.depth)) return NestingVerdict::tooDeep;
    onPath[index] = true;
    path.push_back(Frame{index, at, count, 0});
    return NestingVerdict::fits;
  };

  NestingVerdict v = enter(top);
  while (v == NestingVerdict::fits && !path.empty()) {
    Frame& f = path.back();
    if (f.next == f.count) {
      onPath[f.index] = false;
      path.pop_back();
      continue;
    }
    std::uint64_t child = 0;
    if (!readBigEndianNumber(b, length, f.at + f.next * refSize, refSize, &child) || child >= objects)
      return NestingVerdict::damaged;
    ++f.next;
    v = enter(child);
  }
  return v;
}

const char* nestingVerdictText(NestingVerdict verdict) {
  switch (verdict) {
    case NestingVerdict::fits: return "fits its bounds";
    case NestingVerdict::tooDeep: return "nests too deeply";
    case NestingVerdict::tooMany: return "holds too many elements";
    case NestingVerdict::cycle: return "contains itself";
    case NestingVerdict::repeats: return "repeats its shared objects too often";
    case NestingVerdict::damaged: return "is damaged";
  }
  return "is damaged";
}

}  // namespace od
