// Shared by the file operation tests: running an operation to its end by pumping the
// main queue, counting its notices, a host whose answers a test scripts, and a run
// without root's power over permissions.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Utils/HostServices.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/FileSystemModel/ODFileOperation.h"

namespace od::test {

inline void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

/// The names in a folder, sorted; none for a missing folder.
inline std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// XDG_DATA_HOME (the home Trash) pointed at a folder while it lives.
class DataHome {
 public:
  explicit DataHome(const std::string& folder) {
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
      had_ = true;
      saved_ = old;
    }
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  ~DataHome() {
    if (had_)
      setenv("XDG_DATA_HOME", saved_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  DataHome(const DataHome&) = delete;
  DataHome& operator=(const DataHome&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

/// Drains the main queue until the condition holds or the time is up; answers the
/// condition.
template <class Condition>
bool pumpUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (drainMainQueue() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

/// Starts the operation and pumps until it has finished.
inline bool runToEnd(const ODFileOperation::Ptr& operation) {
  operation->start();
  return pumpUntil([&] { return operation->finished(); });
}

/// Counts the state and finish notices of one operation.
class NoticeCounter {
 public:
  explicit NoticeCounter(const ODFileOperation::Ptr& operation) {
    auto& center = ODNotificationCenter::defaultCenter();
    changed_ = center.addObserver(
        kODFileOperationDidChangeState, [this](const std::string&, ODNotificationCenter::Sender) { ++changes; },
        operation.get());
    finished_ = center.addObserver(
        kODFileOperationDidFinish, [this](const std::string&, ODNotificationCenter::Sender) { ++finishes; },
        operation.get());
  }
  ~NoticeCounter() {
    ODNotificationCenter::defaultCenter().removeObserver(changed_);
    ODNotificationCenter::defaultCenter().removeObserver(finished_);
  }
  int changes = 0;
  int finishes = 0;

 private:
  ODNotificationCenter::Token changed_, finished_;
};

/// A host that answers alerts and file-exists questions from scripts (an empty script
/// answers as the quiet host does) and remembers what it was asked.
struct ScriptedHost {
  std::deque<int> alertAnswers;
  std::deque<bool> checkboxAnswers;
  struct ExistsAnswer {
    int code;
    std::string typedName;
  };
  std::deque<ExistsAnswer> existsAnswers;
  std::vector<HostAlert> alerts;
  std::vector<std::string> existsQuestions;
  /// For each question, whether it offered to move the incoming item to the Trash.
  std::vector<bool> trashOffered;
  std::vector<std::string> logLines;

  ScriptedHost() {
    HostServices s;
    s.alert = [this](const HostAlert& a) {
      alerts.push_back(a);
      if (alertAnswers.empty()) return 0;
      int answer = alertAnswers.front();
      alertAnswers.pop_front();
      return answer;
    };
    s.alertWithCheckbox = [this](const HostAlert& a, const std::string&, bool* checked, int quiet) {
      alerts.push_back(a);
      if (!checkboxAnswers.empty()) {
        *checked = checkboxAnswers.front();
        checkboxAnswers.pop_front();
      }
      if (alertAnswers.empty()) return quiet;
      int answer = alertAnswers.front();
      alertAnswers.pop_front();
      return answer;
    };
    s.fileOperationExistsDialog = [this](const std::string& existing, const std::string&, bool allowDeleteNew,
                                         std::string* typed) {
      existsQuestions.push_back(existing);
      trashOffered.push_back(allowDeleteNew);
      if (existsAnswers.empty()) return 1;
      ExistsAnswer answer = existsAnswers.front();
      existsAnswers.pop_front();
      *typed = answer.typedName;
      return answer.code;
    };
    s.log = [this](const std::string& line) { logLines.push_back(line); };
    installHostServices(std::move(s));
  }
  ~ScriptedHost() { resetHostServices(); }
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;
};

/// An operation whose objects are worked on only when the test lets them go: each
/// object's work starts and then waits for finishCurrent.
class HeldOperation : public ODFileOperation {
 public:
  explicit HeldOperation(std::vector<std::string> objects, ODProgressCounting counting = ODProgressCounting::objects)
      : ODFileOperation(std::move(objects), std::string()) {
    counting_ = counting;
  }
  static std::shared_ptr<HeldOperation> make(std::vector<std::string> objects) {
    return std::make_shared<HeldOperation>(std::move(objects));
  }
  /// Ends the work on the current object.
  void finishCurrent() {
    working = false;
    incrementProceedObjects();
    processNextObject();
  }
  void setCounts(std::uint64_t total, std::uint64_t done, Date start) {
    setTotalBytes(total);
    setProceedBytes(done);
    startDate_ = start;
  }
  bool working = false;
  int objectsStarted = 0;

 protected:
  std::string operationString(bool capitalized) const override { return capitalized ? "Hold" : "hold"; }
  void processObject(const std::string&) override {
    working = true;
    ++objectsStarted;
  }
  bool processOldPath(const std::string&, const std::string&, bool) override { return true; }
  bool wantsTotalBytes() const override { return false; }
  bool updateWithTimer() const override { return false; }
  bool needsDestinationPath() const override { return false; }
};

/// While one lives, the calling thread (and every thread it starts) lacks root's power to
/// read and write whatever the permissions say, so that a test run as root meets an
/// unreadable file and a read-only folder as a user does.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutPermissionOverride() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

}  // namespace od::test
