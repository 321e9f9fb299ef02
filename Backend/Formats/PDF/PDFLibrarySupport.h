// What every PDF service shares: the message callbacks installed in engine objects,
// the options read with their registered defaults, and the lists of identities a
// picture extraction has seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/PdfEngine/PdfEngine.h"

namespace od {

class ODUserDefaultsStore;

/// The error callback of the PDF services: the message on standard output with a prefix
/// chosen by the flag bits (warning, syntax, value, TrueType font, file, fatal error;
/// none: the message alone). Returns 0 (go on).
int printPDFLibraryError(const void* instance, const char* message, std::uint32_t flags);
/// The message callback of the picture parser: the message and a newline on standard
/// error. Returns 0.
int printPDFParseError(const void* instance, const char* message);
/// printPDFLibraryError as an engine message sink.
PdfMessageSink pdfLibraryMessageSink();

/// The option's value, or the registered default when the store does not hold it.
bool pdfOptionBool(const ODUserDefaultsStore* store, const std::string& key, bool fallback);
std::int64_t pdfOptionInteger(const ODUserDefaultsStore* store, const std::string& key, std::int64_t fallback);
double pdfOptionDouble(const ODUserDefaultsStore* store, const std::string& key, double fallback);

/// A growable list of identities, 50 more entries at a time. Each extraction run has its
/// own (identities are only compared within one run).
template <typename T>
struct ODSeenList {
  std::vector<T> entries;
};
/// Index of the value, searching from both ends towards the middle; -1 when absent.
int findIntInList(const ODSeenList<std::int32_t>& list, std::int32_t value);
int findPointerInList(const ODSeenList<std::uint64_t>& list, std::uint64_t value);
/// Appends the value; its index, or -1 when the list cannot grow.
int appendIntToList(ODSeenList<std::int32_t>& list, std::int32_t value);
int appendPointerToList(ODSeenList<std::uint64_t>& list, std::uint64_t value);

}  // namespace od
