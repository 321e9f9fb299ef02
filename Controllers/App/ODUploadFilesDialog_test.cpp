#include "Controllers/App/ODUploadFilesDialog.h"

#include <gtest/gtest.h>

#include <map>

#include "Controllers/App/AppTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/ODKeychain.h"

namespace od {
namespace {

using apptest::AppFixture;

QLineEdit* field(ODUploadFilesDialog& dialog, const char* name) {
  for (QLineEdit* edit : dialog.window()->findChildren<QLineEdit*>())
    if (edit->accessibleName() == QLatin1String(name)) return edit;
  ADD_FAILURE() << "no field " << name;
  static QLineEdit none;
  return &none;
}

/// A Secret Service of the test's own: the store the keyring would be.
class UploadDialogTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ODSecretServiceCalls calls;
    calls.store = [this](const std::string&, const std::string& account, const std::string&, const std::string& secret) {
      keyring[account] = secret;
      return std::optional<bool>(true);
    };
    calls.lookup = [this](const std::string&, const std::string& account) {
      const auto found = keyring.find(account);
      return std::optional<std::string>(found == keyring.end() ? std::string() : found->second);
    };
    calls.clear = [this](const std::string&, const std::string& account) {
      keyring.erase(account);
      return std::optional<bool>(true);
    };
    saved = setSecretServiceCalls(calls);
    ODKeychain::clearSessionPasswords();
    for (const char* key : {"ODURL", "ODURLName", "ODURLPath", "ODURLOverwriteExisting"})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
  }
  void TearDown() override {
    setSecretServiceCalls(saved);
    ODKeychain::clearSessionPasswords();
    AppFixture::TearDown();
  }
  std::map<std::string, std::string> keyring;
  ODSecretServiceCalls saved;
};

// Nothing stored: the registered defaults and an empty password. Confirmed with an empty
// name, the empty name is stored, the password goes into the keyring only, and the next
// dialog reads it back from there.
TEST_F(UploadDialogTest, SettingsAreStoredAndThePasswordOnlyInTheKeyring) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  {
    ODUploadFilesDialog dialog;
    ASSERT_TRUE(dialog.window());
    dialog.prepareToShow();
    // The server field starts with the scheme, the folder with the root.
    EXPECT_EQ(field(dialog, "Server")->text(), QStringLiteral("ftp://"));
    EXPECT_EQ(field(dialog, "Folder")->text(), QStringLiteral("/"));
    EXPECT_EQ(dialog.password(), QStringLiteral(""));
    field(dialog, "Server")->setText(QStringLiteral("ftp.example.org"));
    field(dialog, "User Name")->setText(QString());
    field(dialog, "Password")->setText(QStringLiteral("s3cret"));
    field(dialog, "Folder")->setText(QStringLiteral("/pictures"));
    dialog.performOk();
  }
  EXPECT_EQ(defaults.stringForKey("ODURL"), std::optional<std::string>("ftp.example.org"));
  EXPECT_EQ(defaults.stringForKey("ODURLName"), std::optional<std::string>(""));
  EXPECT_EQ(defaults.stringForKey("ODURLPath"), std::optional<std::string>("/pictures"));
  EXPECT_EQ(defaults.stringForKey("ODURLPassword").value_or(""), "");
  EXPECT_EQ(keyring[kODFTPUploadKeychainAccount], "s3cret");

  ODKeychain::clearSessionPasswords();
  ODUploadFilesDialog again;
  ASSERT_TRUE(again.window());
  again.prepareToShow();
  EXPECT_EQ(again.password(), QStringLiteral("s3cret"));
  EXPECT_EQ(field(again, "Password")->text(), QStringLiteral("s3cret"));
  EXPECT_EQ(again.userName(), QStringLiteral(""));
}

}  // namespace
}  // namespace od
