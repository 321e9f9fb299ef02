// The Google Photos client's readers of the service's answers: the token answer (with
// the ID token's claims), album and media-item pages, one album, one item, the
// batchCreate answer, and the redirect's query. The first byte chooses the reader. Every
// outcome is fine except a crash, a leak or a read outside the data; a title read from
// any answer must turn into a file name that stays inside its folder. Seeds:
// testdata/fuzz/google_photos_answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosService.h"

namespace {

void checkName(const std::string& title) {
  const std::string name = od::safeFileNameOfTitle(title, "picture");
  if (name.empty() || name == "." || name == ".." || name.front() == '.' || name.find('/') != std::string::npos ||
      name.size() > 255)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (std::size_t(1) << 20)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string why;
  switch (data[0] % 7) {
    case 0:
      od::parseGoogleTokenAnswer(text, &why);
      break;
    case 1:
      if (auto page = od::parseGoogleAlbumsPage(text, &why))
        for (const od::ODGoogleAlbum& a : page->albums) checkName(a.title);
      break;
    case 2:
      if (auto a = od::parseGoogleAlbum(text, &why)) checkName(a->title);
      break;
    case 3:
      if (auto page = od::parseGoogleMediaItemsPage(text, &why))
        for (const od::ODGoogleMediaItem& m : page->items) checkName(m.filename);
      break;
    case 4:
      if (auto m = od::parseGoogleMediaItem(text, &why)) checkName(m->filename);
      break;
    case 5:
      if (auto m = od::parseGoogleBatchCreate(text, &why)) checkName(m->filename);
      break;
    default:
      for (const char* key : {"code", "state", "error"}) od::queryParameter(text, key);
      checkName(std::string(text));
      break;
  }
  return 0;
}
