// The binary property-list writer ("bplist00"): a node tree of libplist written in
// time and memory linear in its nodes. Equal scalars (strings, keys, numbers, UIDs,
// dates, booleans) are written once and shared by reference, as the platform's own
// writer does; arrays, dictionaries and data are written where they occur.
//
// Layout: the header, the objects, the table of their offsets, then the trailer (the
// sizes of an offset and of an object reference, the number of objects, the top
// object's number and where the offset table starts), all numbers big-endian.
#include "Platform/Foundation/BinaryPlistWriter.h"

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace od::plistnodes {
namespace {

/// The bytes an unsigned number needs: 1, 2, 4 or 8.
unsigned bytesFor(std::uint64_t v) {
  if (v <= 0xFF) return 1;
  if (v <= 0xFFFF) return 2;
  if (v <= 0xFFFFFFFFu) return 4;
  return 8;
}

void putBigEndian(std::string& out, std::uint64_t v, unsigned size) {
  for (unsigned i = size; i-- > 0;) out.push_back(char((v >> (8 * i)) & 0xFF));
}

/// An integer object: a marker giving its size, then the value.
void putInteger(std::string& out, std::uint64_t v) {
  const unsigned size = bytesFor(v);
  out.push_back(char(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
  putBigEndian(out, v, size);
}

/// A marker with its count: in the low nibble below 15, else 15 and an integer object.
void putMarker(std::string& out, unsigned type, std::uint64_t count) {
  if (count < 15) {
    out.push_back(char(type | unsigned(count)));
  } else {
    out.push_back(char(type | 0x0F));
    putInteger(out, count);
  }
}

void putDouble(std::string& out, unsigned marker, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  out.push_back(char(marker));
  putBigEndian(out, bits, 8);
}

/// A string object: ASCII as it is, anything else as UTF-16 (big-endian); bytes that are
/// no UTF-8 become U+FFFD.
void putString(std::string& out, const char* s, std::size_t length) {
  bool ascii = true;
  for (std::size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(s[i]) < 0x80;
  if (ascii) {
    putMarker(out, 0x50, length);
    out.append(s, length);
    return;
  }
  std::vector<std::uint16_t> units;
  units.reserve(length);
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  for (std::size_t i = 0; i < length;) {
    std::uint32_t c = p[i];
    std::size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
    if (extra == 4 || (extra && i + extra >= length)) {
      units.push_back(0xFFFD);
      ++i;
      continue;
    }
    if (extra) {
      c &= 0x3Fu >> extra;
      bool valid = true;
      for (std::size_t k = 1; k <= extra; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) valid = false;
        c = (c << 6) | (p[i + k] & 0x3F);
      }
      const std::uint32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
      if (!valid || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        units.push_back(0xFFFD);
        ++i;
        continue;
      }
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      units.push_back(std::uint16_t(0xD800 + (c >> 10)));
      units.push_back(std::uint16_t(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(std::uint16_t(c));
    }
  }
  putMarker(out, 0x60, units.size());
  for (std::uint16_t u : units) putBigEndian(out, u, 2);
}

class Writer {
 public:
  Writer() : shared_(0, Hash{this}, Equal{this}) {}

  /// Numbers the node and everything below it; false for a node that cannot be written.
  bool number(plist_t node, int depth, std::uint64_t* index) {
    if (!node || depth > kMaximumDepth) return false;
    switch (plist_get_node_type(node)) {
      case PLIST_ARRAY: {
        // By index: libplist's array iterator walks the array from its start at every
        // step, while arrays built by appending find an item by its index at once.
        const std::uint32_t n = plist_array_get_size(node);
        return numberArray(n, [node](std::uint32_t i) { return plist_array_get_item(node, i); }, depth, index);
      }
      case PLIST_DICT: {
        *index = newContainer(0xD0);
        std::vector<std::uint64_t> keys, values;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        bool ok = iter != nullptr;
        while (ok) {
          char* key = nullptr;
          plist_t value = nullptr;
          plist_dict_next_item(node, iter, &key, &value);
          if (!key || !value) {
            std::free(key);
            break;
          }
          std::string bytes;
          putString(bytes, key, std::strlen(key));
          std::free(key);
          keys.push_back(scalar(bytes));
          std::uint64_t ref = 0;
          ok = number(value, depth + 1, &ref);
          values.push_back(ref);
        }
        std::free(iter);
        // The root's extra entry, last.
        if (ok && depth == 0 && lastKey_) {
          std::string bytes;
          putString(bytes, lastKey_, std::strlen(lastKey_));
          keys.push_back(scalar(bytes));
          std::uint64_t ref = 0;
          const std::vector<plist_t>& items = *lastItems_;
          ok = items.size() <= UINT32_MAX &&
               numberArray(std::uint32_t(items.size()), [&items](std::uint32_t i) { return items[i]; }, depth + 1,
                           &ref);
          values.push_back(ref);
        }
        if (ok) {
          keys.insert(keys.end(), values.begin(), values.end());
          setRefs(*index, keys);
        }
        return ok;
      }
      case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* data = plist_get_data_ptr(node, &length);
        std::string bytes;
        putMarker(bytes, 0x40, length);
        if (length) bytes.append(data, length);
        *index = unshared(std::move(bytes));
        return true;
      }
      default: {
        std::string bytes;
        if (!scalarBytes(node, &bytes)) return false;
        *index = scalar(bytes);
        return true;
      }
    }
  }

  /// Gives the root dictionary one more entry, last: key and an array of the items.
  void setLastEntry(const char* key, const std::vector<plist_t>* items) {
    lastKey_ = key;
    lastItems_ = items;
  }

  std::vector<std::uint8_t> finish(std::uint64_t top) {
    const std::uint64_t count = objects_.size();
    const unsigned refSize = bytesFor(count ? count - 1 : 0);
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      offsets[i] = out.size();
      const Object& o = objects_[i];
      if (o.marker) {
        const std::uint64_t entries = o.marker == 0xD0 ? o.length / 2 : o.length;
        putMarker(out, o.marker, entries);
        for (std::uint64_t k = 0; k < o.length; ++k) putBigEndian(out, refs_[o.start + k], refSize);
      } else {
        out.append(bytes_, o.start, o.length);
      }
    }
    const std::uint64_t tableAt = out.size();
    const unsigned offsetSize = bytesFor(tableAt);
    for (std::uint64_t offset : offsets) putBigEndian(out, offset, offsetSize);
    out.append(6, '\0');
    out.push_back(char(offsetSize));
    out.push_back(char(refSize));
    putBigEndian(out, count, 8);
    putBigEndian(out, top, 8);
    putBigEndian(out, tableAt, 8);
    return std::vector<std::uint8_t>(out.begin(), out.end());
  }

 private:
  /// An object: a scalar's or data's bytes (marker 0) or a container's references.
  struct Object {
    unsigned marker;
    std::uint64_t start, length;
  };
  struct Hash {
    const Writer* writer;
    std::size_t operator()(std::uint64_t index) const { return std::hash<std::string_view>()(writer->view(index)); }
  };
  struct Equal {
    const Writer* writer;
    bool operator()(std::uint64_t a, std::uint64_t b) const { return writer->view(a) == writer->view(b); }
  };

  std::string_view view(std::uint64_t index) const {
    const Object& o = objects_[index];
    return std::string_view(bytes_).substr(o.start, o.length);
  }

  static bool scalarBytes(plist_t node, std::string* bytes) {
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(node, &v);
        bytes->push_back(char(v ? 0x09 : 0x08));
        return true;
      }
      case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        putInteger(*bytes, v);
        return true;
      }
      case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        putDouble(*bytes, 0x23, v);
        return true;
      }
      case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        putDouble(*bytes, 0x33, double(sec) + double(usec) / 1e6);
        return true;
      }
      case PLIST_STRING:
      case PLIST_KEY: {
        std::uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        if (!s) return false;
        putString(*bytes, s, length);
        return true;
      }
      case PLIST_UID: {
        std::uint64_t v = 0;
        plist_get_uid_val(node, &v);
        const unsigned size = bytesFor(v);
        bytes->push_back(char(0x80 | (size - 1)));
        putBigEndian(*bytes, v, size);
        return true;
      }
      default:
        return false;
    }
  }

  /// An array of n items, item(i) the i-th.
  template <class Item>
  bool numberArray(std::uint32_t n, Item item, int depth, std::uint64_t* index) {
    *index = newContainer(0xA0);
    std::vector<std::uint64_t> refs(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      plist_t node = item(i);
      if (!node || !number(node, depth + 1, &refs[i])) return false;
    }
    setRefs(*index, refs);
    return true;
  }

  std::uint64_t newContainer(unsigned marker) {
    objects_.push_back(Object{marker, 0, 0});
    return objects_.size() - 1;
  }

  void setRefs(std::uint64_t index, const std::vector<std::uint64_t>& refs) {
    objects_[index].start = refs_.size();
    objects_[index].length = refs.size();
    refs_.insert(refs_.end(), refs.begin(), refs.end());
  }

  std::uint64_t unshared(std::string&& bytes) {
    objects_.push_back(Object{0, bytes_.size(), bytes.size()});
    bytes_.append(bytes);
    return objects_.size() - 1;
  }

  /// The number of an equal scalar written before, else of this one, added.
  std::uint64_t scalar(const std::string& bytes) {
    const std::uint64_t candidate = unshared(std::string(bytes));
    const auto [at, added] = shared_.insert(candidate);
    if (added) return candidate;
    objects_.pop_back();
    bytes_.resize(bytes_.size() - bytes.size());
    return *at;
  }

  std::vector<Object> objects_;
  std::string bytes_;
  std::vector<std::uint64_t> refs_;
  std::unordered_set<std::uint64_t, Hash, Equal> shared_;
  const char* lastKey_ = nullptr;
  const std::vector<plist_t>* lastItems_ = nullptr;
};

}  // namespace

std::vector<std::uint8_t> writeBinaryPropertyList(plist_t root) {
  if (!root) return {};
  Writer writer;
  std::uint64_t top = 0;
  if (!writer.number(root, 0, &top)) return {};
  return writer.finish(top);
}

std::vector<std::uint8_t> writeBinaryPropertyList(plist_t root, const char* lastKey, const std::vector<plist_t>& lastItems) {
  if (!root || plist_get_node_type(root) != PLIST_DICT || !lastKey) return {};
  Writer writer;
  writer.setLastEntry(lastKey, &lastItems);
  std::uint64_t top = 0;
  if (!writer.number(root, 0, &top)) return {};
  return writer.finish(top);
}

}  // namespace od::plistnodes
