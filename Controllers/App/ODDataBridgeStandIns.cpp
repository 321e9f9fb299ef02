#include "Controllers/App/ODDataBridgeStandIns.h"

#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"

#include <filesystem>

namespace od {

namespace {
ODDocumentData* dataOf(ODImageDocumentDataBridge* bridge) { return bridge ? bridge->docData().get() : nullptr; }
}  // namespace

void setImageDisplayNameStandIn(ODImageDocumentDataBridge* data, const std::string& name) {
  if (ODDocumentData* d = dataOf(data)) d->setDisplayName(name);
}

void setImageFileNameStandIn(ODImageDocumentDataBridge* data, const std::string& name) {
  if (ODDocumentData* d = dataOf(data)) setDocImageFileName(d, name);
}

bool hasAlphaStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return d && getCurrentAlphaContext(d) != nullptr;
}

bool hasMovieStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return d && d->movie() != nullptr;
}

OSType fileFormatStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return d ? d->bildPtr()->Format : 0;
}

void setFileFormatStandIn(ODImageDocumentDataBridge* data, OSType format) {
  if (ODDocumentData* d = dataOf(data)) d->bildPtr()->Format = format;
}

std::uint64_t currentLayerIndexStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return d ? getCurrentLayerIndex(d) : 0;
}

bool isOneLayerImageStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return !d || !hasMultipleLayers(d);
}

std::shared_ptr<ODImageDocumentDataBridge> duplicateDocumentDataStandIn(ODImageDocumentDataBridge* source,
                                                                        const std::string& name) {
  if (auto copy = ODLoaderBridge::duplicateDocumentData(source, name)) return copy;
  ODDocumentData* from = dataOf(source);
  if (!from) return nullptr;
  CGContextRef image = copyCurrentImageContext(from);
  if (!image) return nullptr;
  auto copy = ODImageDocumentDataBridge::create();
  ODDocumentData* to = copy->docData().get();
  const T_BildRecS* r = from->bildPtr();
  T_BildRecS* w = to->bildPtr();
  setImageDimensions(to, getImageWidth(from), getImageHeight(from));
  w->BitsProPixel = r->BitsProPixel;
  w->Xdpi = r->Xdpi;
  w->Ydpi = r->Ydpi;
  w->Format = r->Format;
  getLayerList(to)->front()->setImageContext(image);
  CGContextRelease(image);
  const std::string folder = std::filesystem::path(from->fileURL()).parent_path().string();
  to->setFileURL(name.empty() ? folder : folder + "/" + name);
  return copy;
}

CGImageRef copyReadyToDrawImageStandIn(ODImageDocumentDataBridge* data) {
  ODDocumentData* d = dataOf(data);
  return d ? createCompositeImage(d) : nullptr;
}

}  // namespace od
