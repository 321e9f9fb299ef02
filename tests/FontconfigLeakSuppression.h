// For the tests of the core that draw text (pango over fontconfig) without the Qt test
// application: fontconfig keeps its configuration until the process ends, and the leak
// checker of the sanitizer builds is told so rather than failing the test program.
// (The interface tests get the same from Extensions/Foundation/ODTestApplication.h; a
// test file includes one of the two, never both.)
#pragma once

extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
