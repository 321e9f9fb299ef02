// Feeds arbitrary bytes through the string conversions: Pascal, C and block forms,
// character-set mapping, transliteration, hexadecimal and date texts, comparisons.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Utils/CharacterSets.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Utils/ODStringExtension.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringComparisons.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "fuzz/FuzzSupport.h"

using namespace od;

// The first byte becomes a selector for flags and counts, and the remaining bytes become one text
// that passes through the conversions in turn. Later steps reuse earlier results: the Pascal
// string built first supplies the file name and one side of the Pascal comparisons. An input of
// one byte still runs, with an empty text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  od::fuzz::startCoreOnce();
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Rounds down, so a text of 5 bytes splits into 2 and 3.
  const size_t half = text.size() / 2;

  // Pascal and C forms.
  Str255 p;
  // A Pascal string keeps its length in one byte, so the copy stops at 255 characters.
  p[0] = static_cast<unsigned char>(std::min<size_t>(text.size(), 255));
  std::memcpy(p + 1, text.data(), p[0]);
  char small[7];
  pascalToCString(p, small);
  Str15 s15;
  // c_str() is read as a C string, so a NUL inside the text ends it early here, while p keeps the
  // NUL.
  cToPascalString(text.c_str(), s15);
  Handle h = newHandleFromPascalString(p);
  if (h) {
    Str255 back;
    handleToStr255(h, back);
    // Takes the handle's address, so the disposal below must use h as this call leaves it.
    replaceHandleWithPascalString(&h, back);
    DisposeHandle(h);
  }
  char ext[6];
  getUppercaseExtension(text.c_str(), ext);

  // Blocks.
  void* block = nullptr;
  copyStringToSizedBlock(text, &block);
  (void)newStringFromTextBlock(block);
  // The same block stands on both sides of a null entry, so it may be freed only after the join.
  const void* blocks[] = {block, nullptr, block};
  (void)createSemicolonJoinedString(blocks, 3);
  freeSizedBlock(&block);

  // Character sets and file names.
  std::vector<unsigned char> bytes(text.begin(), text.end());
  mapWindowsLatinToMacRoman(bytes.data(), long(bytes.size()));
  mapMacRomanToWindowsLatin(bytes.data(), long(bytes.size()));
  std::string name = stringWithPascalString(p);
  // The count runs from -8 to 247, so negative and zero values occur too.
  transliterateFileName(name, long(selector) - 8, selector & 1, selector & 2);

  // Numbers, comparisons, string helpers.
  (void)parseHexString(text);
  (void)parseHexByte(text);
  RGBColor c;
  parseHTMLColorString(text, &c);
  const auto* u = reinterpret_cast<const unsigned char*>(text.data());
  (void)compareNaturalOrder(u, u + half, long(half), long(text.size() - half));
  (void)compareCStringsUTF8(text.data(), long(half), text.data() + half, long(text.size() - half));
  Str255 q;
  q[0] = static_cast<unsigned char>(std::min<size_t>(text.size() - half, 255));
  std::memcpy(q + 1, text.data() + half, q[0]);
  (void)comparePascalStrings(p, q, selector & 1, selector & 2);
  (void)comparePascalStringsNumerically(p, q);
  (void)keywords(name);
  (void)stringByReplacingCharactersInRangeWithRangeCheck(name, {selector, size}, text);

  // Date texts (fewer runs: formatters are slow to make).
  if ((selector & 0x70) == 0) {
    LongDateRec rec{};
    (void)dateFromEXIFString(text);
    parseTimeString(text, &rec);
    (void)parseDateString(text, &rec);
    double secs = 0;
    // A text under 8 bytes leaves the other bytes zero; the bits can also form NaN or an infinity.
    std::memcpy(&secs, text.data(), std::min<size_t>(text.size(), sizeof secs));
    (void)timeStringFromTimeInterval(secs);
    std::int64_t whole = 0;
    std::memcpy(&whole, text.data(), std::min<size_t>(text.size(), sizeof whole));
    (void)makeDateStringFrom1904Seconds(whole, selector & 1);
    (void)EXIFStringFromDate(dateWithTimeIntervalSince1904(secs));
  }
  return 0;
}
