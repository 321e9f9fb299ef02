/*
 * Computes what the duplicate search's dialogs show and carries out what their buttons ask. The
 * free functions at the top turn settings, comparator steps and histogram bytes into figures for
 * the progress display. The results class owns a copy of the groups and a selection of one group
 * and one pair of neighbouring files, and setGroupIndexPairIndex() is the single place where that
 * selection is set. File work goes through the callables in services_, so the class decides what
 * to remove or alias while the services do it. A file leaves the list after its removal has
 * reported success.
 */
#include "Browser/Duplicates/ODFindDuplicateResults.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>

#include <unistd.h>

#include "Backend/BrowserCommands/EmailPreparation.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/ODStringExtension.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileOperations/ODFileOperationsPalette.h"
#include "Browser/FileSystemModel/ODFSFileOperation.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

namespace fs = std::filesystem;

// ---- Progress ----------------------------------------------------------------------------

double similarSearchTolerance(const ODFindDuplicateSettings& settings) {
  // More memory is tested first and wins over grey when both are set: a tolerance of 3 gives 72,
  // not 0.75.
  if (settings.duplicateUseMoreMemory) return settings.duplicateTolerance * 24;
  if (settings.compareGrayscale) return settings.duplicateTolerance * 0.25;
  return settings.duplicateTolerance;
}

// Reaching a step closes the row directly before it and starts its own, so the steps are expected
// in order 0, 1, 2. Nothing here ends row 2, which keeps spinning.
void applyDuplicateStep(ODDuplicateStepMarks& marks, std::int64_t step) {
  if (step < 0 || step > 2) return;
  if (step > 0) {
    marks.spinning[step - 1] = false;
    marks.done[step - 1] = true;
  }
  marks.spinning[step] = true;
}

// Heights are relative to the tallest of the first 512 bytes; further bytes are ignored. With a
// tallest bin of 100 the scale is 100 / 512, so a bin of 50 is drawn at 50 / (100 / 512) = 256.
std::vector<std::pair<double, double>> histogramOutline(const std::optional<std::vector<std::uint8_t>>& data) {
  std::vector<std::pair<double, double>> points;
  if (!data || data->size() < 512) return points;
  const std::uint8_t tallest = *std::max_element(data->begin(), data->begin() + 512);
  const double scale = tallest / 512.0;
  // One starting point, two for each of the 512 bins and one closing point: 1 + 2 * 512 + 1. Bin j
  // therefore has its base at index 1 + 2j and its top at 2 + 2j.
  points.reserve(1026);
  points.emplace_back(0, 0);
  for (int j = 0; j < 512; ++j) {
    points.emplace_back(j, 0);
    // An empty histogram stays on the base line instead of dividing by zero.
    points.emplace_back(j, scale > 0 ? (*data)[std::size_t(j)] / scale : 0.0);
  }
  points.emplace_back(511, 0);
  return points;
}

// The shorter side gets one cell per 16 units, at least two, and the longer side as many cells of
// about that size as fit, which keeps them nearly square. For 200 x 100, 100 * 0.0625 = 6.25 gives
// 6 rows, and 200 / (100 / 6) gives 12 columns.
ODCompareHistogramGrid compareHistogramGrid(double width, double height) {
  // Sides below 1 count as 1, so a box not yet laid out cannot cause a division by zero.
  const double w = std::max(width, 1.0), h = std::max(height, 1.0);
  long rows = 0, columns = 0;
  if (w > h) {
    rows = h * 0.0625 > 2 ? long(h * 0.0625) : 2;
    columns = long(w / (h / double(rows)));
  } else {
    columns = w * 0.0625 > 2 ? long(w * 0.0625) : 2;
    rows = long(h / (w / double(columns)));
  }
  ODCompareHistogramGrid grid;
  // Starts at 1 and stops before the count, so the box's own edges get no line: 12 columns give 11
  // positions.
  for (long l = 1; l < columns; ++l) grid.xs.push_back(double(l) * w / double(columns));
  for (long l = 1; l < rows; ++l) grid.ys.push_back(double(l) * h / double(rows));
  return grid;
}

// ---- Services ----------------------------------------------------------------------------

namespace {

// Returns noErr or a Carbon-style code on both routes, errno being translated, so
// deleteFileFromGroup() can hand any failure to the same alert.
int removeOneFile(const std::string& path, bool toTrash) {
  FSRef ref;
  if (toTrash) {
    const OSErr found = FSRefFromPOSIXPath(path, &ref);
    if (found != noErr) return found;
    return moveFSRefToTrash(&ref);
  }
  // The link or file itself, never what a link points to.
  if (::unlink(path.c_str()) != 0) return osErrFromErrno(errno);
  return noErr;
}

// The operation is listed in the palette before it starts, so it is already there when its work
// begins. A null operation is ignored.
void startInPalette(const ODFileOperation::Ptr& operation) {
  if (!operation) return;
  ODFileOperationsPalette::sharedInstance().addFileOperation(operation);
  operation->start();
}

// Without shared defaults this is false, which makes the callers delete instead of using the
// trash.
bool moveToTrashPreference() {
  const ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults();
  return defaults && defaults->integerForKey("moveToTrashInsteadOfDelete") != 0;
}

// Fills the placeholders by hand, from left to right. The digits put in hold no "%d", so the
// second search finds the second placeholder: 2 and 3 give "2 of 3". A translation with fewer
// placeholders just ends the loop early.
std::string formatPair(std::int64_t index, std::int64_t count) {
  std::string text = getLocalizedString("%d of %d");
  for (const std::int64_t value : {index, count}) {
    const std::size_t at = text.find("%d");
    if (at == std::string::npos) break;
    text.replace(at, 2, std::to_string(value));
  }
  return text;
}

// Built on first use and then shared, so the formatter is not set up again for each date shown.
const DateFormatter& resultsDateFormatter() {
  static const DateFormatter formatter = [] {
    DateFormatter f;
    f.setDateStyle(DateFormatter::Style::mediumStyle);
    f.setTimeStyle(DateFormatter::Style::shortStyle);
    return f;
  }();
  return formatter;
}

/// Seconds from 1970 to the file dates' reference, 1 January 2001.
constexpr double kReferenceDateOffset = 978307200.0;

// File dates count from 2001 while the formatter's helper counts from 1970, hence the added
// offset: 0 becomes 978307200. A missing date gives an empty text.
std::string dateText(const std::optional<double>& sinceReference) {
  if (!sinceReference) return std::string();
  return resultsDateFormatter().stringFromDate(dateFromSecondsSince1970(*sinceReference + kReferenceDateOffset));
}

}  // namespace

ODDuplicateResultsServices ODDuplicateResultsServices::standard() {
  ODDuplicateResultsServices s;
  s.removeFile = removeOneFile;
  s.showError = [](int code) { ODFileOperationErrorHelper::showErrorWithCode(code); };
  s.makeAliases = [](const std::vector<std::string>& files, const std::string& folder) {
    auto operation = ODMakeAliasFileOperation::operationMakeAliasesForFiles(files, folder);
    operation->setShouldRename(true);
    startInPalette(operation);
  };
  s.removeFiles = [](const std::vector<std::string>& files, bool toTrash) {
    // The cast gives both branches of the conditional the same pointer type.
    startInPalette(toTrash ? ODFileOperation::operationTrashFiles(files)
                           : ODFileOperation::Ptr(ODFileDeleteOperation::operationDeleteFiles(files)));
  };
  s.desktopFolder = desktopFolderPath;
  s.moveToTrash = moveToTrashPreference;
  return s;
}

// ---- Results -----------------------------------------------------------------------------

ODFindDuplicateResults::ODFindDuplicateResults(const std::vector<ODFileGroup>& groups,
                                               ODDuplicateResultsServices services)
    : services_(std::move(services)) {
  for (const ODFileGroup& group : groups) groups_.push_back({group, false});
  // Selects the first pair, or -1 and -1 without groups. No change handler can be set yet, so
  // nobody is told.
  setGroupIndexPairIndex(0, 0);
}

std::optional<std::string> ODFindDuplicateResults::objectValue(const std::string& column, std::size_t row) const {
  if (row >= groups_.size()) return std::nullopt;
  const ODFileGroup& group = groups_[row].group;
  if (column == "name") {
    if (group.empty()) return std::nullopt;
    return fs::path(group.front()->path()).filename().string();
  }
  // The guard for an empty group matters because size() is unsigned and 0 - 1 would wrap to a huge
  // count.
  if (column == "count") return std::to_string(group.empty() ? 0 : group.size() - 1);
  return std::nullopt;
}

// Out-of-range requests are clamped rather than refused, which lets forward(), backward() and the
// deletions pass indices one step too far. The group has to be settled first, since the pair's
// limit depends on its size.
void ODFindDuplicateResults::setGroupIndexPairIndex(std::int64_t group, std::int64_t pair) {
  const std::int64_t groupCount = std::int64_t(groups_.size());
  groupIndex_ = groupCount == 0 ? -1 : std::clamp<std::int64_t>(group, 0, groupCount - 1);
  const ODFileGroup* selected = groupAtIndex(groupIndex_);
  // Pair i is made of files i and i + 1, so four files give pairs 0 to 2. With fewer than two
  // files the limit is negative and the pair becomes -1.
  const std::int64_t lastPair = selected ? std::int64_t(selected->size()) - 2 : -1;
  pairIndex_ = lastPair < 0 ? -1 : std::clamp<std::int64_t>(pair, 0, lastPair);
  // Both wrappers are looked up with the indices just set. A left wrapper exists only if the group
  // does, so selected is not null in this branch.
  if (leftWrapper() && rightWrapper())
    pairIndexString_ = formatPair(pairIndex_ + 1, std::int64_t(selected->size()) - 1);
  else
    pairIndexString_.clear();
  // Runs on each call, even when the selection stayed put; a handler that always selects again
  // would recurse.
  if (changed_) changed_();
}

bool ODFindDuplicateResults::forwardActionAvailable() const {
  const ODFileGroup* group = groupAtIndex(groupIndex_);
  // The size is made signed before subtracting, otherwise a group of one file would wrap around
  // and seem to have more pairs.
  return group && pairIndex_ >= 0 && pairIndex_ < std::int64_t(group->size()) - 2;
}

bool ODFindDuplicateResults::isSelectedGroupAliased() const {
  return groupIndex_ >= 0 && std::size_t(groupIndex_) < groups_.size() && groups_[std::size_t(groupIndex_)].aliased;
}

// The pointer leads into groups_, so don't keep it across a deletion, which can shift or remove
// entries.
const ODFileGroup* ODFindDuplicateResults::groupAtIndex(std::int64_t index) const {
  if (index < 0 || std::size_t(index) >= groups_.size()) return nullptr;
  return &groups_[std::size_t(index)].group;
}

// Gives null for an index outside the group, including the -1 of an empty selection, so callers
// can test the result instead of checking ranges first.
ODFileCompareWrapper::Ptr ODFindDuplicateResults::wrapperAtGroup(std::int64_t group, std::int64_t index) const {
  const ODFileGroup* files = groupAtIndex(group);
  if (!files || index < 0 || std::size_t(index) >= files->size()) return nullptr;
  return (*files)[std::size_t(index)];
}

// The set filters out repeated paths while the vector keeps the group's order.
std::vector<std::string> ODFindDuplicateResults::currentFiles() const {
  std::vector<std::string> paths;
  std::set<std::string> seen;
  if (const ODFileGroup* group = groupAtIndex(groupIndex_))
    for (const ODFileCompareWrapper::Ptr& file : *group)
      if (seen.insert(file->path()).second) paths.push_back(file->path());
  return paths;
}

ODDuplicateSideTexts ODFindDuplicateResults::sideTexts(const ODFileCompareWrapper* wrapper) {
  ODDuplicateSideTexts texts;
  if (!wrapper) return texts;
  const fs::path path(wrapper->path());
  texts.fileName = path.filename().string();
  texts.directory = path.parent_path().string();
  texts.pixels = wrapper->dimensions().value_or(std::string());
  texts.fileSize = stringFromFileSize(wrapper->fileSize(), 2);
  texts.creationDate = dateText(wrapper->creationDate());
  texts.modificationDate = dateText(wrapper->modificationDate());
  return texts;
}

bool ODFindDuplicateResults::deleteFileFromGroup(std::int64_t group, std::int64_t index) {
  const ODFileCompareWrapper::Ptr wrapper = wrapperAtGroup(group, index);
  if (!wrapper) return false;
  const bool toTrash = services_.moveToTrash && services_.moveToTrash();
  // A missing removeFile service counts as a failure, so the file stays in the list.
  const int error = services_.removeFile ? services_.removeFile(wrapper->path(), toTrash) : paramErr;
  if (error != noErr) {
    // Every failure, the trash's too, is shown; the file and the list stay as they were.
    if (services_.showError) services_.showError(error);
    return false;
  }
  // Both indices are known to be valid here, because wrapperAtGroup() returned a file for them.
  ODFileGroup& files = groups_[std::size_t(group)].group;
  files.erase(files.begin() + index);
  // While two or more files remain, the selection steps back one pair: deleting the right file of
  // pair 1 in a group of four shows "1 of 2". From pair 0 the -1 is clamped to 0. If the whole
  // group goes, the same index names the group that followed, or is clamped to the new last one.
  std::int64_t pair = 0;
  if (files.size() > 1)
    pair = pairIndex_ - 1;
  else
    groups_.erase(groups_.begin() + group);
  setGroupIndexPairIndex(group, pair);
  return true;
}

// Only picks a name; createAliasesOnDesktop() makes the folder. Without a desktop the result is
// empty and not kept, so a later call asks again.
std::string ODFindDuplicateResults::duplicatesPath() {
  if (duplicatesPath_) return *duplicatesPath_;
  const std::string desktop = services_.desktopFolder ? services_.desktopFolder() : std::string();
  if (desktop.empty()) return std::string();
  const std::string base = (fs::path(desktop) / getLocalizedString("Duplicate files")).string();
  std::string path = base;
  std::error_code ec;
  // symlink_status() looks at a link itself, so a link whose target is gone still counts as a
  // taken name.
  for (long n = 1; fs::exists(fs::symlink_status(path, ec)) && n < 100000; ++n) path = base + " " + std::to_string(n);
  duplicatesPath_ = path;
  return path;
}

bool ODFindDuplicateResults::createAliasesOnDesktop() {
  if (groupIndex_ < 0) return false;
  const std::vector<std::string> files = currentFiles();
  if (files.empty()) return false;
  const std::string folder = duplicatesPath();
  std::error_code ec;
  // create_directories() returns false for a folder that already exists, as on a second call with
  // the kept path, so is_directory() has to accept that case.
  const bool made = !folder.empty() && (fs::create_directories(folder, ec) || fs::is_directory(folder, ec));
  if (!made) {
    // The group is marked only when its aliases are on their way.
    if (services_.showError) services_.showError(ec ? int(osErrFromErrno(ec.value())) : int(dirNFErr));
    return false;
  }
  if (services_.makeAliases) services_.makeAliases(files, folder);
  groups_[std::size_t(groupIndex_)].aliased = true;
  // The mark changes without a new selection, so the handler is called directly.
  if (changed_) changed_();
  return true;
}

std::vector<ODFileCompareWrapper::Ptr> ODFindDuplicateResults::filesToDeleteInMode(std::int32_t deleteMode) const {
  std::vector<ODFileCompareWrapper::Ptr> doomed;
  if (deleteMode < 0 || deleteMode > 3) return doomed;
  // Strict comparisons keep the first of equals. In modes 2 and 3 both dates must be present, so
  // an undated file neither replaces the kept one nor is replaced.
  const auto better = [deleteMode](const ODFileCompareWrapper& next, const ODFileCompareWrapper& kept) {
    switch (deleteMode) {
      case 0: return next.fileSize() > kept.fileSize();
      case 1: return next.fileSize() < kept.fileSize();
      case 2: return next.creationDate() && kept.creationDate() && *next.creationDate() > *kept.creationDate();
      default: return next.creationDate() && kept.creationDate() && *next.creationDate() < *kept.creationDate();
    }
  };
  // With creation dates 200, 300, 100, 300 in mode 2, kept moves from 0 to 1 and stays there, as
  // 300 is not later than 300; files 0, 2 and 3 are returned. A group of one file adds nothing.
  for (const Entry& entry : groups_) {
    if (entry.group.empty()) continue;
    std::size_t kept = 0;
    for (std::size_t i = 1; i < entry.group.size(); ++i)
      if (better(*entry.group[i], *entry.group[kept])) kept = i;
    for (std::size_t i = 0; i < entry.group.size(); ++i)
      if (i != kept) doomed.push_back(entry.group[i]);
  }
  return doomed;
}

// Asks for the trash preference once for the whole batch. The groups and the selection are left as
// they are, so the list still names the files handed over.
bool ODFindDuplicateResults::deleteFilesInMode(std::int32_t deleteMode) {
  std::vector<std::string> paths;
  for (const ODFileCompareWrapper::Ptr& file : filesToDeleteInMode(deleteMode)) paths.push_back(file->path());
  if (paths.empty()) return false;
  if (services_.removeFiles) services_.removeFiles(paths, services_.moveToTrash && services_.moveToTrash());
  return true;
}

}  // namespace od
