#include "Controllers/CommandLine/CommandLineRun.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Controllers/AppCore/ODBridge.h"
#include "Controllers/CommandLine/BatchModes.h"
#include "Controllers/CommandLine/CommandLineScan.h"
#include "Platform/CarbonCore/HugePages.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// The progress line of a long run. On a terminal: one line, rewritten in place only
// when the shown percentage rises (a later step starting again at a lower figure does
// not move it back), and ended before the program goes on. Elsewhere (a pipe, a file):
// no percentages, only the closing line with the title and the time used.
struct ProgressLine {
  std::mutex mutex;
  bool terminal = isatty(fileno(stderr)) == 1;
  bool open = false;         // a line is on the terminal, not yet ended
  SInt64 shown = -1;         // the percentage on it (-1: none yet)
  std::size_t length = 0;    // its length, to blank what a shorter line leaves
};

ProgressLine& progressLine() {
  static ProgressLine line;
  return line;
}

void writeProgressLine(const ODProgressWindowController& window) {
  ProgressLine& line = progressLine();
  std::lock_guard lock(line.mutex);
  if (!line.terminal) return;
  const SInt64 value = window.isIndeterminate() ? 0 : std::clamp<SInt64>(window.progressValue(), 0, 100);
  if (line.open && value <= line.shown) return;
  line.shown = std::max(line.shown, value);
  std::string text = window.title();
  if (!window.isIndeterminate()) text += " " + std::to_string(line.shown) + "%";
  if (!window.usedTimeText().empty()) text += "  used " + window.usedTimeText();
  if (!window.restTimeText().empty()) text += "  remaining " + window.restTimeText();
  const std::size_t written = text.size();
  if (written < line.length) text.append(line.length - written, ' ');
  std::fprintf(stderr, "\r%s", text.c_str());
  std::fflush(stderr);
  line.length = written;
  line.open = true;
}

void endProgressLine(const ODProgressWindowController* window) {
  ProgressLine& line = progressLine();
  std::lock_guard lock(line.mutex);
  if (line.terminal) {
    if (line.open) std::fputc('\n', stderr);
  } else if (window) {
    std::string text = window->title();
    if (!window->usedTimeText().empty()) text += "  used " + window->usedTimeText();
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  std::fflush(stderr);
  line.open = false;
  line.shown = -1;
  line.length = 0;
}

void installProgressLine() {
  HostServices services = hostServices();
  services.runProgressWindow = [](const std::shared_ptr<ODProgressWindowController>& window) {
    if (!window) return;
    std::weak_ptr<ODProgressWindowController> weak = window;
    window->setChangeHandler([weak] {
      if (auto w = weak.lock()) writeProgressLine(*w);
    });
    writeProgressLine(*window);
  };
  services.closeProgressWindow = [](const std::shared_ptr<ODProgressWindowController>& window) {
    if (!window) return;
    window->setChangeHandler(nullptr);
    endProgressLine(window.get());
  };
  installHostServices(services);
}

// The mode runs as a job of the progress listener, so that a long run shows its line;
// this thread waits for its status.
int runAsJob(const std::string& title, std::function<int(ProgressReporter*)> mode) {
  auto status = std::make_shared<std::promise<int>>();
  std::future<int> result = status->get_future();
  ODProgressListener& listener = ODProgressListener::sharedInstance();
  // The listener's end (which closes the progress line) comes after the mode's status:
  // the program waits for it too, or it could end before the line does.
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> end = ended->get_future();
  ProgressReporter reporter{ODProgressListener::progressCallback(), listener.progressCallbackContext()};
  listener.startSelectorInBackground(
      [status, reporter, mode = std::move(mode)]() mutable { status->set_value(mode(&reporter)); }, nullptr, title,
      false, [ended](bool, const std::shared_ptr<void>&) { ended->set_value(); }, nullptr);
  const int code = result.get();
  end.wait();
  return code;
}

// A key the program registers: a user default with a registered value, or a property of
// the preferences record. The launch arguments themselves do not count, or every
// misspelt option with a value would pass as a preference.
bool isPreferenceKey(const std::string& key) {
  static const std::vector<std::string> recordKeys = ODUserDefaultsBridge::propertyKeys();
  static const std::shared_ptr<ODOrderedDictionary> registered = ODUserDefaults::defaultsToRegister();
  return (registered && registered->objectForKey(key)) ||
         std::find(recordKeys.begin(), recordKeys.end(), key) != recordKeys.end();
}

// "-key value" pairs of the preferences record hold for this run: the record is not
// saved after a batch run. (Pairs of the user defaults reach them as launch arguments.)
void applyRecordPreferences(const std::vector<std::pair<std::string, std::string>>& pairs) {
  ODUserDefaultsBridge* prefs = ODBContextManager::sharedInstance()->userDefaults();
  if (!prefs) return;
  for (const auto& [key, text] : pairs) {
    if (prefs->valueForKey(key).isNull()) continue;
    std::int64_t number = 0;
    if (scanDecimal(text.c_str(), &number))
      prefs->setValueForKey(PropertyValue(number), key);
    else
      prefs->setValueForKey(PropertyValue(text), key);
  }
}

}  // namespace

std::string progressLineText(const ODProgressWindowController& window) {
  std::string line = window.title();
  if (!window.isIndeterminate()) line += " " + std::to_string(window.progressValue()) + "%";
  if (!window.usedTimeText().empty()) line += "  used " + window.usedTimeText();
  if (!window.restTimeText().empty()) line += "  remaining " + window.restTimeText();
  return line;
}

void startCommandLineCore() {
  installProgressLine();
  // A conversion writes its pictures once, front to back, and shows nothing meanwhile:
  // huge pages save it most of the faults of its bitmaps, even where the kernel compacts
  // memory for them (the window's open, which waits on the first paint, goes without).
  setFreshPicturesUseHugePages(true);
  // The core with the wiring the application has too (defaults, lookups, readers).
  ODBridge::ODBackendInitialize();
  keepNoUndoCopies();
}

void keepNoUndoCopies() {
  if (ODUserDefaultsBridge* prefs = ODBContextManager::sharedInstance()->userDefaults())
    prefs->setValueForKey(PropertyValue(false), "allowsUndo");
}

std::optional<int> runCommandLine(int argc, const char* const* argv) {
  if (argc < 3) return std::nullopt;
  const CommandLineScan scan = scanCommandLine(argc, argv, CommandLineConsole::shared().log, isPreferenceKey);
  if (scan.mode == CommandLineMode::none) return std::nullopt;
  if (const std::string problem = checkCommandLineScan(scan); !problem.empty()) {
    CommandLineConsole::shared().log(problem);
    return kCommandLineUsageError;
  }
  startCommandLineCore();
  applyRecordPreferences(scan.preferencePairs);
  const ConvertSettings& s = scan.settings;
  switch (scan.mode) {
    case CommandLineMode::convert:
      return runAsJob("Converting", [&](ProgressReporter* progress) {
        return runConvertMode(scan.source, s, progress);
      });
    case CommandLineMode::exportToFile:
      return runMetadataExportMode(scan.source, s.destination);
    case CommandLineMode::exportToConsole:
      return runMetadataExportMode(scan.source, nullptr);
    case CommandLineMode::writeXMP:
      return runWriteXMPMode(scan.source, s.destination);
    case CommandLineMode::multiscale:
      return runAsJob("Scaling", [&](ProgressReporter*) {
        return runMultiscaleMode(scan.multiscale[0], scan.multiscale[1], scan.multiscale[2]);
      });
    case CommandLineMode::none:
      break;
  }
  return std::nullopt;
}

}  // namespace od
