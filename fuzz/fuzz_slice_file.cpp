// The slice file loader over arbitrary file contents: any outcome is fine except a
// crash, a read outside the file's bytes or a table past its 400 slices; every slice
// taken lies inside the image.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Backend/Shared/Editing/SliceFiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  static const std::string path = od::makeTemporaryFolderPath() + "/fuzz.slices";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  static auto job = od::ODBContextManager::privateInstance();
  job->messageNormal = true;
  job->scriptActive = true;
  auto doc = od::ODDocumentData::create(job.get());
  doc->bildPtr()->Breite = 300;
  doc->bildPtr()->Hoehe = 200;
  od::FSRef ref;
  if (od::FSPathMakeRef(reinterpret_cast<const od::UInt8*>(path.c_str()), &ref, nullptr) != od::noErr) return 0;
  od::loadSliceFileIntoDocument(job.get(), &ref, doc.get());
  const od::T_BildRecS* r = doc->bildPtr();
  if (r->SliceAnz > 400) std::abort();
  for (od::SInt32 i = 0; i < r->SliceAnz; ++i) {
    const od::Rect& s = r->SliceArr[i].FrameRect;
    if (s.left < 0 || s.top < 0 || s.right > 300 || s.bottom > 200 || s.left >= s.right || s.top >= s.bottom)
      std::abort();
  }
  job->scriptResultStr.clear();
  return 0;
}
