// A text object and its attributed string from arbitrary bytes, as a package's text
// list holds them: any outcome is fine except a crash, a run table that does not
// cover the string exactly, or an angle or rectangle that is not finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Backend/Shared/ImageRecord/ODText.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::vector<std::uint8_t> bytes(data, data + size);
  od::ODText::registerArchiveClass();
  auto text = od::KeyedUnarchiver::unarchiveObjectOfClass<od::ODText>(bytes);
  std::shared_ptr<od::AttributedString> string =
      text ? text->attributedString() : od::KeyedUnarchiver::unarchiveObjectOfClass<od::AttributedString>(bytes);
  if (text) {
    const od::CGRect r = text->rect();
    if (!std::isfinite(text->angle()) || !std::isfinite(r.origin.x) || !std::isfinite(r.size.height)) std::abort();
    (void)text->frame();
    (void)text->rectWithoutMargins();
    (void)text->realYPos();
  }
  if (string) {
    std::size_t covered = 0;
    for (const od::AttributedRun& run : string->runs) covered += run.length;
    if (covered != string->string.size()) std::abort();
  }
  return 0;
}
