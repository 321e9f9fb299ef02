// Small string helpers shared by the interface and the core: shortcut texts, file-size
// texts, keyword splitting and range-checked edits.
//
// Positions and lengths of ranges count UTF-16 code units, as the interface's strings
// do; strings themselves are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace od {

/// Modifier flags of a key event (the bit values of the platform's event flags).
enum EventModifierFlags : unsigned {
  kEventModifierFlagShift = 1u << 17,
  kEventModifierFlagControl = 1u << 18,
  kEventModifierFlagOption = 1u << 19,
  kEventModifierFlagCommand = 1u << 20,
};

/// The parts of a key event a shortcut text is made of.
struct KeyEvent {
  unsigned modifierFlags = 0;
  std::string charactersIgnoringModifiers;
};

/// "⌃", "⌥", "⇧", "⌘" for the modifiers set, in this order, then the characters;
/// empty when the event has no characters.
std::string stringFromEvent(const KeyEvent& event);

/// A byte count as "<value> <unit>" with precision decimal places, in decimal units
/// (B, KB, MB ...) or, when the integer user default "ODUnitOfFileAndMemorySizes" is
/// not 0, binary units (B, KiB, MiB ...); the unit names are translated
/// (localizedText, PreferenceHooks.h).
std::string stringFromFileSize(std::uint64_t size, long precision);

/// "°" and "￭" (U+FFED).
const std::string& degreeSign();
const std::string& squareSign();

/// The string without its last character followed by replacement; replacement for a
/// one-character string; none for an empty string. A character is a code point here,
/// so a character outside the BMP is replaced whole.
std::optional<std::string> stringByReplacingLastCharacterWithString(std::string_view s,
                                                                    std::string_view replacement);

/// The parts of s split at punctuation, each trimmed of white space and line ends and
/// cut to 100 characters (then trimmed again); empty parts stay.
std::vector<std::string> keywords(std::string_view s);

/// A range of UTF-16 units; location kNotFound names no range.
struct StringRange {
  std::size_t location = 0;
  std::size_t length = 0;
};
inline constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

/// s itself when the range starts at kNotFound or at or past the end; otherwise s with
/// the range (cut at the end) replaced by replacement.
std::string stringByReplacingCharactersInRangeWithRangeCheck(std::string_view s, StringRange range,
                                                             std::string_view replacement);
/// The same checks, then deletes the (cut) range from s.
void deleteCharactersInRangeWithRangeCheck(std::string& s, StringRange range);

}  // namespace od
