// Hostile native document packages. The first byte picks what the rest is taken for:
// a whole package file (gzip), the container inside it (ustar), or the keyed archive
// "od_imagedata.dat" of a package whose single layer is a small PNG; every form is
// then read into a fresh document under the limits the program itself reads packages
// with, so that a limit too lax for the memory shows here as it would for a user.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Formats/Native/NativePackage.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/ODQContexts.h"
#include "fuzz/FuzzSupport.h"

namespace {

const od::NativePackageLimits kLimits{};

std::vector<std::uint8_t> smallLayerPNG() {
  static const std::vector<std::uint8_t> png = [] {
    auto doc = od::ODDocumentData::create(nullptr);
    od::CGPtr<od::CGContext> c(od::ODQCreateXRGBBitmapContext(3, 2));
    od::getCurrentLayer(doc.get())->setImageContext(c.get());
    od::PackageDirectory dir;
    od::writeToFileWrapper(doc.get(), &dir);
    return dir.front().data;
  }();
  return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  if (size < 1) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::optional<od::PackageDirectory> dir;
  switch (data[0] % 3) {
    case 0: dir = od::directoryFromNativePackageData(rest, kLimits); break;
    case 1: dir = od::deserializePackageDirectory(rest, kLimits); break;
    default:
      dir = od::PackageDirectory{{"od_layer_0.png", smallLayerPNG()},
                                 {"od_frame_0.png", smallLayerPNG()},
                                 {od::kNativeImageDataMember, std::vector<std::uint8_t>(rest.begin(), rest.end())}};
      break;
  }
  if (!dir) return 0;
  auto doc = od::ODDocumentData::create(nullptr);
  od::readNativeDocumentPackage(doc.get(), *dir, kLimits);
  return 0;
}
