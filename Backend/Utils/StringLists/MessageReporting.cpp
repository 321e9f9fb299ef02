/*
 * Delivers errors and notes to the place that suits the current work: an alert, the log, the
 * host's console, a script result or the report of a batch run. A numbered message is looked up,
 * its placeholders are filled, and reportMessageByMode then picks the target from the context's
 * flags and the mode. Preview scopes, the current run report and the replaced file names belong to
 * the calling thread, so work handed to another thread doesn't inherit them. The log appender and
 * the single-command flag are shared by all threads.
 */
#include "Backend/Utils/StringLists/MessageReporting.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/NoticeNames.h"
#include "Backend/Utils/StringLists/ReportedFileNames.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/StringLists.h"

namespace od {
namespace {

void writeToBackendLog(const std::string& message, const std::string& path) { writeBackendLog(message, &path); }

std::mutex gAppenderLock;
MessageLogAppender gAppender = writeToBackendLog;

/// A batch names the file it works on; a browser preview names none.
void appendToLog(ODBContextManager& context, const std::string& message, bool withFile) {
  // The appender is copied under the lock and called after it is released, so a slow one doesn't
  // hold up other threads and one that calls setMessageLogAppender doesn't deadlock.
  MessageLogAppender appender;
  {
    std::lock_guard lock(gAppenderLock);
    appender = gAppender;
  }
  if (appender) appender(message, withFile ? context.fileInProgress : std::string());
}

bool standardUserDefault(const std::string& key) {
  return ODBContextManager::sharedInstance()->stdUserDefaults()->boolForKey(key);
}

// A context without a preferences bridge counts as not silent.
bool silentMode(ODBContextManager& context) {
  ODUserDefaultsBridge* bridge = context.userDefaults();
  return bridge && bridge->useSilentModeForNotifications();
}

bool browserCreatesLog(ODBContextManager& context) {
  ODUserDefaultsBridge* bridge = context.userDefaults();
  return bridge && bridge->browserCreatesLog();
}

// The stored value is a refusal: true under "ODNoteDonShow_12" means that note 12 is no longer
// shown.
std::string noteKey(SInt32 number) { return "ODNoteDonShow_" + std::to_string(number); }

// A counter rather than a flag, so that leaving an inner preview scope doesn't end the outer one.
thread_local int previewReportScopes = 0;

// Declared ahead because deliveredMode needs it before its definition further down.
BatchRunReport*& currentRunReport();

/// The mode a report is delivered in: inside a preview scope, alerts become the
/// browser preview's log lines (a batch, a slide show and the preview keep theirs).
SInt16 deliveredMode(SInt16 mode) {
  if (previewReportScopes > 0 && mode != kReportToBatch && mode != kReportToSlideShow) return kReportToBrowserPreview;
  // A preview read asks in the batch's (quiet) mode; outside a batch run that mode's
  // error alert would stop the browser for one damaged file, so it is logged instead.
  if (previewReportScopes > 0 && mode == kReportToBatch && !currentRunReport()) return kReportToBrowserPreview;
  return mode;
}

}  // namespace

void setMessageLogAppender(MessageLogAppender appender) {
  std::lock_guard lock(gAppenderLock);
  // Null brings back the built-in log, so the stored appender isn't left empty.
  gAppender = appender ? std::move(appender) : MessageLogAppender(writeToBackendLog);
}

// With the template "# to #", "a#b" and "c", the first step gives "a#b to #". The next search
// starts at index 3, behind the inserted text, and the result is "a#b to c". Without a "#" the
// template comes back unchanged and both texts are dropped.
std::string fillNumberedPlaceholders(std::string_view templateText, std::string_view first,
                                     std::string_view second) {
  std::string out(templateText);
  size_t at = out.find('#');
  if (at == std::string::npos) return out;
  out.replace(at, 1, first);
  // The second text goes into the first "#" left over from the template, not into a
  // "#" that the first text brought in (a file named "a#b" stays whole).
  size_t next = out.find('#', at + first.size());
  if (next != std::string::npos) out.replace(next, 1, second);
  return out;
}

namespace {
std::vector<std::pair<std::string, std::string>>& reportedNames() {
  thread_local std::vector<std::pair<std::string, std::string>> names;
  return names;
}
}  // namespace

// The destructor removes whatever was added last on its thread. These objects must therefore be
// destroyed on the thread that made them and in reverse order, as local variables are.
ReportedFileName::ReportedFileName(std::string internal, std::string shown) {
  reportedNames().emplace_back(std::move(internal), std::move(shown));
}

ReportedFileName::~ReportedFileName() { reportedNames().pop_back(); }

// The newest names are replaced first, so text brought in by an inner pair can still be changed by
// an outer one.
std::string withReportedFileNames(std::string text) {
  for (auto it = reportedNames().rbegin(); it != reportedNames().rend(); ++it) {
    const auto& [internal, shown] = *it;
    // An empty name would match at every position of the text.
    if (internal.empty()) continue;
    // The search goes on behind the inserted text. With "a.tif" shown as "x/a.tif" the new text
    // contains the old name, and starting over at the same place would never end.
    for (std::size_t at = text.find(internal); at != std::string::npos; at = text.find(internal, at + shown.size()))
      text.replace(at, internal.size(), shown);
  }
  return text;
}

namespace {
BatchRunReport*& currentRunReport() {
  thread_local BatchRunReport* report = nullptr;
  return report;
}
}  // namespace

// failedFiles_ maps a file to the index of its sentence. If "/a.tif" fails twice, the second
// message overwrites the first at that index and failedFiles stays 1. Failures without a file
// can't be matched, so each counts separately.
void BatchRunReport::addFailure(std::string message, const std::string& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file.empty()) {
    contents_.failures.push_back(std::move(message));
    ++contents_.failedFiles;
    return;
  }
  // One sentence a file: the run's verdict (skipped, not written) comes after its
  // reader's own message and takes that message's place.
  const auto [at, added] = failedFiles_.emplace(file, contents_.failures.size());
  if (!added) {
    contents_.failures[at->second] = std::move(message);
    return;
  }
  contents_.failures.push_back(std::move(message));
  ++contents_.failedFiles;
}

void BatchRunReport::addSkipped(std::string name) {
  std::lock_guard<std::mutex> lock(mutex_);
  contents_.skipped.push_back(std::move(name));
}

BatchRunReport::Contents BatchRunReport::contents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Contents contents = contents_;
  // Files of one name in different folders are told apart by their paths.
  std::vector<NamedSentence> sentences;
  // Built in the same order as the failures, so the indexes in failedFiles_ fit here too.
  // Sentences without a file keep an empty path.
  for (const std::string& failure : contents.failures) sentences.push_back({std::string(), failure});
  for (const auto& [file, at] : failedFiles_)
    if (at < sentences.size()) sentences[at].path = file;
  contents.failures = sentencesNamedApart(sentences);
  return contents;
}

BatchRunReport* BatchRunReport::current() { return currentRunReport(); }

// The earlier report is remembered so that scopes can nest. Only a pointer is kept, so the report
// must outlive the scope, and the scope has to end on the thread where it began.
BatchRunReport::Scope::Scope(BatchRunReport* report) : previous_(currentRunReport()) { currentRunReport() = report; }

BatchRunReport::Scope::~Scope() { currentRunReport() = previous_; }

void noteBatchFileSkipped(const std::string& name) {
  // Outside a batch run there is no report, and the name is simply dropped.
  if (BatchRunReport* report = BatchRunReport::current()) report->addSkipped(name);
}

BrowserPreviewReports::BrowserPreviewReports() { ++previewReportScopes; }
BrowserPreviewReports::~BrowserPreviewReports() { --previewReportScopes; }
bool BrowserPreviewReports::active() { return previewReportScopes > 0; }

namespace {
thread_local std::uint64_t tReportedMessages = 0;
std::atomic<bool> singleCommand{false};
}  // namespace

void setReportingForSingleCommand(bool on) { singleCommand = on; }

std::uint64_t messagesReportedOnThisThread() { return tReportedMessages; }

// The tests run from the strongest rule to the weakest. A script or silent mode takes the message
// as its result, a context with messageNormal off just stores it, and the mode counts only after
// that. The message is counted first, so callers that compare the count before and after also
// notice reports that were never shown.
void reportMessageByMode(ODBContextManager& context, const std::string& reported, SInt16 requestedMode) {
  ++tReportedMessages;
  const SInt16 mode = deliveredMode(requestedMode);
  const std::string message = withReportedFileNames(reported);
  const HostServices& host = hostServices();
  if (standardUserDefaultFlag(&context, "ODUseVerboseConsole")) host.log("Error: " + message);
  // Returning here also skips the log and the run report; apart from the verbose console line, the
  // context's result fields are the only trace.
  if (context.scriptActive || silentMode(context)) {
    context.scriptResultStr = message;
    context.scriptFehler = -1;
    return;
  }
  if (!context.messageNormal) {
    context.messageStr = message;
    return;
  }
  switch (mode) {
    case kReportToBatch: {
      if (standardUserDefaultFlag(&context, "ODConvertAndModifySaveErrorsToLog")) appendToLog(context, message, true);
      host.log((singleCommand.load() ? "Error: " : "Error during batch: ") + message);
      // Recorded before the alert and independently of it, so the run's summary also has the
      // failures of unattended runs.
      if (BatchRunReport* report = BatchRunReport::current()) report->addFailure(message, context.fileInProgress);
      if (standardUserDefault("ODConvertAndModifyShowErrorMessage") && !context.unattended) {
        // The first button is the default one, so a host that answers quietly lets
        // the batch go on.
        int answer = 0;
        HostAlert alert{message, "", {getLocalizedString("Continue"), getLocalizedString("Abort")}, true};
        // answer is written by the work on the main thread, so runOnMain must not return before
        // that work is done. Index 1 is "Abort"; the start value 0 means "Continue".
        host.runOnMain([&] { answer = host.alert(alert); });
        if (answer == 1) context.abortValue = true;
      }
      break;
    }
    case kReportToBrowserPreview:
      if (browserCreatesLog(context)) appendToLog(context, message, false);
      host.log("Error during browser preview: " + message);
      break;
    case kReportToSlideShow:
      host.log("Error during slideshow: " + message);
      break;
    default: {
      // Nobody is there to close an alert, so the message goes to the console and, within a batch
      // run, also into its report.
      if (context.unattended) {
        host.log("Error: " + message);
        if (BatchRunReport* report = BatchRunReport::current()) report->addFailure(message, context.fileInProgress);
        break;
      }
      HostAlert alert{message, "", {getLocalizedString("OK")}, false};
      host.runOnMain([&] { host.alert(alert); });
      break;
    }
  }
}

void reportNumberedMessage(ODBContextManager& context, SInt32 number, std::string_view first,
                           std::string_view second, SInt16 mode) {
  std::optional<std::string> text = getNumberedMessage(number);
  // A number without a text reports nothing and isn't counted either.
  if (!text || text->empty()) return;
  reportMessageByMode(context, fillNumberedPlaceholders(*text, first, second), mode);
}

// Notes use the same modes as errors but are neither counted nor added to the run report. A
// preview that keeps no log drops the note, as a slide show does.
void showNumberedNote(ODBContextManager& context, SInt32 number, std::string_view text, SInt16 requestedMode) {
  const SInt16 mode = deliveredMode(requestedMode);
  std::optional<std::string> note = getNumberedNote(number);
  if (!note || note->empty()) return;
  std::string message = *note;
  // Only the first "#" is filled; further ones stay in the text.
  if (size_t at = message.find('#'); at != std::string::npos) message.replace(at, 1, text);
  // A batch that keeps a log writes the note there; one that keeps none shows it.
  if (mode == kReportToBatch && standardUserDefaultFlag(&context, "ODConvertAndModifySaveErrorsToLog")) {
    appendToLog(context, message, true);
    return;
  }
  if (mode == kReportToBrowserPreview) {
    if (browserCreatesLog(context)) appendToLog(context, message, false);
    return;
  }
  if (mode == kReportToSlideShow) return;
  if (context.unattended) {
    hostServices().log("Note: " + message);
    return;
  }
  // These tests come after the log branches, so switching notifications off silences the alert but
  // not the log entries above.
  if (!context.showNotifications || silentMode(context) || context.scriptActive) return;
  if (standardUserDefault(noteKey(number))) return;
  const HostServices& host = hostServices();
  bool showNextTime = true;
  host.runOnMain([&] { showNextTime = host.noteAlert(message); });
  // Written only when the user declines further showings. The test of the same key above then
  // suppresses this number from the next call on.
  if (!showNextTime) ODBContextManager::sharedInstance()->stdUserDefaults()->setBool(true, noteKey(number));
}

}  // namespace od
