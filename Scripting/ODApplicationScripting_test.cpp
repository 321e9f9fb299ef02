// The application object's handlers over a recording application: the slide show's
// order and remote control, the browsers made for files of several folders, and the
// scanner's refusal.
#include "Scripting/ODApplicationScripting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include <QUrl>

#include "Backend/Utils/Files/TestFolder.h"

namespace od {
namespace {

// Each override records its arguments or appends a step instead of acting, and answers come from
// plain fields that a test sets beforehand. What is not overridden keeps the base's defaults:
// canAcquire stays false, and pausePlaySlide and previousSlide leave no trace. Assigning a fresh
// object resets the whole record at once.
class RecordingApplication : public ODScriptApplication {
 public:
  std::vector<std::string> shown;
  // Empty until a show starts, so a test can tell that no show was started from a sorted show
  // (false).
  std::optional<bool> random;
  bool running = false, canContinue = false;
  // Remote-control calls in the order they came. startSlideShow adds nothing here; it shows in
  // shown, random and running.
  std::vector<std::string> steps;
  std::vector<std::pair<std::string, std::optional<std::string>>> browsers;

  void startSlideShow(const std::vector<std::string>& paths, bool r) override {
    // A new start replaces the earlier list, so only the last show is on record. Setting running
    // lets later remote commands find a show.
    shown = paths, random = r, running = true;
  }
  // Clears running as well as logging the step, so the next remote command or isSlideShowRunning
  // query sees a stopped show.
  void stopSlideShow() override { running = false, steps.push_back("stop"); }
  bool isSlideShowRunning() const override { return running; }
  void nextSlide() override { steps.push_back("next"); }
  bool canContinueSlideShow() const override { return canContinue; }
  void continueSlideShow() override { running = true, steps.push_back("continue"); }
  void openBrowser(const std::string& folder, const std::optional<std::string>& file) override {
    browsers.emplace_back(folder, file);
  }
  // opened is overwritten by both openFiles and openFilesSilently and stays until the next call,
  // so a test that expects nothing to be opened has to clear it first.
  std::vector<std::string> opened, renamed;
  struct Conversion {
    std::vector<std::string> paths;
    std::string folder;
    std::optional<std::string> batch;
  };
  std::vector<Conversion> conversions;
  bool converting = false;
  // The conversion's callback, kept uncalled: the job counts as unfinished until a test invokes it
  // with the error and text of its choice.
  ODScriptApplication::Finished pendingFinish;
  void openFiles(const std::vector<std::string>& paths) override { opened = paths; }
  // The same for the rename dialog: nothing has ended until the test calls this.
  ODScriptApplication::Finished pendingRename;
  void renameFilesWithDialog(const std::vector<std::string>& paths, Finished finished) override {
    renamed = paths;
    pendingRename = std::move(finished);
  }
  bool isConverting() const override { return converting; }
  bool modal = false;
  bool hasModalWindow() const override { return modal; }
  std::vector<std::pair<std::vector<std::string>, bool>> printed;
  void printPaths(const std::vector<std::string>& paths, bool panel) override { printed.emplace_back(paths, panel); }
  int clipboardError = 0;
  // Returns a window name even when clipboardError is set, so a handler that passed the value on
  // unchecked would be caught by the test that expects an empty value with -108.
  QString newImageFromClipboard(int* error, QString* text) override {
    *error = clipboardError;
    *text = clipboardError ? QStringLiteral("No image on the clipboard") : QString();
    return QStringLiteral("/w/1");
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> shownInBrowser;
  void showInBrowser(const std::string& folder, const std::optional<std::string>& file) override {
    shownInBrowser.emplace_back(folder, file);
  }
  std::vector<QUrl> downloads;
  // Finishes before it returns, unlike rename and quick convert, so the command's outcome can be
  // read as soon as the handler is back.
  void downloadURL(const QUrl& url, Finished finished) override {
    downloads.push_back(url);
    finished(0, {});
  }
  struct Search {
    QString term;
    std::optional<std::string> folder;
    bool everywhere;
  };
  std::vector<Search> searches;
  void searchInBrowser(const QString& term, const std::optional<std::string>& folder, bool everywhere) override {
    searches.push_back({term, folder, everywhere});
  }
  int openError = 0;
  // Records the paths even when it reports an error, and leaves text untouched when openError is
  // 0.
  int openFilesSilently(const std::vector<std::string>& paths, QString* text) override {
    opened = paths;
    if (openError) *text = QStringLiteral("The file could not be opened");
    return openError;
  }
  // Accepts each job, so the reason stays unused, and keeps finished instead of calling it. A
  // handler's own refusal therefore shows as a conversion that was never recorded.
  bool quickConvertFiles(const std::vector<std::string>& paths, const std::string& folder,
                         const std::optional<std::string>& batch, std::string*, Finished finished) override {
    conversions.push_back({paths, folder, batch});
    pendingFinish = std::move(finished);
    return true;
  }
};

// What a script would get back from one call; error 0 means none was set.
struct Reply {
  QVariant value;
  int error = 0;
  QString text;
};

// Runs the handler directly, without the argument rules of runApplicationScriptMethod: an
// out-of-range value reaches the handler here. The error is read as soon as the handler returns,
// so an outcome told later through a kept callback is not in the reply. An unknown name fails the
// test and gives an empty reply instead of following a null pointer.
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

// GoogleTest builds a new fixture for each test, so no test sees the records of another.
class ApplicationScripting : public ::testing::Test {
 protected:
  // The parent folder must exist already, because std::ofstream creates no directories; tests call
  // create_directories before names such as "one/a1.jpg". The content is a single byte, so only
  // the name makes it a picture or a batch file.
  std::string file(const std::string& name) {
    const std::string path = folder.at(name);
    std::ofstream(path) << "x";
    return path;
  }
  // Full encoding keeps unusual names intact inside a URI: a space becomes %20, a newline %0A and
  // a double quote %22.
  static QString uri(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
  }

  test::TestFolder folder;
  RecordingApplication app;
};

TEST_F(ApplicationScripting, SlideShowOrderAndRemoteControl) {
  const std::string a = file("a.jpg");
  // One existing file, one missing file and one URI that is not a file: only the first may reach
  // the show, and the other two must not stop it.
  const QStringList uris{uri(a), uri(folder.at("missing.jpg")), QStringLiteral("http://example.invalid/b.jpg")};
  call(app, "Slideshow", uris);
  EXPECT_EQ(app.shown, std::vector<std::string>{a});
  // An empty optional does not equal false, so this also proves that a show started. It fixes the
  // default as sorted, and withSort as the inverse of random.
  EXPECT_EQ(app.random, false);
  call(app, "Slideshow", uris, {{"withSort", true}});
  EXPECT_EQ(app.random, false);
  call(app, "Slideshow", uris, {{"withSort", false}});
  EXPECT_EQ(app.random, true);

  // Nothing to show: no show, and an error that names what is missing.
  app = RecordingApplication();
  const Reply none = call(app, "Slideshow", QStringList{uri(folder.at("none.jpg"))});
  EXPECT_EQ(none.error, -1702);
  EXPECT_TRUE(none.text.contains(QStringLiteral("none.jpg")) && none.text.contains(QStringLiteral("does not exist")))
      << none.text.toStdString();
  EXPECT_EQ(call(app, "Slideshow", QStringList{}).error, -1702);
  // The record was replaced above, so the empty value shows that neither the missing file nor the
  // empty list started a show.
  EXPECT_FALSE(app.random.has_value());

  app.running = true;
  // Traced with running set to true: 1 logs "next"; 3 logs "stop" and clears running; the second 3
  // finds canContinue false and does nothing; the third, with canContinue true, logs "continue"; 7
  // is ignored. That leaves three steps from five commands.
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
  // Five URIs make two browsers. They are ordered by folder, so "one" comes before "two" although
  // it was named later. a2 is selected because it precedes a1 in the list, not by name. "two" was
  // first named as a folder without a file and b1 then fills it in; the spelling through ".."
  // joins the same entry instead of making a third.
  const std::vector<std::pair<std::string, std::optional<std::string>>> expected{
      {folder.at("one"), a2}, {folder.at("two"), b1}};
  EXPECT_EQ(app.browsers, expected);
}

// The file manager's commands: open takes the files that exist; rename and quick convert
// refuse a list with anything but existing files, and quick convert a folder that is not
// one, a batch that names nothing and a second job while one runs.
TEST_F(ApplicationScripting, FileManagerCommandsTakeExistingFilesOnly) {
  std::filesystem::create_directories(folder.at("sub"));
  // The second name holds a space, a newline and quotes, to check that a path survives the trip
  // into a URI and back unchanged.
  const std::string a = file("a.jpg"), b = file("b c\n\"d\".jpg"), batch = file("x.odbatch");
  const QString missing = uri(folder.at("gone.jpg"));

  // The files that exist are opened; the missing one is named in the answer.
  const Reply some = call(app, "Open", QStringList{uri(a), missing, uri(folder.at("sub")), uri(b)});
  EXPECT_EQ(some.error, -1702);
  EXPECT_TRUE(some.text.contains(QStringLiteral("gone.jpg"))) << some.text.toStdString();
  // The folder "sub" is dropped as well, and the order of the list is kept. A partly successful
  // open thus still answers with an error.
  EXPECT_EQ(app.opened, (std::vector<std::string>{a, b}));
  EXPECT_EQ(call(app, "Open", QStringList{missing}).error, -1702);
  // While a question waits for the user nothing is opened, and the answer says why.
  app.modal = true;
  for (const char* open : {"Open", "SilentOpen"}) {
    SCOPED_TRACE(open);
    app.opened.clear();
    const Reply waits = call(app, open, QStringList{uri(a)});
    EXPECT_EQ(waits.error, -1713);
    EXPECT_TRUE(waits.text.contains(QStringLiteral("question"))) << waits.text.toStdString();
    EXPECT_TRUE(app.opened.empty());
  }
  app.modal = false;

  EXPECT_EQ(call(app, "RenameFilesWithDialog", QStringList{uri(a), uri(b)}).error, 0);
  EXPECT_EQ(app.renamed, (std::vector<std::string>{a, b}));
  // Without this the paths of the accepted rename would remain, and the check below could not show
  // that a refused list renames nothing. Unlike Open, one missing file here refuses the whole
  // list.
  app.renamed.clear();
  const Reply refused = call(app, "RenameFilesWithDialog", QStringList{uri(a), missing});
  EXPECT_EQ(refused.error, -1702);
  EXPECT_EQ(refused.text.toStdString(), "The file \"" + folder.at("gone.jpg") + "\" cannot be used: it does not exist.");
  EXPECT_TRUE(app.renamed.empty());

  const QVariantMap inFolder{{"inFolder", uri(folder.path)}, {"batch", uri(batch)}};
  EXPECT_EQ(call(app, "QuickConvertFiles", QStringList{uri(a)}, inFolder).error, 0);
  // An empty batch string means that no batch was given: it must arrive as nullopt, not as an
  // empty path.
  EXPECT_EQ(call(app, "QuickConvertFiles", QStringList{uri(b)}, {{"inFolder", uri(folder.path)}, {"batch", ""}}).error,
            0);
  ASSERT_EQ(app.conversions.size(), 2u);
  EXPECT_EQ(app.conversions[0].paths, std::vector<std::string>{a});
  EXPECT_EQ(app.conversions[0].folder, folder.path);
  EXPECT_EQ(app.conversions[0].batch, batch);
  EXPECT_EQ(app.conversions[1].batch, std::nullopt);

  // Each row spoils one argument and keeps the others good, so the number points at its cause:
  // -1702 for a missing source, -43 for a destination that is missing or is a file.
  const struct {
    QStringList files;
    QVariantMap arguments;
    int error;
  } refusals[] = {
      {{uri(a), missing}, inFolder, -1702},
      {{uri(a)}, {{"inFolder", uri(folder.at("nowhere"))}, {"batch", uri(batch)}}, -43},
      {{uri(a)}, {{"inFolder", uri(a)}, {"batch", ""}}, -43},
  };
  for (const auto& r : refusals) EXPECT_EQ(call(app, "QuickConvertFiles", r.files, r.arguments).error, r.error);
  // A batch file named that is none (missing, a folder, a way out of its folder) converts
  // nothing: the plain conversion is not what was asked for.
  const std::size_t made = app.conversions.size();
  for (const QString& none : {uri(folder.at("../../x.odbatch")), uri(folder.at("gone.odbatch")), uri(folder.at("sub"))}) {
    const Reply r = call(app, "QuickConvertFiles", QStringList{uri(a)}, {{"inFolder", uri(folder.path)}, {"batch", none}});
    EXPECT_EQ(r.error, -43) << none.toStdString();
    EXPECT_TRUE(r.text.startsWith(QStringLiteral("The batch file"))) << r.text.toStdString();
  }
  EXPECT_EQ(app.conversions.size(), made);
  // Sets the record to the two jobs accepted at the start, so that the size of 3 below counts
  // exactly the conversion without a batch that may run while a dialog is open.
  app.conversions.resize(2);
  // A dialog open holds back a job with batches only.
  app.modal = true;
  const Reply held = call(app, "QuickConvertFiles", QStringList{uri(a)}, inFolder);
  EXPECT_EQ(held.error, -1713);
  // Said as what it is: no task runs.
  EXPECT_TRUE(held.text.contains(QStringLiteral("dialog"))) << held.text.toStdString();
  EXPECT_EQ(call(app, "QuickConvertFiles", QStringList{uri(a)}, {{"inFolder", uri(folder.path)}, {"batch", ""}}).error,
            0);
  ASSERT_EQ(app.conversions.size(), 3u);
  // Both refusals answer -1713, so the dialog has to be gone before the running job is tested; the
  // text then tells which of them applied.
  app.modal = false;
  app.converting = true;
  const Reply busy = call(app, "QuickConvertFiles", QStringList{uri(a)}, inFolder);
  EXPECT_EQ(busy.error, -1713);
  EXPECT_EQ(busy.text, "Task is already in progress");
  EXPECT_EQ(app.conversions.size(), 3u);
}

// Rename and quick convert answer when their job (for rename: its dialog) has ended,
// with the job's error; until then the bus hears nothing.
TEST_F(ApplicationScripting, FileManagerCommandsAnswerAfterTheirJob) {
  const std::string a = file("a.jpg");
  // given separates an answer of 0 from no answer yet, which would otherwise look the same.
  struct Answer {
    bool given = false;
    int error = 0;
    QString text;
  };
  // The command runs its handler as the bus's commands do: inside execute.
  struct HandlerCommand final : ODScriptCommand {
    // Set after construction and before execute, which reaches it through
    // performDefaultImplementation.
    std::function<void(ODScriptCommand&)> body;
    QStringList performDefaultImplementation() override {
      body(*this);
      return {};
    }
  };
  // Hands the command back instead of letting it die here, because its answer comes after this
  // lambda has returned. The caller must keep both the command and the Answer until the pending
  // callback has been called.
  const auto run = [&](const char* name, const QVariantMap& arguments, Answer* answer) {
    auto command = std::make_unique<HandlerCommand>();
    command->setDirectParameter(QStringList{uri(a)});
    command->setEvaluatedArguments(arguments);
    const ODApplicationScriptMethod* method = findApplicationScriptMethod(QString::fromLatin1(name));
    command->body = [this, method](ODScriptCommand& c) { method->handler(c, app); };
    command->execute([answer](const ODScriptCommand& done, const QStringList&) {
      *answer = {true, done.scriptErrorNumber(), done.scriptErrorString()};
    });
    return command;
  };
  // Success, a busy listener and a failed job: number and text have to come through unchanged in
  // each case.
  const struct {
    int error;
    const char* text;
  } outcomes[] = {{0, ""}, {-1713, "Task is already in progress"}, {-36, "2 files could not be converted"}};
  for (const auto& outcome : outcomes) {
    Answer renamed, converted;
    const auto rename = run("RenameFilesWithDialog", {}, &renamed);
    // The batch key is left out altogether here, which must be accepted as well. The returned
    // commands are not read again, but holding them keeps them alive for this round.
    const auto convert = run("QuickConvertFiles", {{"inFolder", uri(folder.path)}}, &converted);
    EXPECT_FALSE(renamed.given);
    EXPECT_FALSE(converted.given);
    // Stops the test before the calls below, as calling an empty std::function throws.
    ASSERT_TRUE(app.pendingRename && app.pendingFinish);
    app.pendingRename(outcome.error, QString::fromLatin1(outcome.text));
    app.pendingFinish(outcome.error, QString::fromLatin1(outcome.text));
    for (const Answer* answer : {&renamed, &converted}) {
      EXPECT_TRUE(answer->given);
      EXPECT_EQ(answer->error, outcome.error);
      EXPECT_EQ(answer->text, QString::fromLatin1(outcome.text));
    }
  }
}

// Printing, showing in the browser and searching take a path as the user would mean it:
// a file stands for its folder, packages are left alone, and none of them reports an
// error; the clipboard and the silent open pass the error their script operation ended with.
TEST_F(ApplicationScripting, FolderCommandsAndTheirErrors) {
  std::filesystem::create_directories(folder.at("pics"));
  std::filesystem::create_directories(folder.at("Lib.app/inner"));
  const std::string a = file("pics/a.jpg");

  EXPECT_EQ(call(app, "PrintFolder", uri(folder.at("pics"))).error, 0);
  call(app, "PrintFolder", uri(folder.at("pics")), {{"showsPrintPanel", false}});
  EXPECT_EQ(call(app, "PrintFolder", uri(folder.at("Lib.app"))).error, 0);
  // Two entries from three calls: the package prints nothing and reports no error, and the panel
  // is shown when showsPrintPanel is absent.
  const std::vector<std::pair<std::vector<std::string>, bool>> printed{{{folder.at("pics")}, true},
                                                                       {{folder.at("pics")}, false}};
  EXPECT_EQ(app.printed, printed);

  call(app, "Browser", uri(a));
  EXPECT_EQ(call(app, "Browser", uri(folder.at("nowhere"))).error, -43);
  call(app, "Browser", uri(folder.at("Lib.app")));
  // One entry from three calls: the file opens its folder with itself selected, the missing path
  // answers -43, and the package is passed over.
  const std::vector<std::pair<std::string, std::optional<std::string>>> shown{{folder.at("pics"), a}};
  EXPECT_EQ(app.shownInBrowser, shown);

  call(app, "SearchWithSpotlight", QStringLiteral("sky"), {{"searchFolder", uri(a)}, {"searchThisMac", true}});
  call(app, "SearchWithSpotlight", QStringLiteral("sea"), {{"searchFolder", uri(folder.at("Lib.app"))}});
  EXPECT_EQ(call(app, "SearchWithSpotlight", QStringLiteral("sun"), {{"searchFolder", uri(folder.at("gone"))}}).error,
            -43);
  // The search in a missing folder is refused with -43 and never starts. A package given as the
  // folder is dropped while its search still runs, and an absent searchThisMac counts as false.
  ASSERT_EQ(app.searches.size(), 2u);
  EXPECT_EQ(app.searches[0].folder, folder.at("pics"));
  EXPECT_TRUE(app.searches[0].everywhere);
  EXPECT_EQ(app.searches[1].term, "sea");
  EXPECT_EQ(app.searches[1].folder, std::nullopt);
  EXPECT_FALSE(app.searches[1].everywhere);

  EXPECT_EQ(call(app, "NewImageFromClipboard").value, QVariant(QStringLiteral("/w/1")));
  app.clipboardError = -108;
  const Reply clipboard = call(app, "NewImageFromClipboard");
  EXPECT_EQ(clipboard.error, -108);
  EXPECT_EQ(clipboard.text, "No image on the clipboard");
  // The recorder still returned "/w/1"; with an error the handler must not pass that name on.
  EXPECT_EQ(clipboard.value.toString(), QString());

  EXPECT_EQ(call(app, "SilentOpen", QStringList{uri(a), uri(folder.at("pics"))}).error, 0);
  // The folder in the list is left out without an error, whereas a missing file is refused.
  EXPECT_EQ(app.opened, std::vector<std::string>{a});
  app.openError = -43;
  EXPECT_EQ(call(app, "SilentOpen", QStringList{uri(a)}).error, -43);
  // Answers -1702 although openError is still -43, so the refusal comes from checking the paths
  // and not from the open itself.
  EXPECT_EQ(call(app, "SilentOpen", QStringList{uri(folder.at("gone.jpg"))}).error, -1702);
}

// Only http, https and ftp URLs are handed to the downloader (which names the file
// safely and never replaces one).
TEST_F(ApplicationScripting, OpenURLHandsOnWebAddressesOnly) {
  // The scheme decides, not the look of the path: escaped slashes, a leading dot and control
  // characters pass, while file and javascript do not, nor does text without a scheme.
  const struct {
    const char* url;
    bool taken;
  } cases[] = {
      {"https://example.org/photos/sky%20blue.jpg", true},
      {"http://example.org/a/..%2F..%2Fx", true},
      {"ftp://example.org/pub/.hidden", true},
      {"https://example.org/a/%0Aevil%09.png", true},
      {"https://example.org/", true},
      {"https://example.org/a/..", true},
      {"https://example.org/caf%C3%A9.jpg", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    // Emptied for each row, so that the size below is 1 or 0 for this URL alone.
    app.downloads.clear();
    const Reply reply = call(app, "OpenURL", QString::fromUtf8(c.url));
    EXPECT_EQ(reply.error, c.taken ? 0 : -1702) << c.url;
    ASSERT_EQ(app.downloads.size(), c.taken ? 1u : 0u) << c.url;
  }
}

// Relies on the base's canAcquire, which answers false and is not overridden in the recorder.
TEST_F(ApplicationScripting, AcquisitionWithoutScannerIsRefused) {
  const Reply reply = call(app, "TWAINacquire");
  EXPECT_EQ(reply.error, -1728);
  EXPECT_EQ(reply.text, "Scanner acquisition is not available");
}

// Every method of the application object, called with arguments that make it act, while a
// question of the program waits for the user: one that opens a window when no question
// waits (a browser, a document, the slide show, a dialog, a panel, the scanner) opens
// nothing then and answers -1713 naming the question, as Open does; the others act as
// ever. A method without a row fails.
TEST_F(ApplicationScripting, NoMethodOpensAWindowWhileAQuestionWaits) {
  // Makes the scanner reachable and counts the two openings that the base recorder leaves
  // unrecorded: acquisition and the clipboard image.
  struct Counting : RecordingApplication {
    int acquired = 0, clipboards = 0;
    bool canAcquire() const override { return true; }
    void acquire(Finished finished) override {
      ++acquired;
      finished(0, {});
    }
    QString newImageFromClipboard(int* error, QString* text) override {
      ++clipboards;
      return RecordingApplication::newImageFromClipboard(error, text);
    }
    // Only zero or more than zero matters, as some terms count paths and not windows. "continue"
    // is included because it brings the show back, while "stop" and "next" are not. Conversions
    // are left out, so a quick conversion does not count as an opener.
    std::size_t windows() const {
      return shown.size() + browsers.size() + opened.size() + renamed.size() + printed.size() +
             shownInBrowser.size() + downloads.size() + searches.size() + std::size_t(acquired + clipboards) +
             std::size_t(std::count(steps.begin(), steps.end(), "continue"));
    }
  };
  const std::string photo = file("a.jpg");
  std::filesystem::create_directories(folder.at("out"));
  struct Row {
    QVariant direct;
    QVariantMap arguments;
  };
  const QStringList photos{uri(photo)};
  // Keyed by method name. The value 3 for RemoteSlideshow acts as continue, because the show is
  // not running and canContinue is set in the run below.
  const std::map<std::string, Row> rows = {
      {"Slideshow", {photos, {{"withSort", true}}}},
      {"StopSlideshow", {}},
      {"SlideshowIsRunning", {}},
      {"RemoteSlideshow", {3, {}}},
      {"OpenInBrowser", {photos, {}}},
      {"Open", {photos, {}}},
      {"RenameFilesWithDialog", {photos, {}}},
      {"QuickConvertFiles", {photos, {{"inFolder", uri(folder.at("out"))}, {"batch", QString()}}}},
      {"TWAINacquire", {}},
      {"PrintFolder", {uri(photo), {{"showsPrintPanel", true}}}},
      {"NewImageFromClipboard", {}},
      {"Browser", {uri(photo), {}}},
      {"OpenURL", {QStringLiteral("https://example.org/a.jpg"), {}}},
      {"SilentOpen", {photos, {}}},
      {"SearchWithSpotlight", {QStringLiteral("sky"), {{"searchFolder", uri(folder.path)}, {"searchThisMac", false}}}},
  };
  int openers = 0;
  for (const ODApplicationScriptMethod& method : applicationScriptMethods()) {
    SCOPED_TRACE(method.name);
    const auto row = rows.find(method.name);
    if (row == rows.end()) {
      ADD_FAILURE() << method.name << " has no row: give it arguments that make it act";
      continue;
    }
    // Builds a new recorder and command each time, so the two runs of a method differ only in
    // whether a question waits. The local app hides the fixture's.
    const auto run = [&](bool question) {
      auto app = std::make_unique<Counting>();
      app->canContinue = true;
      app->modal = question;
      ODWindowScriptCommand command;
      command.setDirectParameter(row->second.direct);
      command.setEvaluatedArguments(row->second.arguments);
      runApplicationScriptMethod(method, command, *app);
      return std::make_tuple(app->windows(), command.scriptErrorNumber(), command.scriptErrorString());
    };
    const auto [freely, freeError, freeText] = run(false);
    const auto [meanwhile, error, text] = run(true);
    // A method that opens nothing when free is not held to the refusal. Openers are found by what
    // they do, not by their opensWindows flag, so a method that lacks the flag is still checked.
    if (freely == 0) continue;
    ++openers;
    EXPECT_EQ(meanwhile, 0u) << method.name << " opened a window while a question waited";
    EXPECT_EQ(error, kScriptErrorTaskInProgress);
    EXPECT_TRUE(text.contains(QStringLiteral("question"))) << text.toStdString();
  }
  // If the rows stopped making the methods act, each would be skipped above and the loop would
  // pass without checking anything; this floor prevents that.
  EXPECT_GE(openers, 10) << "the rows make the methods act";
}

// The application's numbers and paths through the method's entry: refused before the
// handler, so nothing is shown, run or started; a good value still reaches it.
TEST_F(ApplicationScripting, RefusedArgumentsReachNoHandler) {
  // Goes through runApplicationScriptMethod, unlike call, so a value such as 7 is answered -1702
  // here instead of being ignored by the handler.
  auto run = [this](const char* name, const QVariant& direct, const QVariantMap& arguments = {}) {
    const ODApplicationScriptMethod* method = findApplicationScriptMethod(QString::fromLatin1(name));
    ODWindowScriptCommand command;
    command.setDirectParameter(direct);
    command.setEvaluatedArguments(arguments);
    runApplicationScriptMethod(*method, command, app);
    return std::make_pair(command.scriptErrorNumber(), command.scriptErrorString());
  };
  const std::string photo = file("a.jpg");
  EXPECT_EQ(run("RemoteSlideshow", 7).first, -1702);
  EXPECT_EQ(run("RemoteSlideshow", -1).first, -1702);
  EXPECT_TRUE(app.steps.empty());
  // A plain path is no file URI: refused with a text, not shown quietly as nothing.
  const auto plain = run("Browser", QString::fromStdString(photo));
  // The file exists at that path, so the refusal is for the form of the argument and not for a
  // missing file.
  EXPECT_EQ(plain.first, -1702);
  EXPECT_TRUE(plain.second.contains(QStringLiteral("file URI"))) << plain.second.toStdString();
  EXPECT_TRUE(app.shownInBrowser.empty());
  EXPECT_EQ(run("Browser", uri(photo)).first, 0);
  // Exactly one entry: the URI form of the same file arrived, and the refused call before it left
  // nothing.
  EXPECT_EQ(app.shownInBrowser.size(), 1u);
  // The destination of a quick conversion is named as such, never as the source.
  const auto missing = run("QuickConvertFiles", QStringList{uri(photo)},
                           {{"inFolder", uri(folder.at("gone"))}, {"batch", QString()}});
  // The source photo exists and the batch is empty, so only the destination can be the cause.
  EXPECT_EQ(missing.first, -43);
  EXPECT_TRUE(missing.second.contains(QStringLiteral("destination folder"))) << missing.second.toStdString();
  EXPECT_FALSE(missing.second.contains(QStringLiteral("source")));
  EXPECT_FALSE(missing.second.contains(QStringLiteral("AppleScript")));
  EXPECT_TRUE(app.conversions.empty());
}

}  // namespace
}  // namespace od
