/*
 * Fills printf-like formats from typed arguments and takes paths apart as plain strings, without
 * touching the disk. A localised format is translated first and filled afterwards, strictly from
 * left to right, so a translation must keep its conversions in the order of the English text. The
 * path helpers ignore trailing slashes, and the extension helpers build on the last component, so
 * a full stop in a folder's name never counts.
 */
#include "Browser/FileSystemModel/FileOperationTexts.h"

#include <cstdio>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

std::string fillFormat(std::string_view format, std::initializer_list<FormatArgument> arguments) {
  std::string out;
  auto next = arguments.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A percent sign that ends the format is copied as it stands: "50%" stays "50%".
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Flags, width and precision, then an optional length and the conversion.
    std::size_t end = i + 1;
    while (end < format.size() && std::string_view("0123456789.-+ #").find(format[end]) != std::string_view::npos) ++end;
    // The length letters stay out of the flags because integers are printed as long long: "%05ld"
    // with 7 becomes "%05lld" and gives "00007".
    const std::string_view flags = format.substr(i + 1, end - i - 1);
    while (end < format.size() && (format[end] == 'l' || format[end] == 'q')) ++end;
    if (end == format.size()) {
      out += format.substr(i);
      break;
    }
    const char conversion = format[end];
    // Moved before the argument check, so that a conversion without an argument vanishes whole,
    // letter included.
    i = end;
    if (next == arguments.end()) continue;
    const FormatArgument& a = *next++;
    char buffer[128];
    const std::string directive = "%" + std::string(flags);
    // Width and precision have no effect on texts. A number given here adds nothing, yet is used
    // up.
    if (conversion == '@' || conversion == 's') {
      if (const auto* s = std::get_if<std::string>(&a)) out += *s;
    } else if (conversion == 'f' || conversion == 'g') {
      double v = std::holds_alternative<double>(a) ? std::get<double>(a)
                 : std::holds_alternative<long long>(a) ? double(std::get<long long>(a)) : 0.0;
      std::snprintf(buffer, sizeof buffer, (directive + conversion).c_str(), v);
      out += buffer;
    } else {
      // A double loses its fraction, and a text counts as 0.
      long long v = std::holds_alternative<long long>(a) ? std::get<long long>(a)
                    : std::holds_alternative<double>(a) ? (long long)std::get<double>(a) : 0;
      if (conversion == 'u')
        std::snprintf(buffer, sizeof buffer, (directive + "llu").c_str(), (unsigned long long)v);
      else
        std::snprintf(buffer, sizeof buffer, (directive + "lld").c_str(), v);
      out += buffer;
    }
  }
  return out;
}

std::string localized(std::string_view english) { return getLocalizedString(english); }

std::string localizedFormat(std::string_view english, std::initializer_list<FormatArgument> arguments) {
  return fillFormat(getLocalizedString(english), arguments);
}

namespace paths {

std::string lastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p == "/" ? std::string() : p.substr(slash + 1);
}

std::string parentPath(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  // A bare name has no folder: the result is empty, not ".".
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : p.substr(0, slash);
}

std::string appendPathComponent(const std::string& folder, const std::string& name) {
  // Without a folder the name stays relative; a slash here would place it at the root.
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string pathExtension(const std::string& name) {
  const std::string last = lastPathComponent(name);
  const std::size_t dot = last.rfind('.');
  // "a.tar.gz" gives "gz"; ".profile" gives none.
  return dot == std::string::npos || dot == 0 ? std::string() : last.substr(dot + 1);
}

std::string deletingPathExtension(const std::string& path) {
  const std::string ext = pathExtension(path);
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // "/a/b.cr2/" becomes "/a/b"; "b." has an empty extension and keeps its full stop.
  return ext.empty() ? p : p.substr(0, p.size() - ext.size() - 1);
}

}  // namespace paths
}  // namespace od
