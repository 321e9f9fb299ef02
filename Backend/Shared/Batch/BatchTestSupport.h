// Test support of the batch engine: a private job context over fresh preferences, a
// scratch tree of files, and the host's messages and log lines caught.
//
// The job context's user defaults are a snapshot of the shared context's standard ones.
// Those are process-wide: a suite that ran before in the same process may have
// registered the program's defaults in them (its ignore list skips .txt files, for one)
// or stored values. Each test therefore gives the shared context an empty store of its
// own, so that a suite sees the same preferences whatever ran before it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "tests/ToolSupport.h"

namespace od::test {

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(resetCurrentParameterRecord());
    ODBContextManager::sharedInstance()->setStandardUserDefaults(std::make_shared<ODDictionaryUserDefaults>());
    context = ODBContextManager::privateInstance();
    ASSERT_TRUE(context && context->paramPtr());
    context->messageNormal = true;
    HostServices s;
    s.log = [this](const std::string& line) { logLines.push_back(line); };
    s.alert = [this](const HostAlert& a) {
      alerts.push_back(a.message);
      return 0;
    };
    installHostServices(std::move(s));
  }
  void TearDown() override {
    resetHostServices();
    ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
  }

  /// Writes a file (parent folders made) and answers its path.
  std::string makeFile(const std::string& relative, const std::string& contents = "data") {
    const std::string path = scratch.file(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  std::string makeFolder(const std::string& relative) {
    const std::string path = scratch.file(relative);
    std::filesystem::create_directories(path);
    return path;
  }
  FSRef refOf(const std::string& path) {
    FSRef ref{};
    EXPECT_EQ(FSRefFromPOSIXPath(path, &ref), noErr) << path;
    return ref;
  }
  /// The source names of the list, in order.
  static std::vector<std::string> names(const T_BatchFileRecS* head) {
    std::vector<std::string> out;
    for (; head; head = head->next) out.push_back(stringWithPascalString(head->sourceName));
    return out;
  }
  bool logged(const std::string& part) const {
    for (const std::string& line : logLines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  ScratchFolder scratch;
  std::shared_ptr<ODBPrivateContextManager> context;
  std::vector<std::string> logLines;
  std::vector<std::string> alerts;
};

}  // namespace od::test
