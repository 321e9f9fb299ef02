/*
 * Formats an error message into a fixed 512-byte buffer, cutting it at 511 characters, then prints
 * it to standard error.
 */
#include "Extensions/GraphicsCore/ODInterfaceAssertions.h"

#include <cstdarg>
#include <cstdio>

namespace od {

void reportInterfaceAssertion(const char* sourceName, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "[OD] Internal inconsistency in %s: %s\n", sourceName, text);
}

}  // namespace od
