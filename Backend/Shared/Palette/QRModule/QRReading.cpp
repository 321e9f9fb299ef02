// QR codes found by ZXing in a grey picture: the code over ZXing, built as its own
// module (see QRModule.h).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <string>

#include "Backend/Shared/Palette/QRModule/QRModule.h"

namespace od::qrmodule {
namespace {

// Catches everything, whether ZXing or the callback threw, so no exception crosses the module
// boundary. The caller then gets false even if some codes were already handed over; a picture
// without codes gives true.
bool readCodes(const std::uint8_t* grey, int width, int height, int rowBytes, FoundCode found, void* context) {
  try {
    const ZXing::ImageView view(grey, width, height, ZXing::ImageFormat::Lum, rowBytes);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
      if (!r.isValid()) continue;
      const auto& q = r.position();
      const int corners[8] = {q.topLeft().x,    q.topLeft().y,    q.topRight().x,    q.topRight().y,
                              q.bottomLeft().x, q.bottomLeft().y, q.bottomRight().x, q.bottomRight().y};
      // Named so that the pointer passed on stays valid for the whole callback. The string dies
      // with this pass of the loop, so found has to copy any text it wants to keep.
      const std::string text = r.text();
      found(context, text.data(), text.size(), corners);
    }
    return true;
  } catch (...) {
    return false;
  }
}

constexpr Table kTable{kTableVersion, &readCodes};

}  // namespace
}  // namespace od::qrmodule

extern "C" __attribute__((visibility("default"))) const void* odQRModuleTable() { return &od::qrmodule::kTable; }
