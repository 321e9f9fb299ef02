/*
 * Turns the choices of one menu into conversion jobs and sees each job through to its end. The
 * menu is a flat vector in three runs: a fixed head, the batch items, then the format items; the
 * ticks and the title are worked out from the stored defaults and the container's current batch
 * path, so those are written before the title is rebuilt. A conversion collects a job on the
 * calling thread, hands it to the installed services and comes back through an end callback that
 * tidies up and tells the user. Scripts take the same road through a free function, which answers
 * with a number and text instead of alerts. Conversions and catalogues started from the browser
 * share one busy flag, so one of them shuts out the other until its end callback clears it.
 */
#include "Browser/Controllers/ODBrowserQuickConvert.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Platform/Foundation/PropertyValue.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace fs = std::filesystem;

namespace {

// Stored as 0 for the subfolder, 1 for the same folder and 3 for another folder. The menu tag is
// that number minus 100, so 3 belongs to the item tagged -97.
constexpr const char* kDestinationKey = "ODConvertAndModifyQuickConvertDestination";
constexpr const char* kFormatKey = "ODConvertAndModifyDestinationFormat";
constexpr const char* kFolderNameKey = "ODConvertAndModifyQuickConvertFolderName";
constexpr const char* kReadyForWebKey = "ODConvertAndModifyReadyForWeb";
// The batch engine asks a run with this parameter no question: a script cannot answer.
constexpr const char* kScriptedRunKey = "ODConvertAndModifyScriptedRun";
/// The batches folder's number among the support folders.
constexpr int kBatchesSupportFolder = 8;
/// A batches folder is the user's own, but its walk is bounded all the same.
constexpr std::size_t kMaximumBatches = 4096;
// The batches folder itself is depth 0 and a folder is entered only from a depth below this
// number, so the deepest folder read is at depth 16.
constexpr int kMaximumBatchDepth = 16;

UserDefaults& quickConvertDefaults() { return UserDefaults::standardUserDefaults(); }

// Allocated once and never deleted, so the services can still be reached while other static
// objects are being destroyed. Installing assigns into this same object, so a reference taken
// earlier sees the new functions.
ODQuickConvertServices& installedQuickConvertServices() {
  static auto* installed = new ODQuickConvertServices;
  return *installed;
}

// The English text is the lookup key, so changing a literal here also changes which translation is
// found.
std::string convertText(const char* english) { return getLocalizedString(english); }

/// The pattern with its one "%@" filled.
std::string filledPattern(std::string pattern, const std::string& value) {
  // Only the first mark is replaced and the result is not searched again, so a file name that
  // itself contains "%@" comes through whole. A pattern without the mark is returned unchanged.
  const std::size_t at = pattern.find("%@");
  if (at != std::string::npos) pattern.replace(at, 2, value);
  return pattern;
}

// With no alert function installed the message is dropped and the caller carries on as if it had
// been shown.
void alertUser(const std::string& message, const std::string& informative = {}) {
  HostAlert alert;
  alert.message = message;
  alert.informative = informative;
  if (hostServices().alert) hostServices().alert(alert);
}

// Adds to found depth first: a subfolder's files stand where the subfolder falls in the name order
// of its parent. A folder that cannot be opened sets ec and adds nothing.
void walkBatches(const fs::path& folder, int depth, std::vector<std::string>& found) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // The bound counts the entries of this one folder and is applied before sorting, so in a larger
  // folder the file system's own order decides which entries are seen.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && entries.size() < kMaximumBatches;
       it.increment(ec))
    entries.push_back(*it);
  // Directory iteration promises no order; without the sort the batch items could change places
  // between two openings of the menu.
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& entry : entries) {
    // Tested before each entry, and found is shared by the whole recursion, so the bound holds for
    // all folders together and not for each one.
    if (found.size() >= kMaximumBatches) return;
    const std::string path = entry.path().string();
    if (!isFileVisibleAtPathWithNoFilter(path)) continue;
    std::error_code kind;
    if (entry.is_directory(kind)) {
      // is_directory follows links, so a link to a folder lands in this branch and is passed over
      // here; following it could lead the walk back into a folder it is already in. A link to a
      // regular file is still listed.
      if (depth < kMaximumBatchDepth && !entry.is_symlink(kind)) walkBatches(entry.path(), depth + 1, found);
    } else if (entry.is_regular_file(kind)) {
      found.push_back(path);
    }
  }
}

// A null title gives an empty one, which the caller may fill afterwards with text that must not go
// through localization, such as a format's title. Items made without a tag carry 0, so tag 0 does
// not single out one item.
ODConvertMenuItem convertMenuItem(ODConvertMenuItem::Kind kind, const char* title, int tag = 0) {
  ODConvertMenuItem item;
  item.kind = kind;
  item.title = title ? convertText(title) : std::string();
  item.tag = tag;
  return item;
}

}  // namespace

const ODQuickConvertServices& quickConvertServices() { return installedQuickConvertServices(); }

bool tellUserIfProgressListenerIsBusy() {
  if (!ODProgressListener::sharedInstance().inUse()) return false;
  alertUser(convertText("Another operation is running."), convertText("Try again when it has ended."));
  return true;
}
// Replaces the whole set, so a function left unset in the new set is unset afterwards even if the
// former one had it.
void installQuickConvertServices(ODQuickConvertServices services) {
  installedQuickConvertServices() = std::move(services);
}

// The container must already be able to answer and change its current batch path, since filling
// the batch part does both.
ODBrowserQuickConvert::ODBrowserQuickConvert(ODBrowserContainer& container) : container_(container) {
  using K = ODConvertMenuItem::Kind;
  // These thirteen items must agree with kHeadCount: the title has to come first, because
  // retitle() writes to the front, and the no-batch item last, because the batch items are
  // inserted right after it.
  menu_ = {convertMenuItem(K::title, nullptr),
           convertMenuItem(K::destination, "Subfolder", -100),
           convertMenuItem(K::destination, "The Same Folder", -99),
           convertMenuItem(K::destination, "Other Folder\u2026", -97),
           convertMenuItem(K::separator, nullptr),
           convertMenuItem(K::quickConvert, "Quick Convert"),
           convertMenuItem(K::formatOptions, "Format Options\u2026"),
           convertMenuItem(K::separator, nullptr),
           convertMenuItem(K::defineBatch, "Define Batch\u2026"),
           convertMenuItem(K::editBatch, "Edit Batch\u2026"),
           convertMenuItem(K::deleteBatch, "Delete Batch"),
           convertMenuItem(K::separator, nullptr),
           convertMenuItem(K::noBatch, "No Batch", kNoBatchTag)};
  updateBatchesMenu();
  validateDestinationPopup();
}

std::string ODBrowserQuickConvert::batchesFolderPath() { return getSupportFolderURL(kBatchesSupportFolder); }

std::vector<std::string> ODBrowserQuickConvert::batches() {
  std::vector<std::string> found;
  const std::string folder = batchesFolderPath();
  if (!folder.empty()) walkBatches(folder, 0, found);
  return found;
}

// The pointer leads into menu_, so it holds only until the menu is next rebuilt.
const ODConvertMenuItem* ODBrowserQuickConvert::noBatchDestinationAndFormatMenuItem() const {
  for (const ODConvertMenuItem& item : menu_)
    if (item.tag == kNoBatchTag) return &item;
  return nullptr;
}

std::optional<std::string> ODBrowserQuickConvert::currentBatchPath() const { return container_.currentBatchPath(); }

// The container is told only of a real change, so choosing the current batch again sets nothing.
void ODBrowserQuickConvert::setCurrentBatchPath(const std::optional<std::string>& path) {
  if (path != container_.currentBatchPath()) container_.setCurrentBatchPath(path);
}

// The title and the separators have tag 0 but can never be ticked, hence the test of their kind.
void ODBrowserQuickConvert::markTag(int tag, bool on) {
  for (ODConvertMenuItem& item : menu_)
    if (item.tag == tag && item.kind != ODConvertMenuItem::Kind::title && item.kind != ODConvertMenuItem::Kind::separator)
      item.on = on;
}

void ODBrowserQuickConvert::retitle() { menu_.front().title = titleForConvertPullDown(); }

void ODBrowserQuickConvert::startFormatPart() {
  // Everything after the head and the batch items is the format part.
  std::size_t keep = kHeadCount;
  while (keep < menu_.size() && menu_[keep].kind == ODConvertMenuItem::Kind::batch) ++keep;
  // With two batch items keep is 13 + 2 = 15, so everything from index 15 on is dropped and the
  // new separator takes that place. The minimum keeps resize from padding a shorter menu with
  // default items.
  menu_.resize(std::min(keep, menu_.size()));
  menu_.push_back(convertMenuItem(ODConvertMenuItem::Kind::separator, nullptr));
}

// Shows the short format list again, also after showAllFormats() has replaced it, and then ticks
// the items the stored numbers call for.
void ODBrowserQuickConvert::validateDestinationPopup() {
  startFormatPart();
  const ODQuickConvertServices& s = quickConvertServices();
  if (s.saveFormats)
    for (const ODConvertFormat& format : s.saveFormats(false)) {
      ODConvertMenuItem item = convertMenuItem(ODConvertMenuItem::Kind::format, nullptr, format.tag);
      item.title = format.title;
      // Indented here, while the full list of showAllFormats() is left flush.
      item.indentation = 1;
      menu_.push_back(item);
    }
  menu_.push_back(convertMenuItem(ODConvertMenuItem::Kind::separator, nullptr));
  ODConvertMenuItem all = convertMenuItem(ODConvertMenuItem::Kind::showAllFormats, "Show All Formats", kShowAllFormatsTag);
  all.indentation = 1;
  menu_.push_back(all);
  // The head outlives the rebuild, so an old destination tick would still stand beside the new one
  // if it were not cleared first.
  for (ODConvertMenuItem& item : menu_)
    if (item.kind == ODConvertMenuItem::Kind::destination || item.kind == ODConvertMenuItem::Kind::format)
      item.on = false;
  // A stored 1 becomes tag -99, the same folder. A number with no item of its own, such as 2,
  // leaves all the destinations unticked.
  markTag(int(quickConvertDefaults().integerForKey(kDestinationKey)) - 100, true);
  const int format = int(quickConvertDefaults().integerForKey(kFormatKey));
  // The kind is compared along with the tag because head commands such as Quick Convert carry tag
  // 0, and a format numbered 0 would tick them too.
  for (ODConvertMenuItem& item : menu_)
    if (item.kind == ODConvertMenuItem::Kind::format && item.tag == format) item.on = true;
  retitle();
}

void ODBrowserQuickConvert::updateBatchesMenu() {
  // Removes the old batch items first, so that calling this again does not list a file twice. The
  // format part behind them is left as it is.
  menu_.erase(std::remove_if(menu_.begin(), menu_.end(),
                             [](const ODConvertMenuItem& item) { return item.tag == kBatchTag; }),
              menu_.end());
  auto at = std::find_if(menu_.begin(), menu_.end(), [](const ODConvertMenuItem& item) { return item.tag == kNoBatchTag; });
  if (at == menu_.end()) return;
  std::optional<std::string> current = currentBatchPath();
  std::error_code ec;
  if (current && !fs::is_regular_file(*current, ec)) {
    // A chosen batch deleted or moved elsewhere is forgotten.
    setCurrentBatchPath(std::nullopt);
    // The local copy has to be emptied as well, since the ticks below are taken from it and not
    // from the container.
    current.reset();
  }
  std::vector<ODConvertMenuItem> items;
  for (const std::string& path : batches()) {
    ODConvertMenuItem item;
    item.kind = ODConvertMenuItem::Kind::batch;
    item.title = fs::path(path).filename().string();
    item.tag = kBatchTag;
    item.indentation = 1;
    item.representedPath = path;
    // Paths are compared as plain text. A current batch that lies outside the batches folder
    // matches no item, and then neither a batch nor the no-batch item is ticked.
    item.on = current && *current == path;
    items.push_back(std::move(item));
  }
  // Must come before the insertion, which may move the vector's storage and leave the iterator
  // pointing nowhere.
  at->on = !current;
  menu_.insert(at + 1, items.begin(), items.end());
  retitle();
}

// Reads the container and the defaults, not the ticks. With no batch, a stored destination 1 and a
// format whose extension is "jpg", the English title is "No Batch | The Same Folder | jpg".
std::string ODBrowserQuickConvert::titleForConvertPullDown() const {
  std::string batch;
  if (const std::optional<std::string> path = currentBatchPath())
    batch = fs::path(*path).filename().string();
  else if (const ODConvertMenuItem* none = noBatchDestinationAndFormatMenuItem())
    batch = none->title;
  std::string destination;
  switch (quickConvertDefaults().integerForKey(kDestinationKey)) {
    case 0: destination = convertText("Subfolder"); break;
    case 1: destination = convertText("The Same Folder"); break;
    case 3: destination = convertText("Other Folder"); break;
    // An unknown number leaves the middle part empty, but both bars are still written.
    default: break;
  }
  const ODQuickConvertServices& s = quickConvertServices();
  std::string extension;
  if (s.formatExtension)
    extension = s.formatExtension(int(quickConvertDefaults().integerForKey(kFormatKey))).value_or(std::string());
  return batch + " | " + destination + " | " + extension;
}

bool ODBrowserQuickConvert::validateItem(const ODConvertMenuItem& item) const {
  using K = ODConvertMenuItem::Kind;
  switch (item.kind) {
    case K::title:
    case K::separator:
      return false;
    case K::formatOptions: {
      const ODQuickConvertServices& s = quickConvertServices();
      // All three conditions look at the stored format, so the item can turn on or off when
      // another format is chosen.
      return s.hasFormatOptionsDialog && s.runFormatOptions &&
             s.hasFormatOptionsDialog(int(quickConvertDefaults().integerForKey(kFormatKey)));
    }
    case K::defineBatch:
      return bool(quickConvertServices().editBatches);
    case K::editBatch:
      return currentBatchPath().has_value() && quickConvertServices().editBatches;
    case K::deleteBatch:
      return currentBatchPath().has_value();
    case K::quickConvert:
      // Greyed while a conversion or a catalogue runs, since both set converting_. An empty
      // selection does not grey it; quickConvert() deals with that case.
      return !converting_ && container_.currentAvailableFolderPath().has_value() && quickConvertServices().convert;
    default:
      return true;
  }
}

void ODBrowserQuickConvert::perform(std::size_t index) {
  // Validated again at the moment of the command, because the state may have changed since the
  // window drew the menu.
  if (index >= menu_.size() || !validateItem(menu_[index])) return;
  // A copy, because commands such as showAllFormats() rebuild menu_ and a reference into it would
  // dangle.
  const ODConvertMenuItem item = menu_[index];
  using K = ODConvertMenuItem::Kind;
  switch (item.kind) {
    case K::destination: setConvertDestination(item.tag); break;
    case K::format: setConvertFormat(item.tag); break;
    case K::showAllFormats: showAllFormats(); break;
    case K::noBatch:
    case K::batch: setBatch(index); break;
    case K::formatOptions: formatOptions(); break;
    case K::quickConvert: quickConvert(); break;
    case K::defineBatch: defineBatch(); break;
    case K::editBatch: editSelectedBatch(); break;
    case K::deleteBatch: deleteSelectedBatch(); break;
    default: break;
  }
}

void ODBrowserQuickConvert::setBatch(std::size_t index) {
  if (index >= menu_.size()) return;
  const ODConvertMenuItem& chosen = menu_[index];
  if (chosen.kind != ODConvertMenuItem::Kind::batch && chosen.kind != ODConvertMenuItem::Kind::noBatch) return;
  // Holds its own copy of the path, so nothing after this depends on the menu item staying in
  // place.
  const std::optional<std::string> path =
      chosen.kind == ODConvertMenuItem::Kind::batch ? std::optional<std::string>(chosen.representedPath) : std::nullopt;
  for (ODConvertMenuItem& item : menu_)
    if (item.tag == kNoBatchTag || item.tag == kBatchTag) item.on = false;
  menu_[index].on = true;
  setCurrentBatchPath(path);
  retitle();
}

// The order matters: the old tick is found through the stored number, so it is cleared before the
// number is overwritten, and the title reads the new number. From 0 to tag -99 this unticks -100,
// stores 1 and ticks -99.
void ODBrowserQuickConvert::setConvertDestination(int tag) {
  markTag(int(quickConvertDefaults().integerForKey(kDestinationKey)) - 100, false);
  quickConvertDefaults().setInteger(tag + 100, kDestinationKey);
  retitle();
  markTag(tag, true);
}

// Follows the order of setConvertDestination(), but format tags are stored as they are, without
// the shift by 100.
void ODBrowserQuickConvert::setConvertFormat(int tag) {
  const int previous = int(quickConvertDefaults().integerForKey(kFormatKey));
  for (ODConvertMenuItem& item : menu_)
    if (item.kind == ODConvertMenuItem::Kind::format && item.tag == previous) item.on = false;
  quickConvertDefaults().setInteger(tag, kFormatKey);
  retitle();
  for (ODConvertMenuItem& item : menu_)
    if (item.kind == ODConvertMenuItem::Kind::format && item.tag == tag) item.on = true;
}

// Swaps the short list for the full one without a "Show All Formats" item at its end. The short
// list returns with the next validateDestinationPopup().
void ODBrowserQuickConvert::showAllFormats() {
  startFormatPart();
  const ODQuickConvertServices& s = quickConvertServices();
  std::vector<ODConvertFormat> formats = s.saveFormats ? s.saveFormats(true) : std::vector<ODConvertFormat>();
  // Titles are compared byte by byte, so a capital "Z" comes before a small "a". The stable sort
  // keeps equal titles in the order the service gave them.
  std::stable_sort(formats.begin(), formats.end(),
                   [](const ODConvertFormat& a, const ODConvertFormat& b) { return a.title < b.title; });
  const int stored = int(quickConvertDefaults().integerForKey(kFormatKey));
  for (const ODConvertFormat& format : formats) {
    ODConvertMenuItem item = convertMenuItem(ODConvertMenuItem::Kind::format, nullptr, format.tag);
    item.title = format.title;
    item.on = format.tag == stored;
    menu_.push_back(item);
  }
  retitle();
}

void ODBrowserQuickConvert::formatOptions() {
  const ODQuickConvertServices& s = quickConvertServices();
  if (s.runFormatOptions) s.runFormatOptions(int(quickConvertDefaults().integerForKey(kFormatKey)));
}

namespace {

/// Why the subfolder could not be made, from the file system's own answer.
std::string subfolderFailureReason(const fs::path& destination, const std::error_code& error) {
  // The messages name the parent folder where the trouble lies there and not in the new name. An
  // error code of zero gives an empty reason, and the alert then shows the failure alone.
  switch (error.value()) {
    case EACCES:
    case EPERM:
      return filledPattern(convertText("You have no permission to write in the folder \u201C%@\u201D."),
                           destination.parent_path().string());
    case EROFS:
      return filledPattern(convertText("The folder \u201C%@\u201D is on a read-only volume."),
                           destination.parent_path().string());
    case ENOSPC:
    case EDQUOT:
      return convertText("The disk is full.");
    case EEXIST:
    case ENOTDIR:
      return convertText("A file of that name is in the way.");
    case ENOENT:
      return filledPattern(convertText("The folder \u201C%@\u201D is missing."), destination.parent_path().string());
    default:
      return error ? error.message() + "." : std::string();
  }
}

/// Where a quick conversion of the folder's files writes, by the user's destination: a
/// subfolder (made when missing; newSubfolder says so), the folder itself or a chosen
/// folder. None when the destination converts nothing or the panel was cancelled, and
/// then failure holds a message and reason (why, in the system's words) only when the
/// subfolder could not be made.
std::optional<std::string> quickConvertDestination(const std::string& folder, bool* newSubfolder, std::string* failure,
                                                   std::string* reason) {
  const ODQuickConvertServices& s = quickConvertServices();
  *newSubfolder = false;
  switch (quickConvertDefaults().integerForKey(kDestinationKey)) {
    case 3:
      return s.chooseFolder ? s.chooseFolder(folder) : std::nullopt;
    case 1:
      return folder;
    case 0: {
      std::string name = quickConvertDefaults().stringForKey(kFolderNameKey).value_or(std::string());
      // A stored name is one folder inside the current one, never a way out of it.
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        name = convertText("Converted Files");
      const fs::path destination = fs::path(folder) / name;
      std::error_code ec;
      *newSubfolder = !fs::exists(destination, ec);
      // create_directories also answers false when the folder was already there, so the second
      // test tells an existing folder from a real failure.
      if (!fs::create_directories(destination, ec) && !fs::is_directory(destination)) {
        *newSubfolder = false;
        *failure = filledPattern(convertText("The folder \u201C%@\u201D could not be created."), destination.string());
        // A name taken by something else answers no error of its own.
        if (!ec && fs::exists(fs::symlink_status(destination))) ec = std::make_error_code(std::errc::file_exists);
        *reason = subfolderFailureReason(destination, ec);
        return std::nullopt;
      }
      // The watchers hear of the folder as soon as it is made, before the conversion starts.
      if (*newSubfolder && s.folderDidChange) s.folderDidChange(folder);
      return destination.string();
    }
    default:
      // A number without a meaning here ends with failure left empty, which the callers take as
      // nothing to do and not as an error.
      return std::nullopt;
  }
}

/// The batches of the batch file into the job, with the user's web-ready option; a file
/// whose batches cannot be read leaves the job the plain conversion.
/// False when the file gives no batches (the job is left as it was).
bool takeBatchesOfFile(ODQuickConvertJob& job, const std::string& batch) {
  const ODQuickConvertServices& s = quickConvertServices();
  // Both early returns come before the job is touched, so a caller may go on with the job it had.
  if (!s.loadBatch) return false;
  std::optional<std::vector<ODOrderedDictionary>> list = s.loadBatch(batch);
  if (!list) return false;
  job.batches = std::move(*list);
  const PropertyValue web = quickConvertDefaults().objectForKey(kReadyForWebKey);
  // Overwrites the false that both callers put in beforehand, so the user's web option reaches the
  // engine only together with a batch. A default that was never set counts as false.
  job.parameters.setObject(web.isNull() ? PropertyValue(false) : web, kReadyForWebKey);
  return true;
}

}  // namespace

// Runs in three steps: destination, then job, then the run itself. The destination comes first
// because it may open a panel or fail, and in either case nothing has been started that would need
// undoing.
void ODBrowserQuickConvert::quickConvert() {
  const ODQuickConvertServices& s = quickConvertServices();
  const std::optional<std::string> folder = container_.currentAvailableFolderPath();
  if (converting_ || !folder || !s.convert) return;
  ODQuickConvertJob job;
  job.sourceFolder = *folder;
  bool newSubfolder = false;
  std::string failure, reason;
  const std::optional<std::string> destination = quickConvertDestination(*folder, &newSubfolder, &failure, &reason);
  if (!destination) {
    if (!failure.empty()) alertUser(failure, reason);
    return;
  }
  job.destinationFolder = *destination;
  // The selected entries: which of them reach one file is read on the worker.
  if (std::shared_ptr<ODBrowserItemView> view = container_.currentView())
    for (const ODItem::Ptr& item : view->selectedItems())
      if (item && !item->isLogical() && !item->url().empty()) job.paths.push_back(item->url());

  job.parameters.setObject(PropertyValue(quickConvertDefaults().integerForKey(kFormatKey)), kFormatKey);
  job.parameters.setObject(PropertyValue(false), kReadyForWebKey);
  if (const std::optional<std::string> batch = currentBatchPath()) takeBatchesOfFile(job, *batch);

  if (job.paths.empty()) {
    // The subfolder may just have been made for a selection that turns out empty. Going through
    // the normal end removes it again and refreshes both folders; the empty outcome brings neither
    // an alert nor a notification.
    quickConvertDidEnd(false, {}, job, newSubfolder);
    return;
  }
  // Set before the run starts, because the end callback clears it and, without a background
  // runner, is called before this method returns.
  converting_ = true;
  // Shared by the worker, which fills it, and the end callback, which reads it, so it outlives
  // this method.
  auto outcome = std::make_shared<ODQuickConvertOutcome>();
  auto shared = std::make_shared<const ODQuickConvertJob>(std::move(job));
  // The browser may be closed during the run, so the callback must not keep the controller alive.
  // This works only when a shared_ptr owns the controller; otherwise the pointer is empty and
  // converting_ would never be cleared.
  std::weak_ptr<ODBrowserQuickConvert> self = weak_from_this();
  // A copy of the function, so installing other services during the run does not change what the
  // worker calls.
  const auto convert = s.convert;
  const auto run = [convert, shared, outcome](ProgressCallback callback, void* context) {
    // A link and its file (or two links to one file) are converted once, by the file,
    // and the notice says which were the same file.
    LeftOutFiles same;
    // The shared job is const and the end callback reads it later, so the reduced list of paths
    // goes into a copy made for the engine.
    ODQuickConvertJob distinct = *shared;
    distinct.paths = distinctSelectionFiles(SelectionLinks::filesBeforeLinks(shared->paths), &same);
    *outcome = convert(distinct, callback, context);
    if (same.empty()) return;
    // The summary heads the alert. If the conversion reported nothing, the notice about same files
    // becomes the heading; otherwise its sentences join the detail lines and the conversion's own
    // summary stays on top.
    if (outcome->problemSummary.empty())
      outcome->problemSummary = same.notice();
    else
      for (const LeftOutFiles::File& file : same.files()) outcome->problems.push_back(file.sentence);
  };
  const auto didEnd = [self, shared, outcome, newSubfolder](bool stopped) {
    if (std::shared_ptr<ODBrowserQuickConvert> me = self.lock()) {
      me->converting_ = false;
      me->quickConvertDidEnd(stopped, *outcome, *shared, newSubfolder);
    }
  };
  if (s.runInBackground) {
    s.runInBackground(run, didEnd);
  } else {
    // Without a background runner the conversion runs here and blocks the caller. There is no
    // progress callback, and the end is reported as not stopped.
    run(nullptr, nullptr);
    didEnd(false);
  }
}

namespace {

/// The end of a quick conversion: an empty new subfolder goes, problems are told, the
/// notification and the watchers of both folders.
void finishQuickConvertJob(bool stopped, const ODQuickConvertOutcome& outcome, const ODQuickConvertJob& job,
                           bool newSubfolder) {
  const ODQuickConvertServices& s = quickConvertServices();
  std::error_code ec;
  // Taken before the empty subfolder is removed, so this cleanup is not mistaken below for a
  // destination that vanished during the run.
  const bool destinationKept = fs::is_directory(job.destinationFolder, ec);
  // Only a folder this run made is removed, and only while it is empty; one the user already had
  // stays even when nothing was written into it.
  if (newSubfolder && destinationKept && fs::is_empty(job.destinationFolder, ec) && !ec)
    fs::remove(job.destinationFolder, ec);
  if (job.scripted) {
    // The script's answer carries what went wrong; the log keeps it too.
    if (!outcome.problemSummary.empty()) hostServices().log(outcome.problemSummary);
  } else if (!job.paths.empty() && !destinationKept) {
    alertUser(filledPattern(convertText("The destination folder \u201C%@\u201D is gone."), job.destinationFolder),
             convertText("The conversion could not be finished."));
  } else if (!outcome.problemSummary.empty()) {
    std::string lines;
    // Puts a line break between the lines but not before the first: "a" and "b" become "a", a
    // break, "b".
    for (const std::string& line : outcome.problems) lines += (lines.empty() ? "" : "\n") + line;
    alertUser(outcome.problemSummary, lines);
  }
  // Independent of the problems above: a run that converted some files and failed on others brings
  // both the alert and the notification, while a stopped run brings no notification.
  if (!stopped && outcome.converted && s.notify)
    s.notify(convertText("Conversion"), convertText("Quick Convert to the selected format"),
             filledPattern(convertText("Selected files in \"%@\" have been converted"), job.sourceFolder));
  if (s.folderDidChange) {
    s.folderDidChange(job.sourceFolder);
    s.folderDidChange(job.destinationFolder);
  }
}

}  // namespace

void ODBrowserQuickConvert::quickConvertDidEnd(bool stopped, const ODQuickConvertOutcome& outcome,
                                               const ODQuickConvertJob& job, bool newSubfolder) {
  finishQuickConvertJob(stopped, outcome, job, newSubfolder);
}

bool quickConvertScriptedFiles(const std::vector<std::string>& paths, const std::string& folder,
                               const std::optional<std::string>& batch, std::string* reason,
                               ODQuickConvertFinished finished) {
  const ODQuickConvertServices& s = quickConvertServices();
  // The caller may pass no reason, so the text is written only when there is somewhere to put it.
  const auto fail = [reason](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  // A background runner is required here; there is no blocking fallback as in quickConvert().
  if (!s.convert || !s.runInBackground) return fail(convertText("The conversion is not available."));
  if (paths.empty()) return fail(convertText("No files to convert."));
  ODQuickConvertJob job;
  // The paths go to the engine as the script gave them; links to the same file are not merged as
  // they are for a selection.
  job.paths = paths;
  job.sourceFolder = folder;
  job.parameters.setObject(PropertyValue(quickConvertDefaults().integerForKey(kFormatKey)), kFormatKey);
  job.parameters.setObject(PropertyValue(false), kReadyForWebKey);
  job.parameters.setObject(PropertyValue(true), kScriptedRunKey);
  // Makes the end of the job write its problem summary to the log instead of raising an alert.
  job.scripted = true;
  // A batch file that cannot be read is the script's answer: converting without its
  // functions would write what the script did not ask for.
  if (batch && !takeBatchesOfFile(job, *batch)) {
    // Only the name after the last slash is told: "/a/b/Web" is reported as "Web".
    const std::size_t slash = batch->rfind('/');
    return fail(convertText("The batch file cannot be read:") + " " +
                (slash == std::string::npos ? *batch : batch->substr(slash + 1)));
  }
  // Has to precede quickConvertDestination(), which would open the panel for this number. The
  // batch has been read by now too, so an unreadable one does not leave a new subfolder behind.
  if (quickConvertDefaults().integerForKey(kDestinationKey) == 3)
    return fail(convertText("The destination folder is chosen in a panel, which a script cannot answer."));
  bool newSubfolder = false;
  std::string failure, why;
  const std::optional<std::string> destination = quickConvertDestination(folder, &newSubfolder, &failure, &why);
  // A destination that converts nothing is no failure.
  if (!destination) {
    if (!failure.empty()) return fail(why.empty() ? failure : failure + " " + why);
    // Called before this function returns, so the script's handler must be ready for an answer
    // that comes at once.
    if (finished) finished(0, {});
    return true;
  }
  job.destinationFolder = *destination;
  auto outcome = std::make_shared<ODQuickConvertOutcome>();
  auto shared = std::make_shared<const ODQuickConvertJob>(std::move(job));
  const auto convert = s.convert;
  // Prefers the runner that does not hold up the caller's event loop. The other one is known to be
  // set, from the check at the top.
  const auto& start = s.startInBackground ? s.startInBackground : s.runInBackground;
  start([convert, shared, outcome](ProgressCallback callback,
                                               void* context) { *outcome = convert(*shared, callback, context); },
                    [shared, outcome, newSubfolder, finished](bool stopped) {
                      // Cleanup comes first, so when the script gets its answer an unused new
                      // subfolder has already been dealt with and the watchers have been told.
                      finishQuickConvertJob(stopped, *outcome, *shared, newSubfolder);
                      if (!finished) return;
                      // The first case that applies decides: stopped, then failures, then skipped.
                      // With 2 failures and 3 skipped outputs the script gets -36, and a stopped
                      // run gives -128 whatever its counts are.
                      if (stopped) finished(-128, convertText("The conversion was stopped."));
                      else if (outcome->failures > 0) {
                        // The script hears why, not only how many.
                        std::string text = outcome->problemSummary;
                        for (const std::string& line : outcome->problems) text += "\n" + line;
                        finished(-36, text);
                      } else if (outcome->skipped > 0) {
                        std::string text = outcome->problemSummary;
                        for (const std::string& line : outcome->problems) text += "\n" + line;
                        finished(-48, text);
                      } else if (!outcome->problemSummary.empty()) {
                        // A summary without failures or skipped outputs still counts as an error,
                        // so that its text reaches the script.
                        finished(-36, outcome->problemSummary);
                      } else {
                        finished(0, {});
                      }
                    });
  return true;
}

// An unset canCatalog service refuses no kind, whereas the other services tested here must be
// present.
bool ODBrowserQuickConvert::canCatalog(int kind) const {
  const ODQuickConvertServices& s = quickConvertServices();
  return !converting_ && s.catalog && s.chooseTitledFolder && s.runInBackground && (!s.canCatalog || s.canCatalog(kind)) &&
         container_.currentAvailableFolderPath().has_value();
}

void ODBrowserQuickConvert::catalog(int kind) {
  if (!canCatalog(kind)) return;
  const ODQuickConvertServices& s = quickConvertServices();
  // May be read without a test because canCatalog() has just found the folder present.
  const std::string shown = *container_.currentAvailableFolderPath();
  // The entries as selected: a link and the file it reaches make one cell, and the
  // notice names the link as the same file.
  std::vector<std::string> paths;
  if (const std::shared_ptr<ODBrowserItemView> view = container_.currentView())
    for (const ODItem::Ptr& item : view->selectedItems())
      if (item && !item->isLogical() && !item->url().empty()) paths.push_back(item->url());
  // With nothing usable selected, the shown folder itself is the one path handed over.
  if (paths.empty()) paths.push_back(shown);
  // The options come before the folder panel. Cancelling either leaves before converting_ is set,
  // so there is nothing to undo.
  if (s.catalogOptions && !s.catalogOptions(kind)) return;
  const std::optional<std::string> chosen =
      s.chooseTitledFolder(convertText("Select a Folder : Destination Catalog"), shown);
  if (!chosen) return;
  const std::string destination = *chosen;
  converting_ = true;
  // The worker writes both of these and the end callback reads them; shared ownership keeps them
  // alive after this method has returned.
  auto made = std::make_shared<bool>(false);
  auto notice = std::make_shared<std::string>();
  std::weak_ptr<ODBrowserQuickConvert> weak = weak_from_this();
  s.runInBackground(
      [paths, destination, kind, made, notice](ProgressCallback callback, void* callbackContext) {
        LeftOutFiles same;
        const std::vector<std::string> distinct = distinctSelectionFiles(SelectionLinks::filesBeforeLinks(paths), &same);
        std::string left;
        *made = quickConvertServices().catalog(distinct, destination, kind, callback, callbackContext, &left);
        *notice = same.notice();
        // Puts the catalogue's own notice below the one about same files, with a line break only
        // when both have text.
        if (!left.empty()) *notice += (notice->empty() ? "" : "\n") + left;
      },
      [this, weak, destination, kind, made, notice](bool stopped) {
        // The raw pointer may dangle if the controller went away during the run, so the weak one
        // is asked before a member is touched.
        if (weak.expired()) return;
        converting_ = false;
        const ODQuickConvertServices& services = quickConvertServices();
        // Told even when the run was stopped or made nothing, since files may already have been
        // written by then.
        if (services.folderDidChange) services.folderDidChange(destination);
        // The files the catalogue left out, each with its reason, in one notice.
        if (!notice->empty()) alertUser(*notice);
        // The notice above has been shown by this point; what a stopped or empty run goes without
        // is the notification and the move to the destination.
        if (stopped || !*made) return;
        const std::string pattern = kind == 1 ? convertText("Picture Catalog created at \"%@\"")
                                              : convertText("HTML Catalog created at \"%@\"");
        if (services.notify) services.notify(convertText("Catalog"), "", filledPattern(pattern, destination));
        container_.setCurrentPath(destination);
      });
}

// Starts the editor on an empty list. The saved batch is added to the menu but not chosen, so the
// current batch stays as it was.
void ODBrowserQuickConvert::defineBatch() {
  const ODQuickConvertServices& s = quickConvertServices();
  if (!s.editBatches || !s.chooseBatchFile || !s.saveBatch) return;
  const std::optional<std::vector<ODOrderedDictionary>> list =
      s.editBatches(convertText("Define Batch"), convertText("Save As..."), {});
  if (!list) return;
  const std::string folder = batchesFolderPath();
  const std::optional<std::string> file = s.chooseBatchFile(folder);
  if (!file) return;
  std::error_code ec;
  // A folder cannot be written as a batch file, so such an answer ends the command without a
  // message.
  if (fs::is_directory(*file, ec)) return;
  if (!s.saveBatch(*list, *file))
    alertUser(filledPattern(convertText("The batch \u201C%@\u201D could not be saved."), fs::path(*file).filename().string()));
  updateBatchesMenu();
}

void ODBrowserQuickConvert::editSelectedBatch() {
  const ODQuickConvertServices& s = quickConvertServices();
  const std::optional<std::string> path = currentBatchPath();
  // Asks for more than validateItem() does: without a way to load and save, the editor is not
  // opened, although the menu item may be enabled.
  if (!path || !s.editBatches || !s.loadBatch || !s.saveBatch) return;
  const std::string name = fs::path(*path).filename().string();
  const std::optional<std::vector<ODOrderedDictionary>> loaded = s.loadBatch(*path);
  if (!loaded) {
    alertUser(filledPattern(convertText("The batch file %@ could not be read."), name));
    return;
  }
  const std::optional<std::vector<ODOrderedDictionary>> list = s.editBatches(convertText("Edit Batch"), convertText("Save"), *loaded);
  // Saved under the same path, so the menu's names and ticks still fit and no rebuild is needed. A
  // cancelled editor writes nothing.
  if (list && !s.saveBatch(*list, *path))
    alertUser(filledPattern(convertText("The batch \u201C%@\u201D could not be saved."), name));
}

void ODBrowserQuickConvert::deleteSelectedBatch() {
  const std::optional<std::string> path = currentBatchPath();
  if (!path) return;
  const std::string name = fs::path(*path).filename().string();
  HostAlert ask;
  ask.message = filledPattern(convertText("\"%@\" batch will be deleted"), name);
  ask.buttons = {convertText("Cancel"), convertText("OK")};
  // Only the answer 1 goes on, the place of OK in the list when counted from 0. With no alert
  // function nobody can agree, so nothing is deleted.
  if (!hostServices().alert || hostServices().alert(ask) != 1) return;
  std::error_code ec;
  // remove answers false without an error when the file was not there, which is why an empty error
  // code is told as a file already gone.
  if (!fs::remove(*path, ec))
    alertUser(filledPattern(convertText("The batch \u201C%@\u201D could not be deleted."), name),
             ec ? ec.message() : convertText("The file is gone."));
  // The current path is not cleared here: the rebuild finds that it no longer names a file,
  // forgets it and ticks the no-batch item. If the deletion failed and the file remains, the batch
  // stays chosen.
  updateBatchesMenu();
}

}  // namespace od
