// For the tests of the core that draw text (pango over fontconfig) without the Qt test
// application: fontconfig keeps its configuration until the process ends, and the leak
// checker of the sanitizer builds is told so rather than failing the test program.
// (The interface tests get the same through Extensions/Foundation/ODTestApplication.h.)
#pragma once

#include "Backend/Utils/LeakCheckerSuppressions.h"
