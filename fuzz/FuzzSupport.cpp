// Linked into every fuzz target. The readers' memory ceiling is lowered, so that the work
// for one input stays small whatever sizes the input claims: the readers refuse a larger
// picture by their own budget, as they would refuse one their data cannot fill. The leak
// checker is told that fontconfig keeps its configuration until the process ends.
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/FontconfigLeakSuppression.h"

namespace {

/// 1 Mpx at 32 bits: room for every structure a reader knows (strips, tiles, films of
/// several frames) while an input that claims the most costs a few milliseconds.
constexpr od::SInt64 kFuzzReaderCeiling = od::SInt64(4) << 20;

[[maybe_unused]] const bool gCeilingLowered = [] {
  od::setReaderMemoryCeiling(kFuzzReaderCeiling);
  return true;
}();

}  // namespace
