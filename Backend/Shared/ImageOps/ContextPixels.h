// The pixel buffer view now lives beside the other core utilities, where the effect
// kernels below this module reach it too.
#pragma once

#include "Backend/Utils/ContextPixels.h"
