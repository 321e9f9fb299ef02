// For the interface modules' tests: the one application object widgets need, made on
// first use (the tests run on the offscreen platform).
#pragma once

#include <QApplication>

namespace od {

inline void ensureTestApplication() {
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

}  // namespace od

// Fontconfig keeps its configuration until the process ends; the leak checker of the
// sanitizer builds is told so rather than reporting it after every interface test.
#include "Backend/Utils/LeakCheckerSuppressions.h"
