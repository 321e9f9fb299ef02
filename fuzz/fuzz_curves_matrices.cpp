// Curves files and user filter matrix files over arbitrary bytes: every outcome is fine
// except a crash or a read outside the data; no curve holds more than 100 points and a
// matrix has at most 3999 coefficients.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Effects/CurvesStore.h"
#include "Effects/FilterMatrices.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  for (int kind : {0, od::kCurvesFileSingle, od::kCurvesFileBrightness}) od::readCurvesFileBytes(data, size, kind);
  for (int c = 0; c < od::kCurveCount; ++c)
    if (od::getCurvePointCount(c) > od::kCurveMaxPoints) std::abort();
  if (od::getSingleCurvePointCount() > od::kCurveMaxPoints || od::getBrightnessCurvePointCount() > od::kCurveMaxPoints)
    std::abort();
  if (auto curves = od::curveArraysFromBytes(data, size))
    for (const auto& curve : *curves)
      if (curve.size() > std::size_t(od::kCurveMaxPoints)) std::abort();
  auto matrix = std::make_unique<od::UserFilterMatrix>();
  if (od::parseUserFilterMatrix(reinterpret_cast<const char*>(data), size, matrix.get()) &&
      (matrix->size < 1 || matrix->size * matrix->size > od::kFilterMatrixMaxCoefficients))
    std::abort();
  return 0;
}
