// An XMP packet of arbitrary bytes read as a picture's stored adjustments: the set made
// from it (for an image size taken from the first bytes), a full set updated from it,
// both written back into the packet and into a fresh one, the set archived and read
// again, and applied to a small picture. Every outcome is fine except a crash, a leak,
// a hang or a read or write outside a buffer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Utils/ODQContexts.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/XMPToolkitRestart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  static int inputs = 0;
  if (++inputs % od::fuzz::kInputsPerToolkitStart == 0) od::fuzz::restartXMPToolkit();
  if (size < 2) return 0;
  const od::CGSize imageSize = od::CGSizeMake(double(data[0]) * 7, double(data[1]) * 5);
  const std::string_view packet(reinterpret_cast<const char*>(data) + 2, size - 2);
  auto xmp = od::ODXMPMetaData::initWithXMPData(packet);
  if (!xmp) return 0;
  od::ODImageEffects read(*xmp, imageSize);
  od::ODImageEffects full = od::ODImageEffects::defaultEffectSet();
  full.updateWithXMP(*xmp, true, imageSize);

  auto fresh = od::ODXMPMetaData::initWithXMPMetaObject(od::XMPInitEmpty(), true);
  if (fresh) full.writeToXMPMetaObject(*fresh, imageSize);
  read.setApplied(true);
  read.writeToXMPMetaObject(*xmp, imageSize);
  (void)xmp->xmpData();
  if (fresh) (void)fresh->xmpData();

  const auto archived = od::KeyedArchiver::archivedDataWithRootObject(read);
  (void)od::ODImageEffects::unarchive(archived);

  od::CGPtr<od::CGContext> picture(od::ODQCreateARGBBitmapContext(12, 9));
  if (picture) od::CGPtr<od::CGContext> adjusted(read.createContextApplyToContext(picture.get()));
  return 0;
}
