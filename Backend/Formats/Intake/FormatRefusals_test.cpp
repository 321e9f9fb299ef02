#include "Backend/Formats/Intake/FormatRefusals.h"

#include <gtest/gtest.h>

#include "tests/CoreContextSupport.h"

namespace od {
namespace {

// Each probe declines; the ART alert comes only for an open from the interface, message
// 268 only for "II" data named .ldf, and data shorter than the two bytes they test says
// nothing (and is not read past).
TEST(FormatRefusals, TellOnlyWhenDueAndAlwaysDecline) {
  struct Case {
    const char* name;
    std::string data;
    const char* fileName;
    int alertKind;
    bool alert;
    bool message;
  };
  const std::vector<Case> cases = {
      {"ART opened from the interface", "JGxx", "a.art", 0, true, false},
      {"ART in a batch", "JGxx", "a.art", 1, false, false},
      {"one byte of ART", "J", "a.art", 0, false, false},
      {"little-endian TIFF named .ldf", "II*", "scan.LDF", 1, false, true},
      {"little-endian TIFF named .tif", "II*", "scan.tif", 1, false, false},
      {"one byte named .ldf", "I", "scan.ldf", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::AlertRecorder host;
    auto context = test::makeCoreContext();
    const auto* bytes = reinterpret_cast<const UInt8*>(c.data.data());
    const SInt64 length = SInt64(c.data.size());
    EXPECT_FALSE(refuseARTImage(bytes, length, c.fileName, c.alertKind));
    EXPECT_FALSE(refuseLDFImage(context.get(), bytes, length, c.fileName, c.alertKind));
    EXPECT_FALSE(probeZVIImage(bytes, length, c.fileName));
    EXPECT_EQ(host.alerts.size(), c.alert ? 1u : 0u);
    if (c.alert) {
      EXPECT_EQ(host.alerts[0],
                "The document \"a.art\" is in ART format. This is a proprietary format of AOL. Therefore, I can’t "
                "import the file.");
    }
    EXPECT_EQ(context->messageStr.empty(), !c.message) << context->messageStr;
  }
}

}  // namespace
}  // namespace od
