#include "Backend/Utils/HostServices.h"

#include <gtest/gtest.h>

namespace od {
namespace {

TEST(HostServices, QuietDefaultsAndPartialInstall) {
  resetHostServices();
  EXPECT_EQ(hostServices().alert({"m", "", {"Stop", "Go on"}, false}), 0);
  bool ran = false;
  hostServices().runOnMain([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(hostServices().progress(50, ""));
  EXPECT_TRUE(hostServices().noteAlert("n")) << "a note keeps showing unless the user says otherwise";

  HostServices s;
  s.alert = [](const HostAlert& a) { return int(a.buttons.size()) - 1; };
  installHostServices(std::move(s));
  EXPECT_EQ(hostServices().alert({"m", "", {"A", "B", "C"}, false}), 2);
  EXPECT_EQ(hostServices().dialogRequest("x", "y"), 0) << "members left empty keep the quiet default";
  resetHostServices();
}

}  // namespace
}  // namespace od
