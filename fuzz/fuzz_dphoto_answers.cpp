// DPhoto's answers as the browser reads them and the download names its servers give:
// the first byte chooses between a JSON answer (its "result" entries made into album
// and photo items, with their dimensions) and a Content-Disposition header. Every
// outcome is fine except a crash, a leak or a read outside the data; a download name
// must stay a plain file name inside its folder. Seeds: testdata/fuzz/dphoto_answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Shared/PhotoServices/ODDPhotoItems.h"
#include "Shared/PhotoServices/URLQuery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (std::size_t(1) << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    if (const std::optional<std::string> name = od::contentDispositionFileName(text))
      if (name->empty() || *name == "." || *name == ".." || name->front() == '.' ||
          name->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos || name->size() > 255)
        std::abort();
    return 0;
  }
  const od::URLQueryResults results = od::parseURLQueryResponse(text);
  const od::PropertyValue* list = results.value("result");
  if (const od::PropertyValue::Array* entries = list ? list->asArray() : nullptr)
    for (const od::PropertyValue& e : *entries)
      if (e.asDictionary()) {
        (void)od::dphotoDimensions(*e.asDictionary());
        (void)od::ODDPhotoAlbum::albumWithEntry(e.dictionaryObject(), nullptr);
        (void)od::ODDPhotoPhotoItem::photoWithEntry(e.dictionaryObject(), nullptr);
      }
  return 0;
}
