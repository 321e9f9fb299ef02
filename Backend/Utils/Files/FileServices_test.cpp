/*
 * Checks that a mode 0 report with a context goes to the script result while a script is active,
 * and to the host's alert otherwise.
 */
#include "Backend/Utils/Files/FileServices.h"

#include <gtest/gtest.h>

#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/HostServices.h"

namespace od {
namespace {

TEST(FileServices, FileErrorsReachTheRunningScript) {
  std::vector<std::string> alerts;
  HostServices s;
  s.alert = [&](const HostAlert& a) {
    alerts.push_back(a.message);
    return 0;
  };
  installHostServices(std::move(s));
  auto job = ODBContextManager::privateInstance();
  job->messageNormal = true;
  job->scriptActive = true;
  reportFileError(job.get(), -43, "a.tif", 0);
  EXPECT_EQ(job->scriptResultStr, "The file a.tif can't be found.");
  EXPECT_EQ(job->scriptFehler, -1);
  EXPECT_TRUE(alerts.empty());

  job->scriptActive = false;
  reportFileError(job.get(), -54, "b.tif", 0);
  EXPECT_EQ(alerts, std::vector<std::string>{"The file b.tif is locked. You can\u2019t overwrite it."});
  // The installed alert captures the local vector by reference, so it must be removed before the
  // test returns.
  resetHostServices();
}

}  // namespace
}  // namespace od
