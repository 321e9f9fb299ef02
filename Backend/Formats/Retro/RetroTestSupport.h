// Shared by the tests of this folder: pictures as RGB triples, portable pixmaps written
// for and read back from the netpbm tools, and a reader run over bytes of a file name.
#pragma once

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "tests/ToolSupport.h"

namespace od::test {

/// An RGB picture, top row first.
struct RGBPicture {
  SInt64 width = 0, height = 0;
  Bytes rgb;
  bool operator==(const RGBPicture&) const = default;
};
/// Failures show the size and the first samples.
inline void PrintTo(const RGBPicture& p, std::ostream* os) {
  *os << p.width << " x " << p.height << ":";
  for (std::size_t i = 0; i < p.rgb.size() && i < 18; ++i) *os << " " << int(p.rgb[i]);
}

inline Bytes ppmBytes(const RGBPicture& p) {
  const std::string head = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), p.rgb.begin(), p.rgb.end());
  return out;
}

/// A binary P6 file; empty for anything else.
inline RGBPicture parsePPM(const Bytes& b) {
  RGBPicture p;
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') return p;
  std::size_t at = 2;
  long values[3] = {};
  for (long& v : values) {
    while (at < b.size() && (b[at] == ' ' || b[at] == '\n' || b[at] == '\r' || b[at] == '\t' || b[at] == '#')) {
      if (b[at] == '#')
        while (at < b.size() && b[at] != '\n') ++at;
      else
        ++at;
    }
    while (at < b.size() && b[at] >= '0' && b[at] <= '9') v = v * 10 + (b[at++] - '0');
  }
  ++at;
  if (values[2] != 255 || b.size() < at + std::size_t(values[0] * values[1] * 3)) return p;
  p.width = values[0], p.height = values[1];
  p.rgb.assign(b.begin() + long(at), b.begin() + long(at + std::size_t(p.width * p.height * 3)));
  return p;
}

/// Runs a command line with redirections of its own; true on status 0.
inline bool shell(const std::string& command) { return runCommand("{ " + command + "; }"); }

/// The tool's output of a file through ppmtoppm (any netpbm kind to P6).
inline RGBPicture netpbmPicture(const ScratchFolder& folder, const std::string& command) {
  const std::string out = folder.file("oracle.ppm");
  if (!shell(command + " 2>/dev/null | ppmtoppm 2>/dev/null | pnmdepth 255 > " + out + " 2>/dev/null")) return {};
  return parsePPM(readFileBytes(out));
}

/// The document's current image as RGB.
inline RGBPicture documentPicture(CodecHarness& h) {
  RGBPicture p;
  p.width = h.rec()->Breite, p.height = h.rec()->Hoehe;
  p.rgb = rgbOf(h.rgba());
  return p;
}

/// What a reader makes of a file; an empty picture when it declines or fails.
inline RGBPicture readWith(bool (*reader)(const CodecReadArgs&), const Bytes& file, const std::string& name = "x") {
  CodecHarness h;
  if (!reader(h.args(file, name))) return {};
  return documentPicture(h);
}

/// The largest difference of two pictures' samples; 256 when their sizes differ.
inline int largestDifference(const RGBPicture& a, const RGBPicture& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return 256;
  int d = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) d = std::max(d, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
  return d;
}

/// A picture of n distinct colours in a fixed pseudo-random pattern.
inline RGBPicture patternPicture(SInt64 width, SInt64 height, int colors, unsigned seed = 7) {
  RGBPicture p{width, height, {}};
  std::vector<std::array<UInt8, 3>> pal(static_cast<std::size_t>(colors));
  unsigned s = seed;
  const auto next = [&] { return s = s * 1103515245u + 12345u, UInt8(s >> 16); };
  for (auto& c : pal) c = {next(), next(), next()};
  if (colors == 2) pal = {{0, 0, 0}, {255, 255, 255}};
  for (SInt64 i = 0; i < width * height; ++i) {
    const auto& c = pal[std::size_t((next() + (i % 7)) % unsigned(colors))];
    p.rgb.insert(p.rgb.end(), c.begin(), c.end());
  }
  return p;
}

}  // namespace od::test

