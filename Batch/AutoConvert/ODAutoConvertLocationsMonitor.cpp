#include "Batch/AutoConvert/ODAutoConvertLocationsMonitor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "Backend/Shared/Batch/ListedFileConversion.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Batch/AutoConvert/ODAutoConvertPreset.h"
#include "Batch/AutoConvert/ODAutoConvertProgressListener.h"
#include "Batch/ODConvertAndModifyBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

/// One file on its way through the presets of its folder.
struct ODAutoConvertFileRun {
  std::string file;
  std::string folder;
  std::vector<ODConvertAndModifyContext> contexts;
  bool removeProcessed = false;
  bool allConverted = true;
  // What the runs reported about the file (why it was not converted).
  std::vector<std::string> problems;
  // Closed by its writer and steady when it was taken: the runs need not wait for it.
  bool settled = false;
  // The file's size and time when it was taken: a failure is kept for the file as it was
  // read, so that a file still written to while it failed is taken again once it changed.
  long long takenSize = -1;
  long long takenModified = 0;
};

namespace {

constexpr int kConvertKind = 1;
constexpr std::size_t kRunStackSize = 0x400000;
// Events the monitor's own label writes cause (an attribute of an entry changed), and
// the folder-metadata event the label store's writes cause on other systems.
constexpr std::uint32_t kOwnLabelWriteFlags = kODFileSystemEventInodeMetaMod;
constexpr std::uint32_t kFolderMetadataFlags = 0x20401;

std::string fillIn(std::string format, const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    const std::size_t at = format.find("%@");
    if (at == std::string::npos) break;
    format.replace(at, 2, value);
  }
  return format;
}

std::string resolvedFolder(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (ec || !std::filesystem::is_directory(canonical, ec)) return {};
  return canonical.string();
}

bool statOf(const std::string& path, long long* size, long long* modified) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  *size = st.st_size;
  *modified = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

/// True unless another process holds the file open for writing: a read lease is
/// refused then. File systems without leases let the file pass; `proved` tells whether
/// a lease was granted.
bool noWriterHoldsFile(const std::string& path, bool* proved) {
  *proved = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool free = true;
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    *proved = true;
  } else if (errno == EAGAIN || errno == EBUSY) {
    free = false;
  }
  ::close(fd);
  return free;
}

}  // namespace

bool isSameOrInsideFolder(const std::string& inner, const std::string& folder) {
  std::error_code ec;
  const std::string a = inner.empty() ? std::string() : std::filesystem::weakly_canonical(inner, ec).string();
  const std::string b = folder.empty() ? std::string() : std::filesystem::weakly_canonical(folder, ec).string();
  if (a.empty() || b.empty()) return false;
  return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && (b.back() == '/' || a[b.size()] == '/'));
}

// ---- The monitor -----------------------------------------------------------------------

ODAutoConvertLocationsMonitor& ODAutoConvertLocationsMonitor::locationsMonitor() {
  static ODAutoConvertLocationsMonitor* monitor = [] {
    auto* made = new ODAutoConvertLocationsMonitor;  // process lifetime
    const std::string store = ODAutoConvertPresetsManager::userStorePath();
    const std::size_t slash = store.rfind('/');
    if (slash != std::string::npos) made->setFailedFilesStore(store.substr(0, slash) + "/FailedFiles.txt");
    return made;
  }();
  return *monitor;
}

ODAutoConvertLocationsMonitor::ODAutoConvertLocationsMonitor()
    : monitorQueue(std::make_unique<SerialWorkQueue>("com.quenbright.ordalith9.autoconvert.fsmonitor")),
      fsQueue(std::make_unique<SerialWorkQueue>("com.quenbright.ordalith9.autoconvert.fswatcher")) {}

ODAutoConvertLocationsMonitor::~ODAutoConvertLocationsMonitor() {
  if (eventToken_) ODNotificationCenter::defaultCenter().removeObserver(eventToken_);
  monitorQueue.reset();
  fsQueue.reset();
  eventStream_.reset();
}

void ODAutoConvertLocationsMonitor::setPauses(std::chrono::milliseconds steadyFor,
                                              std::chrono::milliseconds afterEvent) {
  std::lock_guard guard(mutex_);
  steadyFor_ = steadyFor;
  afterEvent_ = afterEvent;
}

void ODAutoConvertLocationsMonitor::setStartedObserver(std::function<void(bool)> observer) {
  std::lock_guard guard(mutex_);
  startedObserver_ = std::move(observer);
}

void ODAutoConvertLocationsMonitor::setFailedFilesStore(std::string path) {
  std::lock_guard guard(mutex_);
  failedStore_ = std::move(path);
  failedLoaded_ = false;
}

void ODAutoConvertLocationsMonitor::setFailureNotifier(
    std::function<void(const std::string& file, const std::string& what)> notifier) {
  std::lock_guard guard(mutex_);
  failureNotifier_ = std::move(notifier);
}

// The store is text, one file a line: size, time (nanoseconds) and path, split by tabs.
// It is read as any file from disk: a line that does not parse, or more than the
// limit, is passed over.
void ODAutoConvertLocationsMonitor::loadFailedFiles() {
  std::lock_guard guard(mutex_);
  if (failedLoaded_) return;
  failedLoaded_ = true;
  if (failedStore_.empty()) return;
  UserFileInput in(failedStore_);
  constexpr std::size_t kMaxEntries = 100000, kMaxLine = 8192;
  std::string line;
  while (failed_.size() < kMaxEntries && std::getline(in, line)) {
    if (line.size() > kMaxLine) continue;
    const std::size_t a = line.find('\t');
    const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos || b + 1 >= line.size()) continue;
    char* end = nullptr;
    errno = 0;
    const long long size = std::strtoll(line.c_str(), &end, 10);
    if (errno || end != line.c_str() + a || size < 0) continue;
    const long long modified = std::strtoll(line.c_str() + a + 1, &end, 10);
    if (errno || end != line.c_str() + b) continue;
    const std::string path = line.substr(b + 1);
    if (path.front() != '/') continue;
    FileState state;
    state.size = size;
    state.modified = modified;
    failed_[path] = state;
  }
}

void ODAutoConvertLocationsMonitor::saveFailedFiles() {
  std::string path, text;
  {
    std::lock_guard guard(mutex_);
    path = failedStore_;
    for (const auto& [file, state] : failed_) {
      if (file.find('\n') != std::string::npos) continue;
      text += std::to_string(state.size) + "\t" + std::to_string(state.modified) + "\t" + file + "\n";
    }
  }
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // A store cut short never replaces a whole one.
  (void)replaceFileContents(path, text.data(), text.size(), kOwnNumberedLines);
}

void ODAutoConvertLocationsMonitor::setStarted(bool started) {
  started_ = started;
  std::function<void(bool)> observer;
  {
    std::lock_guard guard(mutex_);
    observer = startedObserver_;
  }
  if (observer) observer(started);
}

std::map<std::string, std::vector<ODConvertAndModifyContext>> ODAutoConvertLocationsMonitor::locations() const {
  std::lock_guard guard(mutex_);
  return locations_;
}

void ODAutoConvertLocationsMonitor::enterGroup() {
  std::lock_guard guard(mutex_);
  ++serviceGroup;
}

void ODAutoConvertLocationsMonitor::leaveGroup() {
  std::lock_guard guard(mutex_);
  if (--serviceGroup == 0) groupDone_.notify_all();
}

bool ODAutoConvertLocationsMonitor::isValidUrl(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec) && ::access(path.c_str(), W_OK) == 0;
}

void ODAutoConvertLocationsMonitor::updateWithPresets(const ODAutoConvertPresetList& presets) {
  // A second start would leave the running watch beside the new one.
  if (started_ || eventStream_) finishProcessing();
  const ODAutoConvertPresetList copies = copyPresetList(presets);
  std::map<std::string, std::vector<ODConvertAndModifyContext>> locations;
  for (const auto& preset : copies) {
    if (preset->srcFolderUrl().empty() || !preset->active()) continue;
    const std::string folder = resolvedFolder(preset->srcFolderUrl());
    if (folder.empty() || !isValidUrl(preset->dstFolderUrl())) continue;
    // A destination in the watched folder would convert its own output without end.
    if (isSameOrInsideFolder(resolvedFolder(preset->dstFolderUrl()), folder)) continue;
    ODOrderedDictionary parameters;
    parameters.setObject(PropertyValue(std::int64_t(preset->dstFormatType())), "ODConvertAndModifyDestinationFormat");
    parameters.setObject(PropertyValue(preset->wwwReady()), "ODConvertAndModifyReadyForWeb");
    const std::vector<ODOrderedDictionary> none;
    std::shared_ptr<ODConvertAndModifyConverter> converter = ODConvertAndModifyConverter::create(
        preset->srcFolderUrl(), preset->dstFolderUrl(), preset->useBatches() ? preset->batches() : none, kConvertKind,
        parameters, nullptr, nullptr, true);
    if (!converter) continue;
    converter->setUnattended(true);
    locations[folder].push_back({preset, converter});
  }
  enterGroup();
  monitorQueue->async([this, locations = std::move(locations)] {
    std::vector<std::string> paths;
    {
      std::lock_guard guard(mutex_);
      locations_ = locations;
    }
    loadFailedFiles();
    for (const auto& [path, contexts] : locations) paths.push_back(path);
    watchChangesAtPaths(paths);
    for (const std::string& path : paths) processFilesInFolder(path);
    leaveGroup();
  });
}

void ODAutoConvertLocationsMonitor::watchChangesAtPaths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  auto stream = std::make_unique<ODFileSystemEventStream>(paths, 0.5);
  ODFileSystemEventStream* sender = stream.get();
  const ODNotificationCenter::Token token = ODNotificationCenter::defaultCenter().addObserver(
      kODFileSystemEventStreamDidChangeAtPathNotification,
      [this](const ODNotificationCenter::Notification& notification) {
        std::string path;
        std::uint32_t flags = 0;
        try {
          path = std::any_cast<std::string>(notification.userInfo.at(kODFileSystemEventStreamChangedDirectoryKey));
          flags = std::any_cast<std::uint32_t>(notification.userInfo.at(kODFileSystemEventStreamEventFlagsKey));
        } catch (const std::exception&) {
          return;
        }
        enterGroup();
        fsQueue->async([this, path, flags] {
          handleEvent(path, flags);
          leaveGroup();
        });
      },
      sender);
  stream->start();
  {
    std::lock_guard guard(mutex_);
    eventStream_ = std::move(stream);
    eventToken_ = token;
  }
  setStarted(true);
}

void ODAutoConvertLocationsMonitor::handleEvent(const std::string& rawPath, std::uint32_t flags) {
  std::string path = rawPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (flags == kFolderMetadataFlags) return;
  // Only attributes of entries changed, and no entry came or went since the last
  // listing (events of one gathering share their flags, so a new file may hide
  // behind our own label writes: the folder's time tells).
  if (flags == kOwnLabelWriteFlags) {
    long long size = 0, modified = 0;
    std::lock_guard guard(mutex_);
    const auto listed = listedFolderTimes_.find(path);
    // A file rewritten in place changes no folder time: a failed file of the folder that
    // changed since it failed is looked at again, whatever else the gathering held.
    bool failedChanged = false;
    // A file passed over while its writer held it ends with no change of the folder's
    // time either: its writer's close may come in such a gathering.
    for (const std::string& file : waiting_)
      if (std::filesystem::path(file).parent_path() == path) failedChanged = true;
    for (const auto& [file, state] : failed_) {
      if (std::filesystem::path(file).parent_path() != path) continue;
      long long fileSize = 0, fileModified = 0;
      if (!statOf(file, &fileSize, &fileModified) || fileSize != state.size || fileModified != state.modified) {
        failedChanged = true;
        break;
      }
    }
    if (!failedChanged && listed != listedFolderTimes_.end() && statOf(path, &size, &modified) &&
        modified == listed->second)
      return;
  }
  std::chrono::milliseconds pause;
  {
    std::lock_guard guard(mutex_);
    pause = afterEvent_;
  }
  std::this_thread::sleep_for(pause);
  handleUpdateInWatchFolder(path, flags & kODFileSystemEventMustScanSubDirs);
  // A watched folder moved or deleted is told as a change of its parent: its own
  // listing then says what became of it.
  for (const auto& [folder, contexts] : locations())
    if (folder != path && isSameOrInsideFolder(folder, path)) {
      std::error_code ec;
      if (!std::filesystem::is_directory(folder, ec)) handleUpdateInWatchFolder(folder, false);
    }
}

void ODAutoConvertLocationsMonitor::handleUpdateInWatchFolder(const std::string& path, bool /*scanSubdirs*/) {
  enterGroup();
  monitorQueue->async([this, path] {
    processFilesInFolder(path);
    leaveGroup();
  });
}

void ODAutoConvertLocationsMonitor::stopWatchingFSChanges() {
  std::unique_ptr<ODFileSystemEventStream> stream;
  ODNotificationCenter::Token token = 0;
  {
    std::lock_guard guard(mutex_);
    stream = std::move(eventStream_);
    token = eventToken_;
    eventToken_ = 0;
  }
  if (token) ODNotificationCenter::defaultCenter().removeObserver(token);
  if (stream) stream->stop();
  // The stream may have a delivery queued on the main queue: it checks that the stream
  // lives, so the stream can go at once.
}

void ODAutoConvertLocationsMonitor::finishProcessing() {
  enterGroup();
  fsQueue->async([this] {
    stopWatchingFSChanges();
    leaveGroup();
  });
  {
    std::unique_lock lock(mutex_);
    groupDone_.wait(lock, [this] { return serviceGroup == 0; });
  }
  setStarted(false);
}

bool ODAutoConvertLocationsMonitor::isReadyToTake(const std::string& path, FileState* state) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return true;
  long long size = 0, modified = 0;
  bool proved = false;
  if (!statOf(path, &size, &modified) || !noWriterHoldsFile(path, &proved)) return false;
  std::chrono::milliseconds steady;
  {
    std::lock_guard guard(mutex_);
    steady = steadyFor_;
  }
  // A file whose time lies the pause in the past has kept its size and time that long
  // (every write moves the time): the pauses before the scan usually did the waiting.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long age = (long long)now.tv_sec * 1000000000LL + now.tv_nsec - modified;
  if (age < std::chrono::duration_cast<std::chrono::nanoseconds>(steady).count()) {
    std::this_thread::sleep_for(steady);
    long long sizeAfter = 0, modifiedAfter = 0;
    if (!statOf(path, &sizeAfter, &modifiedAfter) || sizeAfter != size || modifiedAfter != modified) return false;
    if (!noWriterHoldsFile(path, &proved)) return false;
  }
  state->size = size;
  state->modified = modified;
  state->writerClosed = proved;
  return true;
}

void ODAutoConvertLocationsMonitor::processFilesInFolder(const std::string& path) {
  std::vector<ODConvertAndModifyContext> contexts;
  {
    std::lock_guard guard(mutex_);
    if (auto it = locations_.find(path); it != locations_.end()) contexts = it->second;
  }
  if (contexts.empty()) return;
  bool removeProcessed = true;
  for (const ODConvertAndModifyContext& context : contexts)
    if (!context.preset->removeProcessed()) removeProcessed = false;
  if (isConverting_) return;

  {
    long long size = 0, modified = 0;
    std::lock_guard guard(mutex_);
    if (statOf(path, &size, &modified)) listedFolderTimes_[path] = modified;
    // This listing says again which of the folder's files still wait for their writer.
    std::erase_if(waiting_,
                  [&path](const std::string& file) { return std::filesystem::path(file).parent_path() == path; });
  }
  std::error_code ec;
  std::filesystem::directory_iterator entries(path, ec);
  if (ec) {
    hostServices().log(fillIn("Autoconvert Monitor failed due error: %@", {ec.message() + " (" + path + ")"}));
    return;
  }
  for (const std::filesystem::directory_iterator end; entries != end; entries.increment(ec)) {
    if (ec) break;
    const std::string name = entries->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    const std::string file = entries->path().string();
    // Label 6 marks a file already processed: it is not taken again, whatever the
    // presets now do with processed files.
    if (labelAtPath(file) == 6) continue;
    {
      long long size = 0, modified = 0;
      std::lock_guard guard(mutex_);
      if (auto failed = failed_.find(file); failed != failed_.end()) {
        if (statOf(file, &size, &modified) && size == failed->second.size && modified == failed->second.modified)
          continue;
        failed_.erase(failed);
      }
    }
    FileState state;
    if (!isReadyToTake(file, &state)) {  // its writer's close brings another event
      std::lock_guard guard(mutex_);
      waiting_.insert(file);
      continue;
    }
    {
      std::lock_guard guard(mutex_);
      waiting_.erase(file);
    }
    isConverting_ = true;
    performOnMainThread([this, file, path, contexts, removeProcessed, state] {
      processOneFile(file, path, contexts, removeProcessed, state);
    });
    return;
  }
}

void ODAutoConvertLocationsMonitor::processOneFile(const std::string& file, const std::string& folder,
                                                   std::vector<ODConvertAndModifyContext> contexts,
                                                   bool removeProcessed, const FileState& taken) {
  if (contexts.empty()) {
    isConverting_ = false;
    return;
  }
  auto run = std::make_shared<ODAutoConvertFileRun>();
  run->file = file;
  run->folder = folder;
  run->contexts = std::move(contexts);
  run->removeProcessed = removeProcessed;
  run->settled = taken.writerClosed;
  run->takenSize = taken.size;
  run->takenModified = taken.modified;
  runContext(0, run);
}

void ODAutoConvertLocationsMonitor::runContext(std::size_t index, std::shared_ptr<ODAutoConvertFileRun> run) {
  const ODConvertAndModifyContext& context = run->contexts[index];
  ODAutoConvertLog::sharedLog().appendLogMessage(fillIn(getLocalizedString("Processing File: %@ with preset: %@..."),
                                                        {run->file, context.preset->name()}));
  // The save options: the user's defaults with the preset's options over them.
  ODUserDefaultsStore* standard = ODBContextManager::sharedInstance()->stdUserDefaults();
  auto options = standard ? standard->dictionaryRepresentation() : nullptr;
  auto formatOptions = std::make_shared<ODDictionaryUserDefaults>(
      options ? std::make_shared<ODOrderedDictionary>(*options) : ODOrderedDictionary::dictionary());
  const ODOrderedDictionary& own = context.preset->dstFormatOptions();
  for (std::size_t i = 0; i < own.count(); ++i) formatOptions->setObject(own.allValues()[i], own.allKeys()[i]);
  auto converted = std::make_shared<bool>(false);
  auto problems = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<ODConvertAndModifyConverter> converter = context.converter;
  const std::vector<std::string> paths{run->file};
  ODAutoConvertProgressListener::sharedInstance().startInBackground(
      [converter, formatOptions, paths, converted, problems, settled = run->settled] {
        // A file taken once its writer had closed it and it kept its size and time need
        // not settle again in the run.
        std::optional<ScopedSettledSources> noSettling;
        if (settled) noSettling.emplace();
        const std::vector<std::string> list = ODConvertAndModifyBridge::prepareFileList(paths, converter->kind());
        BatchRunReport report;
        {
          const BatchRunReport::Scope scope(&report);
          *converted = converter->processFiles(list, *formatOptions);
        }
        // A file that failed or was skipped has no output of this run: it is kept.
        const BatchRunReport::Contents contents = report.contents();
        *problems = contents.failures;
        for (const std::string& skipped : contents.skipped) problems->push_back(skipped + " exists and was kept.");
        if (!problems->empty()) *converted = false;
      },
      std::string(), true, kRunStackSize, true,
      [this, index, run, converted, problems](int) {
        if (!*converted) run->allConverted = false;
        run->problems.insert(run->problems.end(), problems->begin(), problems->end());
        const bool last = index + 1 == run->contexts.size();
        if (last) {
          if (!run->allConverted) {
            hostServices().log("Autoconvert: converting " + run->file + " failed; the file is kept.");
            const std::string what =
                run->problems.empty() ? getLocalizedString("The file was not converted.") : run->problems.front();
            for (const std::string& problem : run->problems)
              ODAutoConvertLog::sharedLog().appendLogMessage(problem + "\n");
            std::function<void(const std::string&, const std::string&)> notifier;
            {
              std::lock_guard guard(mutex_);
              // As the file was when it was taken: had it been written on while it failed,
              // its state now would mark the finished file as failed, never taken again.
              FileState state;
              state.size = run->takenSize;
              state.modified = run->takenModified;
              // A folder is taken without its size: it is kept as it is now.
              if (state.size < 0) statOf(run->file, &state.size, &state.modified);
              failed_[run->file] = state;
              notifier = failureNotifier_;
            }
            saveFailedFiles();
            if (notifier) notifier(run->file, what);
          } else if (run->removeProcessed) {
            std::error_code ec;
            std::filesystem::remove_all(run->file, ec);
          } else {
            setLabelForPath(6, run->file);
          }
          isConverting_ = false;
        }
        ODAutoConvertLog::sharedLog().appendLogMessage(getLocalizedString("done.\n"));
        if (!last) {
          runContext(index + 1, run);
        } else if (started_) {
          // The next file of the folder need not wait for an event.
          handleUpdateInWatchFolder(run->folder, false);
        }
      });
}

}  // namespace od
