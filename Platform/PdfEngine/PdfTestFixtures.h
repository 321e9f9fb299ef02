// PDF fixtures the PDF tests make at run time: vector pages through Ghostscript's
// ps2pdf, files written object by object (for pictures, inline images and forms placed
// exactly), and the PNM output of pdftoppm read back.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ToolSupport.h"

namespace od::test {

/// A PDF of `pages` pages of width x height points drawn by PostScript: page n has a red
/// bar n x 10 points wide, a blue disc and a grey text line, on no background.
inline bool makeVectorPDF(const std::string& path, int width, int height, int pages = 1) {
  std::ostringstream ps;
  ps << "%!PS\n<< /PageSize [" << width << " " << height << "] >> setpagedevice\n";
  for (int n = 1; n <= pages; ++n) {
    ps << "1 0 0 setrgbcolor 20 20 " << n * 10 << " " << height / 3 << " rectfill\n"
       << "0 0 1 setrgbcolor " << width * 2 / 3 << " " << height / 2 << " " << height / 5 << " 0 360 arc fill\n"
       << "0.4 setgray /Helvetica findfont 18 scalefont setfont 30 " << height - 40 << " moveto (Page " << n
       << ") show\nshowpage\n";
  }
  const std::string psPath = path + ".ps";
  std::ofstream(psPath) << ps.str();
  return runCommand("ps2pdf -dAutoRotatePages=/None " + psPath + " " + path);
}

/// A PDF assembled from object bodies (object n is bodies[n - 1]; object 1 must be the
/// catalog), with a correct cross-reference table.
inline std::string assemblePDF(const std::vector<std::string>& bodies) {
  std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

/// A stream object's body.
inline std::string streamObject(const std::string& dictionaryEntries, const std::string& data) {
  return "<< " + dictionaryEntries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

/// Grey samples of a w x h picture (a diagonal ramp).
inline std::string greyRamp(int w, int h) {
  std::string s;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s += char((x * 7 + y * 13) & 0xFF);
  return s;
}

struct PNMImage {
  int width = 0, height = 0, channels = 0;
  std::vector<std::uint8_t> samples;
};

/// A binary PGM (P5) or PPM (P6) file of maximum value 255.
inline PNMImage readPNM(const std::string& path) {
  PNMImage image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> image.width >> image.height >> maxValue;
  in.get();
  image.channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
  image.samples.assign(std::istreambuf_iterator<char>(in), {});
  if (!image.channels || maxValue != 255 ||
      image.samples.size() < std::size_t(image.width) * image.height * image.channels)
    image = PNMImage{};
  return image;
}

}  // namespace od::test

// Fontconfig (loaded by poppler's text rendering) keeps its configuration until the
// process ends; the leak checker of the sanitizer builds is told so.
extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
