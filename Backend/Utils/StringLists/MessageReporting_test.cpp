/*
 * Drives the reporting functions through recording host services and compares the exact alerts,
 * notes, console lines and log entries that come out. A Recorder installs the hooks, and its
 * context() hands out a private context after giving the shared instance fresh standard defaults.
 * The two context tests each run as one sequence: settings, answers and recorded counts carry over
 * from step to step. Adding, removing or moving a report therefore changes the counts expected
 * further down.
 */
#include "Backend/Utils/StringLists/MessageReporting.h"

#include <gtest/gtest.h>

#include <vector>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"

namespace od {
namespace {

// The search for the second "#" resumes behind the text put in for the first. With "a#b" as the
// first text, the "#" inside it stays and "/usr/bin" goes to the template's own second "#". An
// empty first text still uses up its placeholder, so "# and #" gives " and two".
TEST(MessageReporting, FillsPlaceholders) {
  struct Case {
    const char* templateText;
    const char* first;
    const char* second;
    const char* expected;
  };
  const Case cases[] = {
      {"(\"#\" and \"#\")", "a.tif", "b.tif", "(\"a.tif\" and \"b.tif\")"},
      {"The file \"#\" is empty.", "x.png", "unused", "The file \"x.png\" is empty."},
      {"No placeholder.", "a", "b", "No placeholder."},
      {"#", "the whole text", "b", "the whole text"},
      {"\"#\" at \"#\"", "a#b", "/usr/bin", "\"a#b\" at \"/usr/bin\""},  // a "#" put in is not filled again
      {"# and #", "", "two", " and two"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fillNumberedPlaceholders(c.templateText, c.first, c.second), c.expected) << c.templateText;
}

// Keeps what the reporting code sends to the host. The installed hooks hold a pointer to this
// object, so it must stay where it was built and not be copied or moved.
struct Recorder {
  std::vector<std::string> alerts, notes, logs, logFile;
  // The button index handed back for an alert; 0 lets a batch go on, 1 stops it.
  int alertAnswer = 0;
  // Handed back as the state of the "show next time" box; false turns the note off for later
  // calls.
  bool noteAnswer = true;
  Recorder() {
    HostServices s;
    s.alert = [this](const HostAlert& a) {
      alerts.push_back(a.message);
      return alertAnswer;
    };
    s.noteAlert = [this](const std::string& m) {
      notes.push_back(m);
      return noteAnswer;
    };
    s.log = [this](const std::string& line) { logs.push_back(line); };
    installHostServices(std::move(s));
  }
  // Takes the hooks out before the vectors they write to are destroyed; a later report would
  // otherwise write through a dangling pointer.
  ~Recorder() {
    resetHostServices();
    setMessageLogAppender(nullptr);
  }
  // A job's context over a record holding the defaults, with fresh standard defaults.
  std::shared_ptr<ODBPrivateContextManager> context() {
    test::ensureCurrentParameterRecord();
    // A new store for each call keeps a note turned off, or a flag set, in one test from reaching
    // the next.
    ODBContextManager::sharedInstance()->setStandardUserDefaults(std::make_shared<ODDictionaryUserDefaults>());
    // Path and message are joined as "path: message", so one comparison checks both arguments.
    setMessageLogAppender([this](const std::string& m, const std::string& path) { logFile.push_back(path + ": " + m); });
    return ODBContextManager::privateInstance();
  }
  static ODUserDefaultsStore& standard() { return *ODBContextManager::sharedInstance()->stdUserDefaults(); }
};

TEST(MessageReporting, ReportsByModeAndContext) {
  Recorder r;
  auto job = r.context();
  ODBContextManager& c = *job;
  const std::string combine = "Sorry, combine isn't possible because the image size is different (\"a\" and \"b\").";

  reportNumberedMessage(c, 223, "a", "b", kReportByAlert);  // the empty message
  reportNumberedMessage(c, 1, "a", "b", kReportByAlert);    // no such message
  EXPECT_TRUE(r.alerts.empty() && r.logs.empty());

  reportNumberedMessage(c, 212, "a", "b", kReportByAlert);
  EXPECT_EQ(r.alerts, std::vector<std::string>{combine});

  reportNumberedMessage(c, 192, "Just this.", "", kReportToSlideShow);
  EXPECT_EQ(r.logs.back(), "Error during slideshow: Just this.");

  // The batch step below expects this path in front of its message in the run's log.
  c.fileInProgress = "/in/a.tif";
  c.stdUserDefaults()->setBool(true, "ODConvertAndModifySaveErrorsToLog");
  r.standard().setBool(true, "ODConvertAndModifyShowErrorMessage");
  r.alertAnswer = 1;  // the second button stops the batch
  reportNumberedMessage(c, 231, "", "", kReportToBatch);
  EXPECT_EQ(r.logs.back(), "Error during batch: Sorry, there are no source files for the batch conversion.");
  EXPECT_EQ(r.logFile.back(), "/in/a.tif: Sorry, there are no source files for the batch conversion.");
  // One alert from the combine message and one from the batch's question whether to stop.
  EXPECT_EQ(r.alerts.size(), 2u);
  EXPECT_TRUE(c.abortValue);
  // The command line's one conversion runs no batch: its refusal is the command's error.
  setReportingForSingleCommand();
  reportNumberedMessage(c, 231, "", "", kReportToBatch);
  setReportingForSingleCommand(false);
  EXPECT_EQ(r.logs.back(), "Error: Sorry, there are no source files for the batch conversion.");
  EXPECT_EQ(r.alerts.size(), 3u);
  // Drops the single command's alert, so the counts below go on from two.
  r.alerts.pop_back();

  // A preview's read in the batch's quiet mode logs instead of alerting, unless a batch
  // run is in progress on the thread (its failures keep the batch's alert and report).
  c.abortValue = false;
  {
    const BrowserPreviewReports quiet;
    reportNumberedMessage(c, 231, "", "", kReportToBatch);
    EXPECT_EQ(r.logs.back(), "Error during browser preview: Sorry, there are no source files for the batch conversion.");
    EXPECT_EQ(r.alerts.size(), 2u);
    BatchRunReport run;
    const BatchRunReport::Scope running(&run);
    reportNumberedMessage(c, 231, "", "", kReportToBatch);
    EXPECT_EQ(r.logs.back(), "Error during batch: Sorry, there are no source files for the batch conversion.");
    EXPECT_EQ(r.alerts.size(), 3u);
  }
  c.abortValue = false;
  // A run counts its failures by file and names each file once, in the last words said
  // of it: a file that its reader and the run both name failed once.
  {
    // With the question off, the three reports below add no alert and the count stays at three.
    r.standard().setBool(false, "ODConvertAndModifyShowErrorMessage");
    BatchRunReport run;
    const BatchRunReport::Scope running(&run);
    // Three reports but two files: the second one for cut.jpg replaces the first one's sentence
    // instead of adding another.
    for (const char* file : {"/in/cut.jpg", "/in/cut.png", "/in/cut.jpg"}) {
      c.fileInProgress = file;
      reportNumberedMessage(c, 231, "", "", kReportToBatch);
    }
    // Takes over the place cut.jpg already has, index 0, while the failure of no file is appended
    // at index 2 behind cut.png. That makes three sentences and three failed files.
    run.addFailure("The file cut.jpg is incomplete and was skipped.", "/in/cut.jpg");
    run.addFailure("No picture to work on.");
    const BatchRunReport::Contents contents = run.contents();
    ASSERT_EQ(contents.failures.size(), 3u);
    EXPECT_EQ(contents.failures[0], "The file cut.jpg is incomplete and was skipped.");
    EXPECT_EQ(contents.failures[2], "No picture to work on.");
    EXPECT_EQ(contents.failedFiles, 3u);
    // Files of one name from two folders are told apart by their paths.
    BatchRunReport two;
    // Filled directly, without a Scope of its own. Both last components are "a.jpg", so the
    // sentences come back with one more folder in the name.
    two.addFailure("The file a.jpg is incomplete and was skipped.", "/in/2023/a.jpg");
    two.addFailure("The file a.jpg is empty and was skipped.", "/in/2024/a.jpg");
    EXPECT_EQ(two.contents().failures,
              (std::vector<std::string>{"The file 2023/a.jpg is incomplete and was skipped.",
                                        "The file 2024/a.jpg is empty and was skipped."}));
    r.standard().setBool(true, "ODConvertAndModifyShowErrorMessage");
  }

  c.userDefaults()->setValueForKey(PropertyValue(0), "browserCreatesLog");
  // Remembered so that the preview's report can be shown to add a console line but no entry in the
  // log file.
  const std::size_t filed = r.logFile.size();
  reportNumberedMessage(c, 278, "p.xyz", "", kReportToBrowserPreview);
  EXPECT_EQ(r.logs.back(), "Error during browser preview: The format of the file \"p.xyz\" is not supported.");
  EXPECT_EQ(r.logFile.size(), filed) << "the browser log is off";

  c.messageNormal = false;
  reportNumberedMessage(c, 15, "pic", "", kReportByAlert);
  EXPECT_EQ(c.messageStr, "The selection of the picture \"pic\" contains nothing.");

  // messageNormal is still off here, so this step also shows that a running script comes before
  // the caller's message text.
  c.scriptActive = true;
  c.stdUserDefaults()->setBool(true, "ODUseVerboseConsole");
  reportNumberedMessage(c, 28, "-43", "", kReportByAlert);
  EXPECT_EQ(c.scriptResultStr, "The system error -43 occurred.");
  EXPECT_EQ(c.scriptFehler, -1);
  EXPECT_EQ(r.logs.back(), "Error: The system error -43 occurred.");
  // Still three: the preview, the kept message and the script result raised no alert.
  EXPECT_EQ(r.alerts.size(), 3u);
}

TEST(MessageReporting, NotesShowUntilTurnedOff) {
  Recorder r;
  auto job = r.context();
  ODBContextManager& c = *job;
  const std::string note19 =
      "The file \"f.fh10\" is a Freehand 10 file. Ordalith can only open the preview of the file. Please use "
      "Freehand 10 or later to edit the file.";

  showNumberedNote(c, 24, "x", kReportByAlert);  // no such note
  showNumberedNote(c, 19, "f.fh10", kReportToSlideShow);
  EXPECT_TRUE(r.notes.empty());

  // The first call shows the note and stores the answer under the note's number; the second finds
  // it stored and shows nothing, which leaves one recorded note.
  r.noteAnswer = false;  // the user unticks "show next time"
  showNumberedNote(c, 19, "f.fh10", kReportByAlert);
  showNumberedNote(c, 19, "f.fh10", kReportByAlert);
  EXPECT_EQ(r.notes, std::vector<std::string>{note19});
  EXPECT_TRUE(r.standard().boolForKey("ODNoteDonShow_19"));

  c.showNotifications = false;
  showNumberedNote(c, 18, "", kReportByAlert);
  EXPECT_EQ(r.notes.size(), 1u);

  // Notifications are still off at this point, which does not keep a batch's note out of the log.
  c.stdUserDefaults()->setBool(true, "ODConvertAndModifySaveErrorsToLog");
  showNumberedNote(c, 12, "", kReportToBatch);
  EXPECT_EQ(r.logFile.size(), 1u) << "a batch writes notes to its log";
  EXPECT_EQ(r.notes.size(), 1u);

  // A batch that keeps no log shows the note.
  c.stdUserDefaults()->setBool(false, "ODConvertAndModifySaveErrorsToLog");
  c.showNotifications = true;
  // Note 12 has a number of its own, so turning off note 19 does not hold it back. The earlier
  // batch call only logged it, so this is its first showing.
  showNumberedNote(c, 12, "", kReportToBatch);
  EXPECT_EQ(r.logFile.size(), 1u);
  EXPECT_EQ(r.notes.size(), 2u);
}

}  // namespace
}  // namespace od
