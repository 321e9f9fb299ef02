// The boundary between the QR code detection and the module over ZXing (QRReading.cpp),
// which is loaded when the first picture is searched for codes: ZXing costs every start
// its loading otherwise. Only plain types cross the boundary.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od::qrmodule {

constexpr int kTableVersion = 1;

/// One code found: its text and its corners in image coordinates (rows from the top),
/// top left, top right, bottom left, bottom right, each x then y.
using FoundCode = void (*)(void* context, const char* text, std::size_t length, const int corners[8]);

struct Table {
  int version;
  /// Searches the 8-bit grey picture for QR codes (trying harder and rotated) and hands
  /// each valid one to found. False when the search itself failed.
  bool (*readCodes)(const std::uint8_t* grey, int width, int height, int rowBytes, FoundCode found, void* context);
};

}  // namespace od::qrmodule

/// The module's one entry: its table.
extern "C" const void* odQRModuleTable();
