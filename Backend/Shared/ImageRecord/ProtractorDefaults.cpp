/*
 * Fetches the record pointer once, so the eight coordinates come from one record or are all zero.
 */
#include "Backend/Shared/ImageRecord/ProtractorDefaults.h"

#include "Backend/Shared/Preferences/ParameterRec.h"

namespace od {

void readProtractorLineCoordinates(SInt32 coordinates[8]) {
  const T_ParameterRec* params = currentParameterRecord();
  for (int i = 0; i < 8; ++i) coordinates[i] = params ? getParamCaliperAngleLineCoordinate(params, i) : 0;
}

}  // namespace od
