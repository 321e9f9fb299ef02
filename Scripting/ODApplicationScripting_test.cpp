// The application object's handlers over a recording application: the slide show's
// order and remote control, the browsers made for files of several folders, and the
// scanner's refusal.
#include "Scripting/ODApplicationScripting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QUrl>

#include "Backend/Utils/Files/TestFolder.h"

namespace od {
namespace {

class RecordingApplication : public ODScriptApplication {
 public:
  std::vector<std::string> shown;
  std::optional<bool> random;
  bool running = false, canContinue = false;
  std::vector<std::string> steps;
  std::vector<std::pair<std::string, std::optional<std::string>>> browsers;

  void startSlideShow(const std::vector<std::string>& paths, bool r) override {
    shown = paths, random = r, running = true;
  }
  void stopSlideShow() override { running = false, steps.push_back("stop"); }
  bool isSlideShowRunning() const override { return running; }
  void nextSlide() override { steps.push_back("next"); }
  bool canContinueSlideShow() const override { return canContinue; }
  void continueSlideShow() override { running = true, steps.push_back("continue"); }
  void openBrowser(const std::string& folder, const std::optional<std::string>& file) override {
    browsers.emplace_back(folder, file);
  }
};

struct Reply {
  QVariant value;
  int error = 0;
  QString text;
};

Reply call(ODScriptApplication& app, const char* name, const QVariant& direct = {}, const QVariantMap& arguments = {}) {
  const ODApplicationScriptMethod* method = findApplicationScriptMethod(QString::fromLatin1(name));
  EXPECT_NE(method, nullptr) << name;
  if (!method) return {};
  ODWindowScriptCommand command;
  command.setDirectParameter(direct);
  command.setEvaluatedArguments(arguments);
  Reply reply;
  reply.value = method->handler(command, app);
  reply.error = command.scriptErrorNumber();
  reply.text = command.scriptErrorString();
  return reply;
}

class ApplicationScripting : public ::testing::Test {
 protected:
  std::string file(const std::string& name) {
    const std::string path = folder.at(name);
    std::ofstream(path) << "x";
    return path;
  }
  static QString uri(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)).toString(); }

  test::TestFolder folder;
  RecordingApplication app;
};

TEST_F(ApplicationScripting, SlideShowOrderAndRemoteControl) {
  const std::string a = file("a.jpg");
  const QStringList uris{uri(a), uri(folder.at("missing.jpg")), QStringLiteral("http://example.invalid/b.jpg")};
  call(app, "Slideshow", uris);
  EXPECT_EQ(app.shown, std::vector<std::string>{a});
  EXPECT_EQ(app.random, false);
  call(app, "Slideshow", uris, {{"withSort", true}});
  EXPECT_EQ(app.random, false);
  call(app, "Slideshow", uris, {{"withSort", false}});
  EXPECT_EQ(app.random, true);

  // Nothing to show: no show and no error.
  app = RecordingApplication();
  EXPECT_EQ(call(app, "Slideshow", QStringList{uri(folder.at("none.jpg"))}).error, 0);
  EXPECT_FALSE(app.random.has_value());

  app.running = true;
  call(app, "RemoteSlideshow", 1);
  call(app, "RemoteSlideshow", 3);
  EXPECT_EQ(call(app, "SlideshowIsRunning").value, QVariant(false));
  call(app, "RemoteSlideshow", 3);  // stopped and cannot continue: nothing
  app.canContinue = true;
  call(app, "RemoteSlideshow", 3);
  call(app, "RemoteSlideshow", 7);
  EXPECT_EQ(app.steps, (std::vector<std::string>{"next", "stop", "continue"}));
}

TEST_F(ApplicationScripting, OneBrowserPerFolderWithItsFirstFile) {
  std::filesystem::create_directories(folder.at("one"));
  std::filesystem::create_directories(folder.at("two"));
  const std::string a1 = file("one/a1.jpg"), a2 = file("one/a2.jpg"), b1 = file("two/b1.jpg");
  call(app, "OpenInBrowser",
       QStringList{uri(folder.at("two")), uri(b1), uri(a2), uri(a1), uri(folder.at("one/../two/b1.jpg"))});
  const std::vector<std::pair<std::string, std::optional<std::string>>> expected{
      {folder.at("one"), a2}, {folder.at("two"), b1}};
  EXPECT_EQ(app.browsers, expected);
}

TEST_F(ApplicationScripting, AcquisitionWithoutScannerIsRefused) {
  const Reply reply = call(app, "TWAINacquire");
  EXPECT_EQ(reply.error, -1728);
  EXPECT_EQ(reply.text, "Scanner acquisition is not available");
}

}  // namespace
}  // namespace od
