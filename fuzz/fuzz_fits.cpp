// The FITS reader over arbitrary bytes: the card walk, the stretch, planes and films.
// Every outcome is fine except a crash, a leak or a read outside the data. The first
// byte chooses the statistics and their step.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Scientific/FITSFiles.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  if (size < 1) return 0;
  if (od::T_ParameterRec* p = context->paramPtr()) {
    p->fITSStatistic = data[0] & 1;
    p->fITSPoints = 1 + (data[0] >> 1);
  }
  auto document = od::ODDocumentData::create(context.get());
  od::readFITSImage(od::fuzz::readArgsOver(context.get(), document.get(), data + 1, size - 1, "fuzz.fits"), true);
  context->messageStr.clear();
  return 0;
}
