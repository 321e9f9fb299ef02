// The image filters of the catalogue: their registration with the filter interface. The
// definitions are generated from Resources/ImageFilters.json; the kernels are in
// FilterKernels.cpp.
#pragma once

#include "Platform/CoreImage/CIFilter.h"

namespace od {

/// Registers every filter of the data file with the filter interface.
void registerImageFilters();
/// Makes registerImageFilters the interface's registration hook (the core start calls it).
void installImageFilters();

}  // namespace od
