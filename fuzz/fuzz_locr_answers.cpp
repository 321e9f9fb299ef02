// The locr client's reader of the service's answers and what the browser takes from
// them: the album and photo lists, a photo's dimensions and picture addresses, and the
// name a download gets from a caption. Every outcome is fine except a crash, a leak or a
// read outside the data; a caption must turn into a file name that stays inside its
// folder. Seeds: testdata/fuzz/locr_answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Shared/PhotoServices/Locr/ODLocrItems.h"
#include "Shared/PhotoServices/Locr/ODLocrService.h"

namespace {

void checkCaptionName(const std::string& caption) {
  const std::string name = od::safeLastPathComponent(caption, "photo");
  if (name.empty() || name == "." || name == ".." || name.front() == '.' ||
      name.find_first_of("/\\") != std::string::npos || name.size() > 255)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (std::size_t(1) << 20)) return 0;
  const od::ODLocrAnswer answer = od::parseLocrAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!answer.tree) return 0;
  od::ODLocrService service;
  for (const auto& album : od::answerEntryObjects(od::answerValueAtPath(answer.tree.get(), "album_list.albums.album")))
    checkCaptionName(od::answerText(album->objectForKey("name")));
  for (const auto& photo : od::answerEntryObjects(od::answerValueAtPath(answer.tree.get(), "photo_list.photos.photo"))) {
    checkCaptionName(od::answerText(photo->objectForKey("caption")));
    (void)od::locrDimensions(*photo);
    for (od::ODLocrPhotoSize s : {od::ODLocrPhotoSize::original, od::ODLocrPhotoSize::large, od::ODLocrPhotoSize::medium})
      (void)service.photoSourceURLFromDictionary(*photo, s);
  }
  return 0;
}
