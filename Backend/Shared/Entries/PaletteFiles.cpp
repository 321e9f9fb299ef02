#include "Backend/Shared/Entries/PaletteFiles.h"

namespace od {

namespace {

/// A decimal field of a palette line: blanks around digits, 0 to 255. False otherwise.
bool parsePaletteField(std::string_view field, std::uint8_t* value) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  int v = 0, digits = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i, ++digits) v = v * 10 + (field[i] - '0');
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  if (digits == 0 || i != field.size() || v > 255) return false;
  *value = std::uint8_t(v);
  return true;
}

}  // namespace

std::vector<PaletteColour> parsePaletteText(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<PaletteColour> colours;
  if (lines.size() < 5) return colours;
  for (std::size_t i = 4; i < lines.size() && colours.size() < kMaxPaletteFileColours; ++i) {
    const std::string_view line = lines[i];
    if (line.size() <= 10) continue;
    PaletteColour c{};
    // Values that are not numbers of 0 to 255 cannot be a colour: such a line is skipped
    // rather than read as garbage or wrapped into range.
    if (!parsePaletteField(line.substr(0, 3), &c.red) || !parsePaletteField(line.substr(4, 3), &c.green) ||
        !parsePaletteField(line.substr(8, 3), &c.blue))
      continue;
    colours.push_back(c);
  }
  return colours;
}

}  // namespace od
