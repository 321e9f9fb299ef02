/*
 * Turns a colour name into three bytes by way of a hash map over the compiled-in entries of the
 * .def list; the first lookup builds the map and later ones share it.
 */
#include "Backend/Formats/Minor/Unix/X11ColorNames.h"

#include <array>
#include <string_view>
#include <unordered_map>

namespace od {

namespace {

struct NamedColor {
  std::string_view name;
  UInt8 red, green, blue;
};

constexpr NamedColor kNamedColors[] = {
#define OD_X11_COLOR(name, red, green, blue) {name, red, green, blue},
#include "Backend/Formats/Minor/Unix/X11ColorNames.def"
#undef OD_X11_COLOR
};

const std::unordered_map<std::string_view, const NamedColor*>& colorsByName() {
  // Built once, even when threads race to the first call, and never freed, so lookups still work
  // during static destruction.
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string_view, const NamedColor*>();
    t->reserve(std::size(kNamedColors));
    // Keys and pointers refer into the static array; of equal names, the first wins.
    for (const NamedColor& c : kNamedColors) t->emplace(c.name, &c);
    return t;
  }();
  return *table;
}

}  // namespace

bool lookupX11ColorName(std::string_view name, UInt8* red, UInt8* green, UInt8* blue) {
  const auto& table = colorsByName();
  const auto found = table.find(name);
  if (found == table.end()) return false;
  *red = found->second->red, *green = found->second->green, *blue = found->second->blue;
  return true;
}

}  // namespace od
