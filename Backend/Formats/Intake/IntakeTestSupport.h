// Shared by the tests of this folder: a job's backend context whose messages are
// kept in its message text, and small byte helpers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ImportQuestions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"

namespace od::test {

inline std::shared_ptr<ODBPrivateContextManager> makeQuietContext() {
  ensureCurrentParameterRecord();
  ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
  auto c = ODBContextManager::privateInstance();
  c->messageNormal = false;  // messages land in messageStr
  return c;
}

/// Alerts and import questions answered by a fixed button and recorded (a question as
/// "unknownFileFormat:<name>" or "rawImport:<length>").
struct AlertRecorder {
  std::vector<std::string> alerts;
  std::vector<std::string> dialogs;
  int answer = 0;
  int dialogAnswer = 0;
  AlertRecorder() {
    HostServices s;
    s.alert = [this](const HostAlert& a) {
      alerts.push_back(a.message);
      return answer;
    };
    s.dialogRequest = [this](const std::string& d, const std::string& p) {
      dialogs.push_back(d + ":" + p);
      return dialogAnswer;
    };
    installHostServices(std::move(s));
    saved_ = importQuestions();
    ImportQuestions q;
    q.unknownFileFormat = [this](const std::string& name, const std::uint8_t*, std::int64_t) {
      dialogs.push_back("unknownFileFormat:" + name);
      return std::optional<std::int64_t>(dialogAnswer);
    };
    q.rawImport = [this](const std::uint8_t*, std::int64_t length) {
      dialogs.push_back("rawImport:" + std::to_string(length));
      return std::optional<std::int64_t>(dialogAnswer);
    };
    installImportQuestions(std::move(q));
  }
  ~AlertRecorder() {
    installImportQuestions(saved_);
    resetHostServices();
  }
  AlertRecorder(const AlertRecorder&) = delete;
  AlertRecorder& operator=(const AlertRecorder&) = delete;

 private:
  ImportQuestions saved_;
};

inline std::vector<UInt8> bytesOf(const std::string& s) { return std::vector<UInt8>(s.begin(), s.end()); }

}  // namespace od::test
