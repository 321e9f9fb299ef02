// Shared by the tests of this folder: files of the small raster formats built from
// their layouts.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Formats/Retro/RetroTestSupport.h"
#include "Backend/Utils/HostServices.h"

namespace od::test {

inline void le32(Bytes& b, std::size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = UInt8(v >> (8 * i));
}

// A DDS header of an uncompressed layout with the given masks, then the pixel bytes.
inline Bytes ddsFile(UInt32 width, UInt32 height, UInt32 bits, UInt32 pixelFlags, UInt32 red, UInt32 green, UInt32 blue,
              const Bytes& pixels, UInt32 caps2 = 0, const char* code = nullptr) {
  Bytes b(128, 0);
  std::memcpy(b.data(), "DDS ", 4);
  le32(b, 4, 124);
  le32(b, 8, 0x1007);
  le32(b, 12, height);
  le32(b, 16, width);
  le32(b, 76, 32);
  le32(b, 80, pixelFlags);
  if (code) std::memcpy(b.data() + 84, code, 4);
  le32(b, 88, bits);
  le32(b, 92, red);
  le32(b, 96, green);
  le32(b, 100, blue);
  le32(b, 112, caps2);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// A PIC header of the given size and packets (chained, type, mask each), then data.
inline Bytes picFile(int width, int height, std::initializer_list<std::array<int, 3>> packets, const Bytes& data,
              const std::string& comment = "") {
  Bytes b;
  put32(b, 0x5380F634);
  put32(b, 0x4029999A);
  Bytes text(80, 0);
  std::memcpy(text.data(), comment.data(), std::min<std::size_t>(80, comment.size()));
  b.insert(b.end(), text.begin(), text.end());
  b.insert(b.end(), {'P', 'I', 'C', 'T'});
  be16(b, width);
  be16(b, height);
  put32(b, 0x3F800000);
  be16(b, 3);
  be16(b, 0);
  for (const auto& p : packets) b.insert(b.end(), {UInt8(p[0]), 8, UInt8(p[1]), UInt8(p[2])});
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// An RLA file: active window left..right and bottom..top, colour and matte channel
// counts, then one scanline of runs per row (channel data: runs of count + 1).
inline Bytes rlaFile(int left, int right, int bottom, int top, int colours, int mattes, const std::vector<Bytes>& channels,
              int rows, const char* kind = "rgb") {
  Bytes b(740, 0);
  const auto at16 = [&](std::size_t o, int v) { b[o] = UInt8(v >> 8), b[o + 1] = UInt8(v); };
  at16(8, left), at16(10, right), at16(12, bottom), at16(14, top);
  at16(20, colours), at16(22, mattes);
  std::memcpy(b.data() + 580, kind, std::strlen(kind));
  std::memcpy(b.data() + 144, "a title", 7);
  std::memcpy(b.data() + 400, "renderer\xFFjunk", 13);
  std::memcpy(b.data() + 614, "12:00", 5);
  const std::size_t table = b.size();
  b.resize(table + 4 * std::size_t(rows));
  for (int i = 0; i < rows; ++i) {
    const UInt32 offset = UInt32(b.size());
    for (int k = 0; k < 4; ++k) b[table + 4 * std::size_t(i) + std::size_t(k)] = UInt8(offset >> (24 - 8 * k));
    for (const Bytes& c : channels) {
      Bytes data = c;
      data.back() = UInt8(data.back() + i);  // each scanline its own last value
      be16(b, int(data.size()));
      b.insert(b.end(), data.begin(), data.end());
    }
  }
  return b;
}

struct Segment {
  UInt8 marker;
  Bytes body;  // after the marker: the length and the data (for SOS also the scan)
};

// A baseline stream's segments up to and including the scan (its entropy data to EOI).
inline std::vector<Segment> segmentsOf(const Bytes& jpeg) {
  std::vector<Segment> out;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const UInt8 marker = jpeg[at + 1];
    const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (marker == 0xDA) {
      out.push_back({marker, Bytes(jpeg.begin() + long(at + 2), jpeg.end() - 2)});
      break;
    }
    out.push_back({marker, Bytes(jpeg.begin() + long(at + 2), jpeg.begin() + long(at + 2 + length))});
    at += 2 + length;
  }
  return out;
}

// What a Seattle FilmWorks file makes of a JPEG stream: some leading bytes, the marker
// codes replaced, the Huffman tables left out, the JFIF name overwritten.
inline Bytes sfwOf(const Bytes& jpeg) {
  Bytes out = {'S', 'F', 'W', '9', '4', 'A', 0, 1, 2, 3, 0xFF, 0, 0xFF, 0xC8};
  out.insert(out.end(), {0xFF, 0xC8});
  for (const Segment& s : segmentsOf(jpeg)) {
    UInt8 code = 0;
    switch (s.marker) {
      case 0xE0: code = 0xD0; break;
      case 0xDB: code = 0xCB; break;
      case 0xC0: code = 0xA0; break;
      case 0xDA: code = 0xCA; break;
      case 0xC4: continue;  // the standard tables are left out
      default: code = 0xE5; break;  // any other code reads as a comment
    }
    out.insert(out.end(), {0xFF, code});
    Bytes body = s.body;
    if (s.marker == 0xE0) std::memcpy(body.data() + 2, "SFW9", 4);
    out.insert(out.end(), body.begin(), body.end());
  }
  out.insert(out.end(), {0xFF, 0xC9, 7, 7});
  return out;
}

// ---- The small modules' files, built from their layouts --------------------------------

// n bytes of a fixed pseudo-random sequence.
inline Bytes seededBytes(std::size_t n, unsigned seed) {
  Bytes b(n);
  unsigned s = seed;
  for (UInt8& v : b) v = UInt8((s = s * 1103515245u + 12345u) >> 16);
  return b;
}

inline void putBE(Bytes& b, UInt32 v, int n) {
  for (int i = n - 1; i >= 0; --i) b.push_back(UInt8(v >> (8 * i)));
}

// A Gatan file: FF FF (after 00 "=" and 8 more bytes with the prefix), the size, width,
// height, bytes per pixel and data type, then the samples.
inline Bytes gatanFile(int width, int height, int bytesPerPixel, int type, const Bytes& samples, bool prefix = false,
                       int sizeError = 0) {
  Bytes b;
  if (prefix) b = {0, '=', 1, 2, 3, 4, 5, 6, 7, 8};
  b.insert(b.end(), {0xFF, 0xFF});
  putBE(b, UInt32(width * height * bytesPerPixel + 8 + sizeError), 4);
  for (int v : {width, height, bytesPerPixel, type}) putBE(b, UInt32(v), 2);
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

// A TCL file: version 1, width and height, "TCL" at 256, 8-bit samples from 512.
inline Bytes tclFile(int width, int height, const Bytes& samples) {
  Bytes b(512, 0);
  b[1] = 1, b[2] = UInt8(width >> 8), b[3] = UInt8(width), b[4] = UInt8(height >> 8), b[5] = UInt8(height);
  std::memcpy(b.data() + 256, "TCL", 3);
  b.insert(b.end(), samples.begin(), samples.end());
  return b;
}

// A BSB chart of depth 3: the header lines, 0x1A 0x00, the depth, then each row (its
// number, runs of (palette index, count), 0), the row index table and its offset.
struct BSBRun {
  int index;  // palette index (0 to 6)
  int count;  // pixels
};
inline Bytes bsbFile(const std::string& header, const std::vector<std::vector<BSBRun>>& rows) {
  Bytes b(header.begin(), header.end());
  b.insert(b.end(), {0x1A, 0x00, 3});
  std::vector<UInt32> offsets;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    offsets.push_back(UInt32(b.size()));
    b.push_back(UInt8(r + 1));
    for (const BSBRun& run : rows[r]) {
      const int n = run.count - 1;
      const UInt8 colour = UInt8((run.index + 1) << 4);
      if (n < 16) {
        b.push_back(UInt8(colour | n));
      } else {
        b.push_back(UInt8(0x80 | colour | (n >> 7)));
        b.push_back(UInt8(n & 0x7F));
      }
    }
    b.push_back(0);
  }
  const UInt32 table = UInt32(b.size());
  for (UInt32 o : offsets) putBE(b, o, 4);
  putBE(b, table, 4);
  return b;
}

// A Casio QV file: the magic, the directory (type and length of each block) and the
// blocks one after another.
inline Bytes camFile(const std::vector<std::pair<int, Bytes>>& blocks) {
  Bytes b = {0x07, 0x20, 0x4D, 0x4D};
  putBE(b, UInt32(blocks.size()), 2);
  for (const auto& [type, data] : blocks) {
    putBE(b, UInt32(type), 2);
    putBE(b, UInt32(data.size()), 4);
    b.insert(b.end(), 10, 0);
  }
  for (const auto& block : blocks) b.insert(b.end(), block.second.begin(), block.second.end());
  return b;
}

// An MSX picture file: the 7-byte header, 212 rows of 256 bytes and the given padding.
inline Bytes msxFile(unsigned seed, std::size_t padding = 0) {
  Bytes b = {0xFE, 0, 0, 0xFF, 0xD3, 0, 0};
  const Bytes rows = seededBytes(256 * 212, seed);
  b.insert(b.end(), rows.begin(), rows.end());
  b.insert(b.end(), padding, 0);
  return b;
}

// A TealPaint record: its header (28 bytes), the name line and the pixel bytes.
struct TealRecord {
  int width, height, depth;
  std::string name;
  Bytes pixels;
  bool compressed = false;
};
// A Palm database of the records: the record count at 76, the list from 78.
inline Bytes tealPaintFile(const std::vector<TealRecord>& records) {
  Bytes b(78 + 8 * records.size() + 2, 0);
  b[76] = UInt8(records.size() >> 8), b[77] = UInt8(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TealRecord& r = records[i];
    const UInt32 at = UInt32(b.size());
    for (int k = 0; k < 4; ++k) b[78 + 8 * i + std::size_t(k)] = UInt8(at >> (24 - 8 * k));
    Bytes head(28, 0);
    const auto put = [&](std::size_t o, UInt32 v, int n) {
      for (int k = 0; k < n; ++k) head[o + std::size_t(k)] = UInt8(v >> (8 * (n - 1 - k)));
    };
    put(0, 28, 4);
    put(16, 28, 4);
    put(8, UInt32(28 + r.name.size()), 4);
    head[21] = r.compressed ? 1 : 0;
    put(22, UInt32(r.width), 2), put(24, UInt32(r.height), 2), put(26, UInt32(r.depth), 2);
    b.insert(b.end(), head.begin(), head.end());
    b.insert(b.end(), r.name.begin(), r.name.end());
    b.insert(b.end(), r.pixels.begin(), r.pixels.end());
  }
  return b;
}

// The entropy-coded data of every scan of a stream, in order.
inline std::vector<Bytes> scansOf(const Bytes& jpeg) {
  std::vector<Bytes> scans;
  for (std::size_t at = 2; at + 4 <= jpeg.size();) {
    if (jpeg[at] != 0xFF) break;
    const UInt8 marker = jpeg[at + 1];
    if (marker == 0xD9) break;
    const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    at += 2 + length;
    if (marker != 0xDA) continue;
    std::size_t end = at;
    while (end + 1 < jpeg.size() &&
           !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
      ++end;
    scans.emplace_back(jpeg.begin() + long(at), jpeg.begin() + long(end));
    at = end;
  }
  return scans;
}

// A Casio type-3 block of a stream of three one-component scans (480 × 240, Y sampled
// 3 × 2): the four header words, the two tables as the DQT segments hold them, the scans.
inline Bytes casioBlockOf(const Bytes& jpeg) {
  Bytes tables;
  for (const Segment& s : segmentsOf(jpeg))
    if (s.marker == 0xDB) tables.insert(tables.end(), s.body.begin() + 3, s.body.begin() + 3 + 64);
  const std::vector<Bytes> scans = scansOf(jpeg);
  Bytes b;
  putBE(b, 0, 2);
  for (const Bytes& scan : scans) putBE(b, UInt32(scan.size()), 2);
  b.insert(b.end(), tables.begin(), tables.end());
  for (const Bytes& scan : scans) b.insert(b.end(), scan.begin(), scan.end());
  return b;
}

// A Mavica 411 file of a stream: a 48-byte header ("BM", the offset of the markers at
// 10, "JPEG" at 30), then the stream without its quantisation tables.
inline Bytes mavicaOf(const Bytes& jpeg) {
  Bytes b(48, 0);
  b[0] = 'B', b[1] = 'M', b[10] = 48;
  std::memcpy(b.data() + 30, "JPEG", 4);
  b.insert(b.end(), {0xFF, 0xD8});
  for (std::size_t at = 2; at + 4 <= jpeg.size();) {
    const UInt8 marker = jpeg[at + 1];
    const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (marker == 0xDA) {
      b.insert(b.end(), jpeg.begin() + long(at), jpeg.end());
      break;
    }
    if (marker != 0xDB) b.insert(b.end(), jpeg.begin() + long(at), jpeg.begin() + long(at + 2 + length));
    at += 2 + length;
  }
  return b;
}

/// The bytes of a text.
inline Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

/// A pattern picture whose top left pixel is red: a reader that turns or flips the
/// picture moves it.
inline RGBPicture redCornerPicture(SInt64 width, SInt64 height, int colours, unsigned seed = 7) {
  RGBPicture p = patternPicture(width, height, colours, seed);
  p.rgb[0] = 255, p.rgb[1] = p.rgb[2] = 0;
  return p;
}

// A MacDraw file: the page size (in units of four pixels) at 170 and 172, the
// objects from 512, the list's end (type 0 and 8 bytes) after them.
inline Bytes macDrawFile(int pageWidth, int pageHeight, const std::vector<Bytes>& objects) {
  Bytes b(512, 0);
  std::memcpy(b.data(), "DRWG", 4);
  b[170] = UInt8(pageHeight >> 8), b[171] = UInt8(pageHeight);
  b[172] = UInt8(pageWidth >> 8), b[173] = UInt8(pageWidth);
  for (const Bytes& o : objects) b.insert(b.end(), o.begin(), o.end());
  b.insert(b.end(), 8, 0);
  return b;
}

// A 24-byte box object: type, pen byte 4, fill byte 6, and its top, left, bottom,
// right (big-endian at 8, 12, 16, 20).
inline Bytes macDrawBox(int type, int fill, int top, int left, int bottom, int right) {
  Bytes o(24, 0);
  o[0] = UInt8(type), o[4] = 2, o[6] = UInt8(fill);
  const int fields[4] = {top, left, bottom, right};
  for (int i = 0; i < 4; ++i) {
    o[std::size_t(8 + 4 * i)] = UInt8(fields[i] >> 8);
    o[std::size_t(9 + 4 * i)] = UInt8(fields[i]);
  }
  return o;
}

/// The alpha a reader gives a file, as grey triples; empty when it declines.
inline RGBPicture alphaReadWith(const Reader& reader, const Bytes& file, const std::string& name = "x") {
  CodecHarness h;
  if (!reader(h.args(file, name))) return {};
  const Bytes rgba = h.rgba();
  RGBPicture p{h.rec()->Breite, h.rec()->Hoehe, {}};
  for (std::size_t i = 3; i < rgba.size(); i += 4) p.rgb.insert(p.rgb.end(), {rgba[i], rgba[i], rgba[i]});
  return p;
}

/// Records the notes the program shows while it lives (a writer's note on a save).
struct NoteRecorder {
  std::vector<std::string> notes;
  NoteRecorder() {
    HostServices s;
    s.noteAlert = [this](const std::string& m) {
      notes.push_back(m);
      return true;
    };
    installHostServices(std::move(s));
  }
  ~NoteRecorder() { resetHostServices(); }
};

// An XCF layer as xcfFile lays it out: channel-interleaved pixels of its size,
// coded as long literal runs, unless the tiles' data are given as they stand.
struct XCFLayer {
  SInt32 type = 1;
  std::string name = "L";
  SInt64 width = 1, height = 1;
  int channels = 4;
  Bytes pixels;
  int opacity = -1;  // -1: no opacity property
  SInt32 x = 0, y = 0;
  std::vector<Bytes> tiles = {};
  // Patches of the written tile offset table: (tile, offset); 0xFFFFFFFF: past the end.
  std::vector<std::pair<int, UInt32>> tableOverrides = {};
};

inline void at32(Bytes& b, std::size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = UInt8(v >> (24 - 8 * i));
}

// One channel of a tile of the layer's pixels as long literals (code 128, 16-bit count).
inline Bytes xcfLiteralTile(const XCFLayer& l, SInt64 column, SInt64 row) {
  const SInt64 tw = std::min<SInt64>(64, l.width - 64 * column), th = std::min<SInt64>(64, l.height - 64 * row);
  Bytes out;
  for (int c = 0; c < l.channels; ++c) {
    out.insert(out.end(), {128, UInt8((tw * th) >> 8), UInt8(tw * th)});
    for (SInt64 y = 0; y < th; ++y)
      for (SInt64 x = 0; x < tw; ++x)
        out.push_back(l.pixels[std::size_t(((64 * row + y) * l.width + 64 * column + x) * l.channels + c)]);
  }
  return out;
}

inline Bytes xcfFile(SInt32 width, SInt32 height, const std::vector<XCFLayer>& layers, const Bytes& imageProps = {},
              const char* version = "file", UInt32 base = 0, bool compression = true) {
  Bytes b(std::begin("gimp xcf "), std::end("gimp xcf ") - 1);
  b.insert(b.end(), version, version + 4);
  b.push_back(0);
  put32(b, UInt32(width));
  put32(b, UInt32(height));
  put32(b, base);
  if (compression) b.insert(b.end(), {0, 0, 0, 17, 0, 0, 0, 1, 1});
  b.insert(b.end(), imageProps.begin(), imageProps.end());
  b.insert(b.end(), 8, 0);
  const std::size_t table = b.size();
  b.insert(b.end(), 4 * (layers.size() + 2), 0);
  for (std::size_t k = 0; k < layers.size(); ++k) {
    const XCFLayer& l = layers[k];
    at32(b, table + 4 * k, UInt32(b.size()));
    put32(b, UInt32(l.width));
    put32(b, UInt32(l.height));
    put32(b, UInt32(l.type));
    put32(b, UInt32(l.name.size() + 1));
    b.insert(b.end(), l.name.begin(), l.name.end());
    b.push_back(0);
    if (l.opacity >= 0) put32(b, 6), put32(b, 4), put32(b, UInt32(l.opacity));
    put32(b, 15), put32(b, 8), put32(b, UInt32(l.x)), put32(b, UInt32(l.y));
    put32(b, 0), put32(b, 0);
    const std::size_t hierarchyAt = b.size();
    put32(b, 0), put32(b, 0);
    at32(b, hierarchyAt, UInt32(b.size()));
    put32(b, UInt32(l.width)), put32(b, UInt32(l.height)), put32(b, UInt32(l.channels));
    put32(b, UInt32(b.size() + 8)), put32(b, 0);
    put32(b, UInt32(l.width)), put32(b, UInt32(l.height));
    const SInt64 across = (l.width + 63) / 64, tiles = across * ((l.height + 63) / 64);
    const std::size_t tileTable = b.size();
    b.insert(b.end(), 4 * std::size_t(tiles + 1), 0);
    for (SInt64 t = 0; t < tiles; ++t) {
      at32(b, tileTable + 4 * std::size_t(t), UInt32(b.size()));
      const Bytes data = l.tiles.empty() ? xcfLiteralTile(l, t % across, t / across) : l.tiles[std::size_t(t)];
      b.insert(b.end(), data.begin(), data.end());
    }
    for (auto [t, offset] : l.tableOverrides)
      at32(b, tileTable + 4 * std::size_t(t), offset == 0xFFFFFFFF ? UInt32(b.size() + 10) : offset);
  }
  return b;
}

// Channel-interleaved pixels of a layer whose every pixel tells its place.
inline Bytes placedPixels(SInt64 width, SInt64 height, int channels, UInt8 alpha = 255) {
  Bytes p;
  for (SInt64 y = 0; y < height; ++y)
    for (SInt64 x = 0; x < width; ++x) {
      const UInt8 v[4] = {UInt8(x), UInt8(y), UInt8(x ^ y), alpha};
      p.insert(p.end(), v, v + channels);
    }
  return p;
}

}  // namespace od::test
