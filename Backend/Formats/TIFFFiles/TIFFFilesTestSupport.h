// Test support of this folder: TIFF files built entry by entry (several directories,
// any field type, data blocks placed after the directories), a small LZW encoder of both
// bit orders, and reading a TIFF into a fresh document.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/CoreContextSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od::test {

/// One entry: its type and either values (SHORT, LONG, DOUBLE as numbers; RATIONAL as
/// numerator, denominator pairs) or, with blob set, the index of a data block whose
/// offset becomes the value (StripOffsets and similar).
struct TiffEntry {
  UInt16 type = 4;
  std::vector<double> values;
  int blob = -1;
};

/// A directory: tags in any order (written sorted) and the data blocks it refers to.
struct TiffPage {
  std::map<UInt16, TiffEntry> tags;
  std::vector<Bytes> blobs;
  TiffPage& set(UInt16 tag, UInt16 type, std::vector<double> values) {
    tags[tag] = TiffEntry{type, std::move(values), -1};
    return *this;
  }
  /// Adds a block and an entry (LONG) whose value is its offset.
  TiffPage& blob(UInt16 tag, Bytes data) {
    blobs.push_back(std::move(data));
    tags[tag] = TiffEntry{4, {}, int(blobs.size()) - 1};
    return *this;
  }
  /// A one-strip image: the strip and its byte count.
  TiffPage& strip(Bytes data) {
    const double count = double(data.size());
    blob(273, std::move(data));
    return set(279, 4, {count});
  }
};

inline Bytes buildTiff(const std::vector<TiffPage>& pages, bool littleEndian = true) {
  Bytes out = {UInt8(littleEndian ? 'I' : 'M'), UInt8(littleEndian ? 'I' : 'M'), 0, 0, 0, 0, 0, 0};
  const auto put = [&](std::size_t at, UInt64 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
      out[at + std::size_t(i)] = UInt8(littleEndian ? v >> (8 * i) : v >> (8 * (bytes - 1 - i)));
  };
  const auto append = [&](UInt64 v, int bytes) {
    out.resize(out.size() + std::size_t(bytes));
    put(out.size() - std::size_t(bytes), v, bytes);
  };
  put(2, 42, 2);
  std::size_t linkAt = 4;
  for (const TiffPage& page : pages) {
    // Blocks first, then the arrays, then the directory.
    std::vector<std::size_t> blobAt;
    for (const Bytes& b : page.blobs) {
      if (out.size() % 2) out.push_back(0);
      blobAt.push_back(out.size());
      out.insert(out.end(), b.begin(), b.end());
    }
    std::map<UInt16, std::size_t> arrayAt;
    const auto size = [](UInt16 type) { return type == 3 ? 2 : type == 5 || type == 12 ? 8 : type == 1 || type == 2 || type == 7 ? 1 : 4; };
    const auto writeValue = [&](UInt16 type, double v, double second) {
      if (type == 3) append(UInt64(v), 2);
      else if (type == 5) append(UInt64(v), 4), append(UInt64(second), 4);
      else if (type == 12) {
        UInt64 bits;
        std::memcpy(&bits, &v, 8);
        append(bits, 8);
      } else if (type == 11) {
        float f = float(v);
        UInt32 bits;
        std::memcpy(&bits, &f, 4);
        append(bits, 4);
      } else if (type == 1 || type == 2 || type == 7) append(UInt64(v), 1);
      else append(UInt64(SInt64(v)), 4);
    };
    for (const auto& [tag, e] : page.tags) {
      if (e.blob >= 0) continue;
      const std::size_t n = e.type == 5 ? e.values.size() / 2 : e.values.size();
      if (n * std::size_t(size(e.type)) <= 4) continue;
      if (out.size() % 2) out.push_back(0);
      arrayAt[tag] = out.size();
      for (std::size_t i = 0; i < n; ++i)
        writeValue(e.type, e.values[e.type == 5 ? 2 * i : i], e.type == 5 ? e.values[2 * i + 1] : 0);
    }
    if (out.size() % 2) out.push_back(0);
    put(linkAt, out.size(), 4);
    append(page.tags.size(), 2);
    for (const auto& [tag, e] : page.tags) {
      append(tag, 2);
      append(e.type, 2);
      const bool bytes = e.type == 1 || e.type == 2 || e.type == 7;
      const std::size_t n = e.blob >= 0 ? (bytes ? page.blobs[std::size_t(e.blob)].size() : 1)
                            : e.type == 5 ? e.values.size() / 2
                                          : e.values.size();
      append(n, 4);
      if (e.blob >= 0) {
        append(blobAt[std::size_t(e.blob)], 4);
      } else if (arrayAt.count(tag)) {
        append(arrayAt[tag], 4);
      } else {
        const std::size_t start = out.size();
        for (std::size_t i = 0; i < n; ++i) writeValue(e.type, e.values[i], 0);
        while (out.size() < start + 4) out.push_back(0);
      }
    }
    linkAt = out.size();
    append(0, 4);
  }
  return out;
}

/// The usual tags of an image: size, samples, one strip of the data, no compression.
inline TiffPage imagePage(UInt32 width, UInt32 height, std::vector<double> bitsPerSample, UInt16 photometric,
                          Bytes strip, UInt16 compression = 1) {
  TiffPage p;
  p.set(256, 4, {double(width)}).set(257, 4, {double(height)}).set(258, 3, bitsPerSample);
  p.set(259, 3, {double(compression)}).set(262, 3, {double(photometric)});
  p.set(277, 3, {double(bitsPerSample.size())}).set(278, 4, {double(height)});
  p.strip(std::move(strip));
  return p;
}

/// LZW codes of TIFF: new style (most significant bit first, early change) or old style
/// (least significant bit first, late change).
inline Bytes encodeLZW(const Bytes& data, bool oldStyle) {
  Bytes out;
  UInt64 acc = 0;
  int held = 0, width = 9, next = 258;
  const auto emit = [&](int code) {
    if (oldStyle) {
      acc |= UInt64(code) << held;
      held += width;
      while (held >= 8) out.push_back(UInt8(acc)), acc >>= 8, held -= 8;
    } else {
      acc = acc << width | UInt64(code);
      held += width;
      while (held >= 8) out.push_back(UInt8(acc >> (held - 8))), held -= 8;
    }
  };
  std::map<std::pair<int, UInt8>, int> table;
  emit(256);
  int prefix = -1;
  for (UInt8 c : data) {
    if (prefix < 0) {
      prefix = c;
      continue;
    }
    auto it = table.find({prefix, c});
    if (it != table.end()) {
      prefix = it->second;
      continue;
    }
    emit(prefix);
    table[{prefix, c}] = next++;
    const int early = oldStyle ? 0 : 1;
    if (next + early > (1 << width) - 0 && width < 12) ++width;
    if (next >= 4093) {
      emit(256);
      table.clear();
      next = 258;
      width = 9;
    }
    prefix = c;
  }
  if (prefix >= 0) emit(prefix);
  emit(257);
  if (held > 0) out.push_back(UInt8(oldStyle ? acc : acc << (8 - held)));
  return out;
}

/// A document and its context, and the read.
struct TiffRead {
  std::shared_ptr<ODBPrivateContextManager> context = makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  UInt8 shown = 0;
  T_BildRecS* rec() { return document->bildPtr(); }
  bool read(Bytes bytes, const std::string& name = "test.tif", bool preview = false, SInt32 pw = 0, SInt32 ph = 0) {
    return readTIFFImage(context.get(), document.get(), bytes.data(), SInt64(bytes.size()), nullptr, name, 1,
                         nullptr, preview, pw, ph, nullptr, &shown);
  }
  Bytes rgba() { return documentRGBA(document.get()); }
  std::string verfahren() { return std::string(reinterpret_cast<char*>(rec()->Verfahren + 1), rec()->Verfahren[0]); }
};

}  // namespace od::test
