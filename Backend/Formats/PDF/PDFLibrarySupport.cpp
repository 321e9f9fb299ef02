/*
 * Prints the PDF engine's messages, reads options with a fallback and keeps the lists of seen
 * identities. The list functions are templates behind typed wrappers, so both kinds of identity
 * are searched and grown alike.
 */
#include "Backend/Formats/PDF/PDFLibrarySupport.h"

#include <cstdio>
#include <new>

#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od {

int printPDFLibraryError(const void*, const char* message, std::uint32_t flags) {
  const char* text = message ? message : "";
  static constexpr struct {
    std::uint32_t bit;
    const char* format;
  } kPrefixes[] = {{0x2000000, "Warning: %s\n"},    {0x4000000, "Syntax error!: %s\n"},
                   {0x8000000, "Value error: %s\n"}, {0x10000000, "TrueType font error!: %s\n"},
                   {0x40000000, "File error: %s\n"}, {0x20000000, "Fatal error: %s\n"}};
  // The first matching row wins, so flags of 0x60000000 print as a file error, not as a fatal one.
  for (const auto& p : kPrefixes) {
    if (flags & p.bit) {
      // The message goes in as an argument, so a percent sign in it is printed as it stands.
      std::printf(p.format, text);
      return 0;
    }
  }
  std::printf("%s\n", text);
  return 0;
}

int printPDFParseError(const void*, const char* message) {
  std::fprintf(stderr, "%s\n", message ? message : "");
  return 0;
}

PdfMessageSink pdfLibraryMessageSink() {
  return [](const std::string& message, std::uint32_t flags) { printPDFLibraryError(nullptr, message.c_str(), flags); };
}

// Asking for the object first tells a stored false from a missing key; only the missing key gives
// the fallback. The integer and double versions do the same for 0.
bool pdfOptionBool(const ODUserDefaultsStore* store, const std::string& key, bool fallback) {
  return store && !store->objectForKey(key).isNull() ? store->boolForKey(key) : fallback;
}

std::int64_t pdfOptionInteger(const ODUserDefaultsStore* store, const std::string& key, std::int64_t fallback) {
  return store && !store->objectForKey(key).isNull() ? store->integerForKey(key) : fallback;
}

double pdfOptionDouble(const ODUserDefaultsStore* store, const std::string& key, double fallback) {
  return store && !store->objectForKey(key).isNull() ? store->doubleForKey(key) : fallback;
}

namespace {

// Five entries are compared in the order 0, 4, 1, 3, 2. An empty list starts with high at -1 and
// skips the loop.
template <typename T>
int findInList(const ODSeenList<T>& list, T value) {
  int low = 0;
  int high = int(list.entries.size()) - 1;
  while (low <= high) {
    if (list.entries[std::size_t(low)] == value)
      return low;
    if (list.entries[std::size_t(high)] == value)
      return high;
    ++low;
    --high;
  }
  return -1;
}

template <typename T>
int appendToList(ODSeenList<T>& list, T value) {
  try {
    // A full list grows by 50, so the capacity asked for goes 50, 100, 150. A failed reserve
    // leaves the entries as they were.
    if (list.entries.size() == list.entries.capacity())
      list.entries.reserve(list.entries.size() + 50);
    list.entries.push_back(value);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return int(list.entries.size()) - 1;
}

}  // namespace

int findIntInList(const ODSeenList<std::int32_t>& list, std::int32_t value) { return findInList(list, value); }
int findPointerInList(const ODSeenList<std::uint64_t>& list, std::uint64_t value) { return findInList(list, value); }
int appendIntToList(ODSeenList<std::int32_t>& list, std::int32_t value) { return appendToList(list, value); }
int appendPointerToList(ODSeenList<std::uint64_t>& list, std::uint64_t value) { return appendToList(list, value); }

}  // namespace od
