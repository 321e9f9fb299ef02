// Test support of the batch executor and the stored-batch loop: batch functions made
// from a few dictionary keys, documents whose pixels tell where they came from, and
// the host's log lines caught.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Shared/Batch/ActionRecords.h"
#include "Backend/Shared/Batch/BatchActionExecutor.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Utils/HostServices.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od::test {

using Keys = std::vector<std::pair<std::string, PropertyValue>>;

/// An active batch function of the action code with the keys.
inline std::shared_ptr<ODOldFashionedBatch> fn(SInt16 code, const Keys& keys) {
  ODOrderedDictionary properties;
  properties.setObject(PropertyValue(code), "action");
  properties.setObject(PropertyValue(1), "active");
  for (const auto& [key, value] : keys) properties.setObject(value, key);
  return batchFromActionProperties(properties);
}

class BatchExecutorTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    context->messageStr.clear();
    context->scriptResultStr.clear();
    HostServices s;
    s.log = [this](const std::string& line) { logLines.push_back(line); };
    s.alert = [this](const HostAlert& alert) {
      logLines.push_back(alert.message);
      return 0;
    };
    installHostServices(std::move(s));
  }

  /// A 32-bit picture whose pixel at (x, y) from the top left holds x and y: red the
  /// low byte of x, green the high bits of x and y, blue the low byte of y.
  testsupport::Doc positionDocument(SInt64 width, SInt64 height) {
    testsupport::ContextPtr image(ODQCreateBitmapContextForColorModel(std::size_t(width), std::size_t(height), 32,
                                                                      kODQModelRGB, false));
    auto* bytes = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
    const std::size_t row = CGBitmapContextGetBytesPerRow(image.get());
    for (SInt64 y = 0; y < height; ++y)
      for (SInt64 x = 0; x < width; ++x) {
        UInt8* p = bytes + std::size_t(y) * row + std::size_t(x) * 4;
        p[0] = 0;
        p[1] = UInt8(x & 0xFF);
        p[2] = UInt8(((x >> 8) & 0x0F) | ((y >> 8) << 4));
        p[3] = UInt8(y & 0xFF);
      }
    testsupport::Doc d = newDocument(std::move(image));
    d.rec()->Xdpi = d.rec()->Ydpi = 72;
    return d;
  }
  /// A 32-bit picture of one grey value.
  testsupport::Doc solidDocument(SInt64 width, SInt64 height, UInt8 value) {
    testsupport::Doc d = positionDocument(width, height);
    for (SInt64 y = 0; y < height; ++y)
      for (SInt64 x = 0; x < width; ++x) setPixel(d, x, y, value);
    return d;
  }
  /// A document whose record has the size and resolution but no pixels.
  testsupport::Doc recordOnlyDocument(SInt64 width, SInt64 height, double dpi) {
    testsupport::Doc d = newDocument({});
    d.rec()->Breite = width;
    d.rec()->Hoehe = height;
    d.rec()->BitsProPixel = 32;
    d.rec()->Xdpi = d.rec()->Ydpi = dpi;
    return d;
  }

  UInt8* pixel(const testsupport::Doc& d, SInt64 x, SInt64 y) {
    CGContextRef image = getCurrentImageContext(d.get());
    return static_cast<UInt8*>(CGBitmapContextGetData(image)) + std::size_t(y) * CGBitmapContextGetBytesPerRow(image) +
           std::size_t(x) * 4;
  }
  void setPixel(const testsupport::Doc& d, SInt64 x, SInt64 y, UInt8 value) {
    UInt8* p = pixel(d, x, y);
    p[1] = p[2] = p[3] = value;
  }
  int redAt(const testsupport::Doc& d, SInt64 x, SInt64 y) { return pixel(d, x, y)[1]; }
  SInt64 sourceColumnAt(const testsupport::Doc& d, SInt64 x, SInt64 y) {
    const UInt8* p = pixel(d, x, y);
    return p[1] | SInt64(p[2] & 0x0F) << 8;
  }
  SInt64 sourceRowAt(const testsupport::Doc& d, SInt64 x, SInt64 y) {
    const UInt8* p = pixel(d, x, y);
    return p[3] | SInt64(p[2] >> 4) << 8;
  }
  std::vector<UInt8> imageBytes(const testsupport::Doc& d) {
    CGContextRef image = getCurrentImageContext(d.get());
    const auto* b = static_cast<const UInt8*>(CGBitmapContextGetData(image));
    return {b, b + CGBitmapContextGetBytesPerRow(image) * CGBitmapContextGetHeight(image)};
  }

  /// The executor with the flags a caller gives; null flags are scratch ones.
  bool apply(const testsupport::Doc& d, const ODOldFashionedBatch& action, std::string* name = nullptr,
             UInt8* exportImage = nullptr, bool laterFrame = false, UInt8* useOriginal = nullptr,
             SInt16* format = nullptr, UInt8* condition = nullptr, const FSRef* source = nullptr) {
    std::string scratchName = "image.tif";
    UInt8 scratchExport = 1, scratchOriginal = 0, scratchCondition = 1;
    SInt16 scratchFormat = 0;
    const FSRef noSource{};
    return applyBatchAction(context, d.get(), nullptr, action, condition ? condition : &scratchCondition,
                            source ? source : &noSource, name ? name : &scratchName,
                            exportImage ? exportImage : &scratchExport, true, useOriginal ? useOriginal : &scratchOriginal,
                            format ? format : &scratchFormat, laterFrame, nullptr);
  }

  /// Whether a message holding the text was reported (kept, made the script result,
  /// logged or shown).
  bool reported(const std::string& part) const {
    return context->messageStr.find(part) != std::string::npos ||
           context->scriptResultStr.find(part) != std::string::npos || logged(part);
  }
  bool logged(const std::string& part) const {
    for (const std::string& line : logLines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  ScratchFolder scratch;
  std::vector<std::string> logLines;
};

}  // namespace od::test
