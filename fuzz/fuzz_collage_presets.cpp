// The collage window's predefined layouts from outside: the bytes of a presets file.
// Every outcome is fine except a crash, a leak, a hang or a read outside the data; what
// decodes is only entries with data of their own kind, and the template lists made from
// them always hold six layouts of the wanted count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "CollageMaker/Composition/ODCollageTemplates.h"
#include "CollageMaker/Model/ODCollageLayoutFreestyle.h"
#include "CollageMaker/Model/ODCollageLayoutMosaic.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  const std::vector<std::uint8_t> bytes(data, data + size);
  const od::ODCollagePredefinedLayouts list = od::decodeCollagePredefinedLayouts(bytes);
  for (const auto& entry : list) {
    if (!entry || !entry->data()) std::abort();
    if (entry->count() == 0 || entry->count() > 12) continue;
    for (std::int64_t type : {std::int64_t(0), std::int64_t(1)}) {
      std::vector<od::ODCollageLayoutDataPtr> templates;
      const double ratio = entry->pageAspectRatio();
      const od::CGSize page = ratio >= 1 ? od::CGSize{1000, 1000 / ratio} : od::CGSize{1000 * ratio, 1000};
      od::refreshCollageTemplateList(templates, type, list, page, entry->count());
      if (templates.size() != od::kODCollageTemplateCount) std::abort();
      for (const auto& t : templates)
        if (!t || t->cellCount() != entry->count()) std::abort();
    }
  }
  return 0;
}
