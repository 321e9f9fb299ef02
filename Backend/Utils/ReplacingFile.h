// The replacing writer lives with the file layer in Platform/CarbonCore, where the
// save forks use the same mechanism; this header keeps the older include path.
#pragma once

#include "Platform/CarbonCore/ReplacingFile.h"
