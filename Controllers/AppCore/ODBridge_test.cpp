/*
 * Starts and stops the core inside the test process and checks what the bridge adds around it: the
 * two notifications, the alert routing, the registered defaults and the lists of open documents.
 * The core's state is shared by the whole process, so each test pairs ODBackendInitialize with
 * ODBackendTerminate before the next one starts it again.
 */
#include "Controllers/AppCore/ODBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Backend/Shared/Batch/ConcatAndSplit.h"
#include "Backend/Shared/Core/CoreStart.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/StringConversions.h"
#include "Bridge/Alerts/ODBAlertsManager.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Every test of this program runs with its own configuration and data folders.
class OwnFolders : public ::testing::Environment {
 public:
  // A global environment is set up before the first test runs, so both variables are in place
  // before any core start. The last argument 1 replaces values inherited from the shell.
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", folder_.at("config").c_str(), 1);
    setenv("XDG_DATA_HOME", folder_.at("data").c_str(), 1);
  }
  test::TestFolder folder_;
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. The variable exists
// only to make the registration run during static initialisation.
[[maybe_unused]] auto* const gFolders = ::testing::AddGlobalTestEnvironment(new OwnFolders);

TEST(ODBridge, StartAndStopAroundTheCoreWithTheirNotifications) {
  std::vector<std::string> events;
  auto& center = ODNotificationCenter::defaultCenter();
  const auto did = center.addObserver(kODBridgeDidInitializeNotification, [&](const std::string& n, auto) {
    // The record is looked up inside the observer, so the text tells whether it existed at the
    // moment of the notification and not after the start had returned.
    events.push_back(n + (currentParameterRecord() ? " with record" : " without record"));
  });
  const auto will = center.addObserver(kODBridgeWillTerminateNotification, [&](const std::string& n, auto) {
    events.push_back(n + (currentParameterRecord() ? " with record" : " without record"));
  });
  int alerts = 0;
  HostServices host;
  host.alert = [&](const HostAlert&) {
    ++alerts;
    return 1;
  };
  // The host's services go in before the start, since the start puts the alerts manager in front
  // of them. The count of 1 at the end shows that the alert still reached this handler.
  installHostServices(host);

  ODBridge::ODBackendInitialize();
  ASSERT_NE(coreOpenDocuments(), nullptr);
  // The core's alerts now pass the alerts manager.
  ODBAlertsManager::sharedInstance().resetLastResults();
  hostServices().alert(HostAlert{"q", "", {"OK", "Cancel"}, false});
  EXPECT_EQ(ODBAlertsManager::sharedInstance().lastAlertResult(), ODBAlertsManager::kAlternateButton);
  ODBridge::ODBackendTerminate();
  EXPECT_EQ(coreOpenDocuments(), nullptr);
  EXPECT_EQ(alerts, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"ODBridgeDidInitialize with record", "ODBridgeWillTerminate with record"}));
  // The observers hold references to the local events list while the center outlives the test, so
  // they must be removed before the test returns.
  center.removeObserver(did);
  center.removeObserver(will);
  resetHostServices();
}

// The start that both modes of the program run wires the core as the tests' fixtures
// see it: registered defaults and the save formats' extensions.
TEST(ODBridge, TheStartWiresTheCoreForBothModes) {
  // An earlier start in this process may have left a lookup behind. With it cleared, the
  // extensions below can only come from this start.
  setSaveFileTypeExtensionLookup(nullptr);
  ODBridge::ODBackendInitialize();
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("ODSaveTIFFCompression"), 1);
  EXPECT_EQ(getSaveFormatExtension(26), "png");
  EXPECT_EQ(getSaveFormatExtension(11), "jpg");
  std::string name = "photo.jpeg";
  limitNameWithFormatExtension(&name, 26);
  EXPECT_EQ(name, "photo.png");
  ODBridge::ODBackendTerminate();
}

TEST(ODDocumentControllerBridge, TheCoresListFollowsTheDocuments) {
  ODBridge::ODBackendInitialize();
  auto a = ODImageDocumentDataBridge::create();
  auto b = ODImageDocumentDataBridge::create();
  // The reference is good only until ODBackendTerminate, after which coreOpenDocuments answers
  // null.
  auto& list = *coreOpenDocuments();
  ODDocumentControllerBridge::addDocument(a.get());
  ODDocumentControllerBridge::addDocument(b.get());
  ODDocumentControllerBridge::addDocument(a.get());
  ODDocumentControllerBridge::addDocument(nullptr);
  // The bridge's list holds a, b, a and so counts three, while the core's own list names each
  // document once and counts two.
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(getOpenDocuments().size(), 2u);
  ODDocumentControllerBridge::removeDocument(a.get());  // both entries go
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front(), b->docData());
  auto never = ODImageDocumentDataBridge::create();
  ODDocumentControllerBridge::removeDocument(never.get());
  EXPECT_EQ(list.size(), 1u);
  ODDocumentControllerBridge::removeDocument(b.get());
  ODBridge::ODBackendTerminate();
  ODDocumentControllerBridge::addDocument(a.get());  // after the stop: nothing
  EXPECT_EQ(coreOpenDocuments(), nullptr);
  EXPECT_TRUE(getOpenDocuments().empty());
}

}  // namespace
}  // namespace od
