// Every item of the Help menu and every button of the help window either acts here or is
// disabled saying why (what to install, which address to set): enumerated from the menu
// and the window as built, with no address set and with every one set.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODHelpDialog.h"

namespace od {
namespace {

using apptest::AppFixture;

// The settings the help items read their addresses from.
const char* const kAddressSettings[] = {
    "OD_WEBSITE_URL",     "OD_INTERNATIONAL_WEBSITE_URL", "OD_FRENCH_DISTRIBUTOR_URL", "OD_INTRO_VIDEO_URL",
    "OD_INTRO_VIDEO_DE_URL", "OD_SUPPORT_MAIL",           "OD_SUPPORT_MAIL_DE",        "OD_SUPPORT_MAIL_FR",
    "OD_SUPPORT_MAIL_IT", "OD_USER_GROUP_FR_URL",         "OD_VIDEO_CHANNEL_URL",      "OD_MANUALS_URL"};

class HelpItemsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    for (const char* name : kAddressSettings)
      if (const char* value = std::getenv(name)) kept_[name] = value;
  }
  void TearDown() override {
    for (const char* name : kAddressSettings) {
      const auto it = kept_.find(name);
      if (it == kept_.end())
        unsetenv(name);
      else
        setenv(name, it->second.c_str(), 1);
    }
    AppFixture::TearDown();
  }
  static void setAddresses(bool set) {
    for (const char* name : kAddressSettings) {
      const std::string value = std::string(name).find("MAIL") != std::string::npos ? "help@example.org"
                                                                                     : "https://example.org";
      if (set)
        setenv(name, value.c_str(), 1);
      else
        unsetenv(name);
    }
  }

 private:
  std::map<std::string, std::string> kept_;
};

/// The items of the menu and of its submenus, shown as "Help > Title".
void collect(QMenu* menu, const QString& path, std::vector<std::pair<QString, QAction*>>& items) {
  emit menu->aboutToShow();
  for (QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    const QString label = path + QStringLiteral(" > ") + item->text();
    if (item->menu())
      collect(item->menu(), label, items);
    else
      items.emplace_back(label, item);
  }
}

TEST_F(HelpItemsTest, EveryDisabledItemAndButtonSaysWhy) {
  for (const bool addresses : {false, true}) {
    SCOPED_TRACE(addresses ? "every address set" : "no address set");
    setAddresses(addresses);
    QMenuBar bar;
    std::vector<std::pair<QString, QAction*>> items;
    collect(addHelpMenu(&bar), QStringLiteral("Help"), items);
    ASSERT_GT(items.size(), 15u);
    std::size_t disabled = 0;
    for (const auto& [label, item] : items) {
      SCOPED_TRACE(label.toStdString());
      if (item->isEnabled()) {
        // A reason shown once goes when the item is enabled.
        EXPECT_TRUE(item->statusTip().isEmpty()) << item->statusTip().toStdString();
        continue;
      }
      ++disabled;
      EXPECT_FALSE(item->statusTip().isEmpty());
      EXPECT_EQ(item->toolTip(), item->statusTip());
      EXPECT_EQ(item->whatsThis(), item->statusTip());
    }
    // The pages and addresses of the menu act once their address is set.
    for (const char* title : {"Video Workshops", "Version History", "Questions and Answers", "Contact Support by E-Mail",
                              "Ordalith Website", "Introduction Video"}) {
      const auto found = std::find_if(items.begin(), items.end(),
                                      [&](const auto& entry) { return entry.second->text() == QLatin1String(title); });
      ASSERT_NE(found, items.end()) << title;
      EXPECT_EQ(found->second->isEnabled(), addresses) << title;
      if (!addresses) {
        EXPECT_NE(found->second->statusTip().indexOf(QStringLiteral("OD_")), -1)
            << title << ": " << found->second->statusTip().toStdString();
      }
    }
    std::cout << "Help menu: " << items.size() << " items, " << disabled << " disabled\n";

    ODHelpDialog dialog;
    QDialog* window = dialog.window();
    ASSERT_NE(window, nullptr);
    dialog.refreshButtons();
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    ASSERT_GT(buttons.size(), 20);
    std::size_t disabledButtons = 0;
    for (QPushButton* button : buttons) {
      SCOPED_TRACE(button->text().toStdString() + " (" + button->accessibleName().toStdString() + ")");
      if (button->isEnabled()) continue;
      ++disabledButtons;
      EXPECT_FALSE(button->toolTip().isEmpty());
      EXPECT_EQ(button->accessibleDescription(), button->toolTip());
    }
    std::cout << "help window: " << buttons.size() << " buttons, " << disabledButtons << " disabled\n";
  }
}

}  // namespace
}  // namespace od
