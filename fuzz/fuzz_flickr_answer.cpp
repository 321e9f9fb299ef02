// Flickr's answers over arbitrary bytes: the XML read into the answer tree (entities
// never expanded, no DTD or external entity loaded), the key paths the callers read,
// the photo URLs built from what came back, and the same bytes as a token step's form
// and as a callback URL handed to a waiting sign-in. Every outcome is fine except a
// crash, a leak or a read outside the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Shared/PhotoServices/Flickr/ODFlickrManager.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const od::ODFlickrAnswer answer = od::parseFlickrAnswer(bytes);
  od::ODFlickrService service;
  service.setConfiguration(od::ODFlickrConfiguration::current());
  if (answer.tree) {
    for (const char* path : {"photosets.page", "photosets.pages", "photoset.photo", "sizes.size", "photo.exif", "photoid"}) {
      const od::PropertyValue* value = od::flickrValueAtPath(answer.tree.get(), path);
      (void)od::flickrText(value);
      for (const od::ODOrderedDictionary* entry : od::flickrEntries(value)) {
        (void)service.photoSourceURLFromDictionary(*entry, "q");
        (void)service.originalPhotoSourceURLFromDictionary(*entry);
      }
    }
  }
  (void)od::oauthFormDecode(bytes);
  // No sign-in waits here: a callback of any shape is refused.
  (void)od::ODFlickrManager::shared().handleIncomingURL(std::string(bytes));
  return 0;
}
