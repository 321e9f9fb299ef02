/*
 * Hands registerImageFilters to the filter interface as its registration hook.
 */
#include "Effects/CoreImageFilters/ImageFilters.h"

namespace od {

void installImageFilters() { CIFilter::setRegistrationHook(&registerImageFilters); }

}  // namespace od
