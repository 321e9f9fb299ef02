// Shared by the tests of this folder: TIFF files built in memory, directory by directory,
// and the parse the reader makes of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/CoreContextSupport.h"
#include "Backend/Formats/TIFF/TIFFDirectory.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od::test {

/// One entry: its values are stored inline when they fit, else behind the directory.
struct TestEntry {
  UInt16 tag;
  UInt16 type;
  UInt32 count;
  std::vector<UInt8> values;  // in the file's byte order, as the builder writes them
  bool rawValueField = false; // values are the 4 bytes of the value field as they stand
};

class TiffBuilder {
 public:
  explicit TiffBuilder(bool littleEndian) : le_(littleEndian) {}

  std::vector<UInt8> u16s(const std::vector<UInt32>& v) const {
    std::vector<UInt8> out;
    for (UInt32 x : v) put(out, x, 2);
    return out;
  }
  std::vector<UInt8> u32s(const std::vector<UInt32>& v) const {
    std::vector<UInt8> out;
    for (UInt32 x : v) put(out, x, 4);
    return out;
  }
  TestEntry shorts(UInt16 tag, const std::vector<UInt32>& v) const { return {tag, 3, UInt32(v.size()), u16s(v)}; }
  TestEntry longs(UInt16 tag, const std::vector<UInt32>& v) const { return {tag, 4, UInt32(v.size()), u32s(v)}; }
  TestEntry rational(UInt16 tag, UInt32 num, UInt32 den) const { return {tag, 5, 1, u32s({num, den})}; }
  TestEntry ascii(UInt16 tag, const std::string& s) const {
    std::vector<UInt8> b(s.begin(), s.end());
    return {tag, 2, UInt32(b.size()), b};
  }
  TestEntry bytes(UInt16 tag, UInt16 type, const std::vector<UInt8>& b) const {
    return {tag, type, UInt32(b.size()), b};
  }
  /// An entry whose value field holds exactly this number (an offset of our choosing).
  TestEntry raw(UInt16 tag, UInt16 type, UInt32 count, UInt32 valueField) const {
    return {tag, type, count, u32s({valueField}), true};
  }

  /// Adds a directory; returns its index.
  int addDirectory(std::vector<TestEntry> entries) {
    dirs_.push_back({std::move(entries), -1});
    return int(dirs_.size()) - 1;
  }
  void link(int from, int to) { dirs_[size_t(from)].next = to; }
  /// The offset a directory gets in build().
  UInt32 offsetOf(int index) {
    layout();
    return offsets_[size_t(index)];
  }

  std::vector<UInt8> build() {
    layout();
    std::vector<UInt8> out;
    out.push_back(le_ ? 'I' : 'M');
    out.push_back(le_ ? 'I' : 'M');
    put(out, 42, 2);
    put(out, dirs_.empty() ? 0 : offsets_[0], 4);
    for (size_t d = 0; d < dirs_.size(); ++d) {
      const auto& entries = dirs_[d].entries;
      put(out, UInt32(entries.size()), 2);
      UInt32 external = offsets_[d] + 2 + 12 * UInt32(entries.size()) + 4;
      std::vector<UInt8> tail;
      for (const TestEntry& e : entries) {
        put(out, e.tag, 2);
        put(out, e.type, 2);
        put(out, e.count, 4);
        if (e.rawValueField || e.values.size() <= 4) {
          std::vector<UInt8> field = e.values;
          field.resize(4, 0);
          out.insert(out.end(), field.begin(), field.end());
        } else {
          put(out, external + UInt32(tail.size()), 4);
          tail.insert(tail.end(), e.values.begin(), e.values.end());
          if (tail.size() % 2) tail.push_back(0);
        }
      }
      put(out, dirs_[d].next >= 0 ? offsets_[size_t(dirs_[d].next)] : 0, 4);
      out.insert(out.end(), tail.begin(), tail.end());
    }
    out.resize(out.size() + 32, 0);  // room so that the last directory is not at the very end
    return out;
  }

 private:
  struct Dir {
    std::vector<TestEntry> entries;
    int next;
  };
  void put(std::vector<UInt8>& out, UInt32 v, int n) const {
    for (int i = 0; i < n; ++i) out.push_back(UInt8(le_ ? v >> (8 * i) : v >> (8 * (n - 1 - i))));
  }
  void layout() {
    offsets_.clear();
    UInt32 at = 8;
    for (const Dir& d : dirs_) {
      offsets_.push_back(at);
      at += 2 + 12 * UInt32(d.entries.size()) + 4;
      for (const TestEntry& e : d.entries)
        if (!e.rawValueField && e.values.size() > 4) at += UInt32((e.values.size() + 1) / 2 * 2);
    }
  }
  bool le_;
  std::vector<Dir> dirs_;
  std::vector<UInt32> offsets_;
};

/// A parse as the TIFF reader makes it, of the first directory of a file.
struct ParsedTIFF {
  std::shared_ptr<ODBPrivateContextManager> context = makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_TIFFDirRecS dir{};
  TIFFIgnoredTags ignored;
  SInt64 cursor = 0;

  ParsedTIFF() = default;
  ParsedTIFF(const ParsedTIFF&) = delete;
  ~ParsedTIFF() { disposeTIFFDirRecord(&dir); }

  static TIFFParseFlags readerFlags() {
    TIFFParseFlags f;
    f.initialise = f.followSubDirectories = f.reportCorrupt = f.recordUnknown = f.exifEnabled =
        f.captionFromDescription = true;
    return f;
  }
  void parse(const std::vector<UInt8>& file, const TIFFParseFlags& flags = readerFlags(), SInt64 offset = -1) {
    const bool le = file.size() > 1 && file[0] == 'I';
    if (offset < 0) {
      offset = le ? SInt64(file[4] | file[5] << 8 | file[6] << 16 | UInt32(file[7]) << 24)
                  : SInt64(UInt32(file[4]) << 24 | file[5] << 16 | file[6] << 8 | file[7]);
    }
    cursor = offset;
    parseTIFFDirectory(context.get(), file.data(), SInt64(file.size()), &cursor, le, &dir, document.get(), flags,
                       &ignored, 1, "test.tif", nullptr, nullptr);
  }
  std::string comment() const {
    const void* c = document->bildPtr()->KommentarPtr;
    std::string text = c ? std::string(static_cast<const char*>(c), getSizedBlockSize(c)) : std::string();
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
  }
};

}  // namespace od::test
