#include "Browser/Caches/ODFastPreviewLoader.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// The largest resource picture read: a preview, never a whole document.
constexpr Size kLargestPreviewResource = Size(16) << 20;

// A resource's picture, read by the open pipeline from a private temporary file (the
// readers work on files); the temporary and its folder go afterwards.
CGImageRef pictureOfPreviewResource(const std::vector<std::uint8_t>& bytes, const char* extension) {
  std::string folder = (std::filesystem::temp_directory_path() / "od-resource-XXXXXX").string();
  if (!mkdtemp(folder.data())) return nullptr;
  const std::string file = folder + "/preview." + extension;
  CGImageRef picture = nullptr;
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  if (ODDataBridgePtr document = ODLoaderBridge::documentPreviewDataForURL(file, nullptr, CGSize{4096, 4096}, nullptr))
    picture = document->copyCGImageWithAlpha(true, true);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return picture;
}

CGImageRef previewOfResource(const ResourceForkMap* map, OSType type, SInt16 id, const char* extension, bool pictHeader,
                             CGSize size, bool flipped) {
  Handle h = getResourceFromMap(map, type, id);
  if (!h) h = getIndexedResourceFromMap(map, type, 1);
  if (!h) return nullptr;
  const Size length = GetHandleSize(h);
  std::vector<std::uint8_t> bytes;
  if (length > 0 && length <= kLargestPreviewResource) {
    // A picture file starts with 512 bytes of its own before the picture.
    if (pictHeader) bytes.assign(512, 0);
    bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(*h), reinterpret_cast<const std::uint8_t*>(*h) + length);
  }
  DisposeHandle(h);
  if (bytes.empty()) return nullptr;
  CGPtr<CGImage> picture(pictureOfPreviewResource(bytes, extension));
  if (!picture) return nullptr;
  // A picture smaller than the request both ways is not used.
  if (double(CGImageGetWidth(picture.get())) < size.width && double(CGImageGetHeight(picture.get())) < size.height)
    return nullptr;
  return newCGImageFromCGImage(picture.get(), size, kCGInterpolationDefault, flipped);
}

}  // namespace

CGImageRef ODFastPreviewLoader::newCGImageFromResource(const std::string& path, CGSize size, bool flipped) {
  if (const T_ParameterRec* prefs = currentParameterRecord(); prefs && prefs->ignorePreviewResource != 0)
    return nullptr;
  FSRef ref;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != 0) return nullptr;
  ResourceForkMap* map = nullptr;
  if (parseResourceForkMap(&ref, &map, false, false) != 0 || !map) return nullptr;
  CGImageRef picture = previewOfResource(map, FOUR_CHAR_CODE("PICT"), 29876, "pict", true, size, flipped);
  if (!picture) picture = previewOfResource(map, FOUR_CHAR_CODE("icns"), -16455, "icns", false, size, flipped);
  disposeResourceForkMap(&map);
  return picture;
}

}  // namespace od
