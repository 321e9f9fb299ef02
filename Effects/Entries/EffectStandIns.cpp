#include "Effects/Entries/EffectStandIns.h"

namespace od {

void applyColorAdjustToRGBContext8StandIn(CGContextRef, const ColorAdjustValues&, bool) {}
void applyColorAdjustToRGBContext16StandIn(CGContextRef, const ColorAdjustValues&, bool) {}
void applyLevelsToRGBContext8StandIn(CGContextRef, int, int, int, int, double) {}
void applyLevelsToRGBContext16StandIn(CGContextRef, int, int, int, int, double) {}
int applyMatrixFilterToContext8StandIn(ODBContextManager*, int, int, CGContextRef) { return 1; }
int applyMatrixFilterToContext16StandIn(ODBContextManager*, int, int, CGContextRef) { return 1; }
void applyMatrixFilter3x3ToContextStandIn(CGContextRef, const SInt32[9]) {}
void applyColorBalanceToRows8StandIn(void*, std::size_t, std::size_t, bool, const double[9]) {}
void applyColorBalanceToRows16StandIn(void*, std::size_t, std::size_t, bool, const double[9]) {}
void applyHighlightsShadowsToRowsStandIn(void*, std::size_t, std::size_t, std::size_t, std::size_t, double, double) {}
void applyWhitePointToContextStandIn(CGContextRef, bool, int, int, int, CGPoint, int) {}
bool combineContextsByOperationStandIn(CGContextRef, CGContextRef, CGContextRef, int, long, long) { return false; }
bool writeWebPImageStandIn(ODBContextManager*, ODDocumentData*, CGContextRef, const std::string&, const FSRef&,
                           FSRef*) {
  return false;
}
bool writeJPEG2000ImageStandIn(ODBContextManager*, ODDocumentData*, CGContextRef, const std::string&, const FSRef&,
                               FSRef*) {
  return false;
}

}  // namespace od
