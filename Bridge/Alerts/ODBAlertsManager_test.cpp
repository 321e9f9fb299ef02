#include "Bridge/Alerts/ODBAlertsManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace od {
namespace {

// A host that answers every alert with a fixed button and records what it was shown.
class AlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostServices host;
    host.alert = [this](const HostAlert& a) {
      shown.push_back(a);
      return answer;
    };
    host.noteAlert = [this](const std::string& m) {
      notes.push_back(m);
      return false;  // the user unticked "show next time"
    };
    installHostServices(host);
    manager().setShouldSkipMessages(false);
    manager().resetLastResults();
  }
  void TearDown() override {
    ODBAlertsManager::stopRoutingCoreAlerts();
    manager().setShouldSkipMessages(false);
    resetHostServices();
  }
  static ODBAlertsManager& manager() { return ODBAlertsManager::sharedInstance(); }

  int answer = 0;
  std::vector<HostAlert> shown;
  std::vector<std::string> notes;
};

TEST_F(AlertsTest, QuestionsAnswerTheButtonKindAndRememberIt) {
  struct Case {
    int hostAnswer;
    bool skipped;
    int expected;
    int shownCount;
  } cases[] = {
      {0, false, 1, 1}, {1, false, 2, 1}, {2, false, 3, 1},
      {7, false, 3, 1},  // an answer outside the buttons leaves the last result (3 from before)
      {2, true, 1, 0},   // messages off: nothing shows, the default button is assumed
  };
  for (const Case& c : cases) {
    shown.clear();
    answer = c.hostAnswer;
    manager().setShouldSkipMessages(c.skipped);
    EXPECT_EQ(manager().showStandardAlertWithTitle("Title", "Save 100%d?", "Yes", "No", "Maybe"), c.expected)
        << c.hostAnswer;
    EXPECT_EQ(manager().lastAlertResult(), c.expected);
    ASSERT_EQ(int(shown.size()), c.shownCount);
    if (!shown.empty()) {
      EXPECT_EQ(shown[0].informative, "Save 100%d?");  // shown as it is, not as a format
      EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Yes", "No", "Maybe"}));
    }
  }
  manager().resetLastResults();
  EXPECT_EQ(manager().lastAlertResult(), 0);
}

TEST_F(AlertsTest, AWorkerThreadShowsNothingAndGetsTheDefaults) {
  manager().showStandardAlertWithTitle("x", "y", "OK", "Cancel", std::nullopt);  // main thread: shown
  bool next = false;
  int answered = 0;
  answer = 1;
  std::thread([&] {
    manager().showNoteAlertWithTitle("note", &next);
    answered = manager().showStandardAlertWithTitle("q", "m", "OK", "Cancel", std::nullopt);
  }).join();
  EXPECT_TRUE(next);
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(notes.empty());
  manager().showNoteAlertWithTitle("note", &next);
  EXPECT_FALSE(next);
  EXPECT_EQ(notes.size(), 1u);
}

// Once routed, the core's own alert requests reach the host through the manager, which
// remembers their answers; the core still gets the button index.
TEST_F(AlertsTest, RoutedCoreAlertsAreRemembered) {
  ODBAlertsManager::routeCoreAlerts();
  ODBAlertsManager::routeCoreAlerts();  // a second routing changes nothing
  answer = 1;
  EXPECT_EQ(hostServices().alert(HostAlert{"Unpack?", "", {"Unpack", "Cancel"}, false}), 1);
  EXPECT_EQ(manager().lastAlertResult(), ODBAlertsManager::kAlternateButton);
  EXPECT_EQ(shown.size(), 1u);
  ODBAlertsManager::disableShowingMessages();
  EXPECT_EQ(hostServices().alert(HostAlert{"Unpack?", "", {"Unpack", "Cancel"}, false}), 0);
  EXPECT_EQ(manager().lastAlertResult(), ODBAlertsManager::kDefaultButton);
  EXPECT_TRUE(hostServices().noteAlert("skipped note"));
  ODBAlertsManager::enableShowingMessages();
  ODBAlertsManager::stopRoutingCoreAlerts();
  manager().resetLastResults();
  hostServices().alert(HostAlert{"direct", "", {}, false});
  EXPECT_EQ(manager().lastAlertResult(), 0);
  EXPECT_EQ(shown.size(), 2u);
}

// The switch and the last answer are shared by every thread.
TEST_F(AlertsTest, SwitchAndResultAreSafeAcrossThreads) {
  std::atomic<bool> go{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      while (!go.load()) {
      }
      for (int i = 0; i < 2000; ++i) {
        ODBAlertsManager::disableShowingMessages();
        manager().showOKAlertWithTitle("x");
        manager().resetLastResults();
        ODBAlertsManager::enableShowingMessages();
      }
    });
  go = true;
  for (auto& w : workers) w.join();
  EXPECT_TRUE(shown.empty());
  const int last = manager().lastAlertResult();
  EXPECT_TRUE(last == 0 || last == 1);
}

}  // namespace
}  // namespace od
