#include "Backend/Utils/HostServices.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Backend/Utils/HostDialogs.h"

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

// Readers ask for a dialog only when a host answers such requests; the quiet default's
// 0 is nobody's choice, also when a host copies the installed table and adds to it.
TEST(HostServices, DialogRequestsHaveAnAnswererOnlyWhenTheHostGivesOne) {
  resetHostServices();
  EXPECT_FALSE(hostAnswersDialogRequests());
  HostServices copied = hostServices();
  copied.log = [](const std::string&) {};
  installHostServices(std::move(copied));
  EXPECT_FALSE(hostAnswersDialogRequests());
  HostServices dialogs;
  dialogs.dialogRequest = [](const std::string&, const std::string&) { return 1; };
  installHostServices(std::move(dialogs));
  EXPECT_TRUE(hostAnswersDialogRequests());
  installHostServices(hostServices());
  EXPECT_TRUE(hostAnswersDialogRequests());
  resetHostServices();
  EXPECT_FALSE(hostAnswersDialogRequests());
}

TEST(HostServices, ALogSinkIsHandedOneLineAtATime) {
  std::vector<std::string> lines;  // no lock of its own, as a test's or a window's sink
  HostServices s;
  s.log = [&lines](const std::string& line) { lines.push_back(line); };
  installHostServices(std::move(s));
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w)
    workers.emplace_back([] {
      for (int n = 0; n < 2000; ++n) hostServices().log("line");
    });
  for (std::thread& t : workers) t.join();
  resetHostServices();
  EXPECT_EQ(lines.size(), 16000u);
}

}  // namespace
}  // namespace od
