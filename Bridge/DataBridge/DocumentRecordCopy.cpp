#include "Bridge/DataBridge/DocumentRecordCopy.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr std::size_t kLongNameLength = 32;
constexpr SInt32 kReportQuiet = 1;

/// Sixtieths of a second since an arbitrary start, as the system tick count counts.
std::uint64_t tickCount() {
  using Ticks = std::chrono::duration<std::uint64_t, std::ratio<1, 60>>;
  return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// The folder of a location with its closing slash ("" when it has none).
std::string folderOf(const std::string& url) {
  const std::size_t slash = url.rfind('/');
  return slash == std::string::npos ? std::string() : url.substr(0, slash + 1);
}

/// A copy of the context's pixels, or null for none; false when a copy was needed and
/// could not be made.
bool duplicateContext(CGContextRef source, CGPtr<CGContext>* out) {
  if (!source) return true;
  *out = CGPtr<CGContext>(ODQDuplicateBitmapContext(source));
  return bool(*out);
}

}  // namespace

std::shared_ptr<ODBitmapLayer> copyBitmapLayer(const ODBitmapLayer& source) {
  CGPtr<CGContext> image, alpha;
  if (!duplicateContext(source.imageContext(), &image) || !duplicateContext(source.imageAlphaContext(), &alpha))
    return nullptr;
  auto layer = std::make_shared<ODBitmapLayer>();
  layer->setName(source.name());
  layer->setOpacity(source.opacity());
  layer->setBlendMode(source.blendMode());
  layer->setVisible(source.visible());
  layer->setImageContext(image.get());
  layer->setImageAlphaContext(alpha.get());
  layer->setPosition(source.position());
  layer->setAnchorPoint(source.anchorPoint());
  layer->setAngle(source.angle());
  layer->setScale(source.scale());
  return layer;
}

bool copyDocumentAsNew(ODBContextManager* context, ODDocumentData* source, const std::string& name,
                             ODDocumentData* target) {
  if (!source || !target) return false;
  const T_BildRecS* from = source->bildPtr();
  T_BildRecS* to = target->bildPtr();

  // Every layer first: a copy that cannot hold the pixels changes nothing else.
  auto layers = std::make_shared<ODLayerList>();
  if (const auto& sourceLayers = source->layers()) {
    for (const auto& layer : *sourceLayers) {
      if (!layer) continue;
      auto copied = copyBitmapLayer(*layer);
      if (!copied) return false;
      layers->push_back(std::move(copied));
    }
  }

  std::copy(std::begin(from->Palette), std::end(from->Palette), std::begin(to->Palette));
  setImageDimensions(target, from->Breite, from->Hoehe);
  to->BitsProPixel = from->BitsProPixel;
  to->Format = from->Format;
  to->Xdpi = from->Xdpi;
  to->Ydpi = from->Ydpi;
  target->setProfileURL(source->profileURL());
  to->ProfileValid = from->ProfileValid;
  if (from->XMPHdl) {
    Handle xmp = from->XMPHdl;
    if (HandToHand(&xmp) == noErr) to->XMPHdl = xmp;
  }
  copyIPTCRecord(&to->IPTCPtr, from->IPTCPtr);
  copyEXIFStruct(&to->EXIFDataPtr, from->EXIFDataPtr);
  if (!layers->empty()) target->setLayers(std::move(layers));
  to->currentLayer = from->currentLayer;
  to->useLayers = from->useLayers;
  // The copy has no file of its own to be saved back to.
  to->SpecGueltig = 0;

  // A long name counts its characters (UTF-16 units, as the Unicode name holds them),
  // not its bytes: twenty accented letters are a short name.
  std::string fileName = name;
  HFSUniStr255 unicodeName{};
  HFSNameFromUTF8(name, &unicodeName);
  if (unicodeName.length >= kLongNameLength) {
    to->UniStr = unicodeName;
    to->UniValid = 1;
    fileName = std::to_string(tickCount());
  }
  target->setFileURL(folderOf(source->fileURL()) + fileName);
  return finishLoadedDocument(context, target, 0, false, kReportQuiet, false);
}

}  // namespace od
