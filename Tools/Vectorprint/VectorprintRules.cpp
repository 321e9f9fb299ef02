#include "Tools/Vectorprint/VectorprintRules.h"

#include <libxml/xmlreader.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <tuple>

namespace od::vectorprint {

namespace {

std::optional<double> number(const std::string& text) {
  double v = 0;
  if (text.empty()) return 0.0;  // an empty value counts as 0
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::string standardPath(const std::string& path, const std::string& currentFolder) {
  std::string p = path;
  if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/')) {
    const char* home = std::getenv("HOME");
    if (home && *home) p = std::string(home) + p.substr(1);
  }
  std::filesystem::path full(p);
  if (full.is_relative()) full = std::filesystem::path(currentFolder) / full;
  return full.lexically_normal().string();
}

}  // namespace

std::optional<Options> parseCommandLine(const std::vector<std::string>& arguments, const std::string& currentFolder) {
  Options o;
  bool seenWidth = false, seenHeight = false, seenTime = false;
  std::size_t i = 0;
  for (; i < arguments.size() && !arguments[i].empty() && arguments[i][0] == '-'; i += 2) {
    const std::string& name = arguments[i];
    bool* seen = name == "-maxw" ? &seenWidth : name == "-maxh" ? &seenHeight : name == "-time" ? &seenTime : nullptr;
    if (!seen || *seen || i + 1 >= arguments.size()) return std::nullopt;
    const std::optional<double> v = number(arguments[i + 1]);
    if (!v) return std::nullopt;
    *seen = true;
    (name == "-maxw" ? o.maxWidth : name == "-maxh" ? o.maxHeight : o.time) = *v;
  }
  if (i >= arguments.size()) return std::nullopt;
  o.svgPath = standardPath(arguments[i], currentFolder);
  if (i + 1 < arguments.size()) {
    o.pdfPath = standardPath(arguments[i + 1], currentFolder);
  } else {
    o.pdfPath = std::filesystem::path(o.svgPath).replace_extension("pdf").string();
  }
  return o;
}

std::optional<double> parseLength(const std::string& text, double defaultLength, const FontLengths& font) {
  // The number: digits, a point, an exponent, at the very start.
  std::size_t end = 0;
  const char* begin = text.c_str();
  char* stop = nullptr;
  const double value = std::strtod(begin, &stop);
  if (stop == begin || std::isspace(static_cast<unsigned char>(text[0])) || !std::isfinite(value)) return std::nullopt;
  end = std::size_t(stop - begin);
  // Lengths come out in points; a CSS pixel (and a number without a unit, which is one)
  // is 1/96 inch, three quarters of a point.
  constexpr double kPointsPerPixel = 72.0 / 96.0;
  if (end == text.size()) return value * kPointsPerPixel;
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n' || text[end] == '\r'))
    ++end;
  const std::string units = "emexpxptpccmmmin%";
  std::size_t unitEnd = end;
  while (unitEnd < text.size() && units.find(text[unitEnd]) != std::string::npos) ++unitEnd;
  if (unitEnd == end || unitEnd != text.size()) return std::nullopt;
  const std::string unit = text.substr(end);
  if (unit == "em") return value * font.em;
  if (unit == "ex") return value * font.ex;
  if (unit == "px") return value * kPointsPerPixel;
  if (unit == "pt") return value;
  if (unit == "pc") return value * 12;
  if (unit == "cm") return value * 28.35;
  if (unit == "mm") return value * 2.835;
  if (unit == "in") return value * 72;
  if (unit == "%") return defaultLength;
  return std::nullopt;
}

std::optional<Size> drawingSize(const std::string& svgPath, double maxWidth, double maxHeight, const FontLengths& font) {
  // Only the start of the document is read, up to the root element: no network, no
  // entities substituted, and the reader never builds a tree.
  std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader(
      xmlReaderForFile(svgPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      &xmlFreeTextReader);
  if (!reader) return std::nullopt;
  Size size{maxWidth, maxHeight};
  for (int steps = 0; steps < 10000; ++steps) {
    const int read = xmlTextReaderRead(reader.get());
    if (read != 1) return std::nullopt;  // ended or malformed before any svg element
    if (xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT) continue;
    const xmlChar* name = xmlTextReaderConstLocalName(reader.get());
    if (!name || std::string(reinterpret_cast<const char*>(name)) != "svg") continue;
    for (const auto& [attribute, target, fallback] :
         {std::tuple{"width", &size.width, maxWidth}, std::tuple{"height", &size.height, maxHeight}}) {
      xmlChar* value = xmlTextReaderGetAttribute(reader.get(), reinterpret_cast<const xmlChar*>(attribute));
      if (!value) continue;
      *target = parseLength(reinterpret_cast<const char*>(value), fallback, font).value_or(0);
      xmlFree(value);
    }
    return size;
  }
  return std::nullopt;
}

}  // namespace od::vectorprint
