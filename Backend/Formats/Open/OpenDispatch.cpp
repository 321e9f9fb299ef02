/*
 * Keeps, for each load index, up to two registered reader entries and calls them with a request
 * cut down to what the index's row allows. The rows are built at compile time from the .def table,
 * and the entries sit in a parallel process-wide array at the same position. Registration fills
 * that array by index or by reader name, and a dispatch looks up the row, loads its entries, edits
 * a copy of the request and tries the first entry, then the second. Registration should be
 * finished before dispatches begin, since the two entries of a row are stored separately.
 */
#include "Backend/Formats/Open/OpenDispatch.h"

#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace od {
namespace {

namespace inputs {
// Short names for the input bits, so that a table row can combine them; they become visible only
// inside the lambda that evaluates the row's input column.
constexpr unsigned None = kOpenInputNone;
constexpr unsigned DataByReference = kOpenInputDataByReference;
constexpr unsigned Name = kOpenInputName;
constexpr unsigned FileType = kOpenInputFileType;
constexpr unsigned File = kOpenInputFile;
constexpr unsigned CallerFile = kOpenInputCallerFile;
constexpr unsigned Preview = kOpenInputPreview;
constexpr unsigned PreviewSize = kOpenInputPreviewSize;
constexpr unsigned SubImage = kOpenInputSubImage;
constexpr unsigned UseForAll = kOpenInputUseForAll;
constexpr unsigned LoadOptions = kOpenInputLoadOptions;
constexpr unsigned StopFlag = kOpenInputStopFlag;
constexpr unsigned NoContext = kOpenInputNoContext;
constexpr unsigned NoDataBlock = kOpenInputNoDataBlock;
constexpr unsigned NoLength = kOpenInputNoLength;
constexpr unsigned NoReportMode = kOpenInputNoReportMode;
constexpr unsigned NoProgress = kOpenInputNoProgress;
}  // namespace inputs

// The reader columns are turned into strings, so the table can name readers that are not linked
// in; an entry has to be registered under exactly that spelling.
constexpr OpenDispatchRow kRows[] = {
#define OD_OPEN(index, reader, second, in, codes, format) {index, #reader, #second, [] { using namespace inputs; return unsigned(in); }(), codes, format},
#include "Backend/Formats/Open/OpenDispatch.def"
#undef OD_OPEN
};
constexpr std::size_t kRowCount = std::size(kRows);
static_assert(kRowCount == kLastLoadIndex - kFirstReaderLoadIndex + 1, "one row for each index from 3 to 228");
// Lookup computes a position from the index and never searches, so a row out of place would hand a
// file to another format's reader. Index 73, for example, must stand at position 70.
constexpr bool rowsInOrder() {
  for (std::size_t i = 0; i < kRowCount; ++i)
    if (kRows[i].index != SInt32(i) + kFirstReaderLoadIndex) return false;
  return true;
}
static_assert(rowsInOrder(), "rows are listed by index");

// Null means that nothing is registered. Both start null, so a row reads nothing until a
// registration reaches it.
struct Slot {
  std::atomic<ProbeReader> first{nullptr};
  std::atomic<ProbeReader> second{nullptr};
};
std::array<Slot, kRowCount> gSlots;

bool hasReader(const char* name) { return std::string_view(name) != "none"; }

// The index must already be known to lie within the table: one below the first would wrap to a
// huge unsigned position.
std::size_t slotOf(SInt32 index) { return std::size_t(index - kFirstReaderLoadIndex); }

/// A row's slot a reader name fills: its first reader's or its second's.
struct NamedSlot {
  std::size_t slot;
  bool second;
};

/// The slots of each reader name, in row order (a row's first reader before its second):
/// the core registers some two hundred readers by name at every start, each of which
/// would otherwise compare its name with every row.
const std::unordered_map<std::string_view, std::vector<NamedSlot>>& slotsByReaderName() {
  // Built once, on first use, and only read afterwards. The keys are views of the table's string
  // literals, which live as long as the program, so no name is copied.
  static const auto byName = [] {
    std::unordered_map<std::string_view, std::vector<NamedSlot>> named;
    for (std::size_t i = 0; i < kRowCount; ++i) {
      if (hasReader(kRows[i].reader)) named[kRows[i].reader].push_back({i, false});
      if (hasReader(kRows[i].secondReader)) named[kRows[i].secondReader].push_back({i, true});
    }
    return named;
  }();
  return byName;
}

std::atomic<ProbeReader>& slotEntry(const NamedSlot& s) {
  return s.second ? gSlots[s.slot].second : gSlots[s.slot].first;
}

}  // namespace

std::span<const OpenDispatchRow> openDispatchRows() { return kRows; }

const OpenDispatchRow* openDispatchRow(SInt32 loadIndex) {
  if (loadIndex < kFirstReaderLoadIndex || loadIndex > kLastLoadIndex) return nullptr;
  return &kRows[slotOf(loadIndex)];
}

// Reaches the first entry only; a row's second entry can be set by name alone.
void registerOpenReader(SInt32 loadIndex, ProbeReader reader) {
  const OpenDispatchRow* row = openDispatchRow(loadIndex);
  if (row && hasReader(row->reader)) gSlots[slotOf(loadIndex)].first.store(reader);
}

// A null entry removes the registration from each place the name stands. A name the table lacks
// changes nothing and answers 0.
int registerOpenReaderByName(std::string_view reader, ProbeReader entry) {
  const auto& byName = slotsByReaderName();
  const auto named = byName.find(reader);
  if (named == byName.end()) return 0;
  for (const NamedSlot& s : named->second) slotEntry(s).store(entry);
  return int(named->second.size());
}

ProbeReader openReaderNamed(std::string_view reader) {
  const auto& byName = slotsByReaderName();
  const auto named = byName.find(reader);
  if (named == byName.end()) return nullptr;
  // Rows sharing a name can hold different entries after a registration by index, so the first one
  // set in row order is the answer.
  for (const NamedSlot& s : named->second)
    if (ProbeReader r = slotEntry(s).load()) return r;
  return nullptr;
}

void clearOpenReaders() {
  for (Slot& s : gSlots) {
    s.first.store(nullptr);
    s.second.store(nullptr);
  }
}

bool readWithDispatchTable(SInt32 loadIndex, DetectionRequest& request) {
  const OpenDispatchRow* row = openDispatchRow(loadIndex);
  if (!row) return false;
  const Slot& slot = gSlots[slotOf(loadIndex)];
  // Each entry is loaded once, so a registration made while this call runs does not change which
  // readers it uses.
  ProbeReader first = slot.first.load(), second = slot.second.load();
  if (!first && !second) return false;

  // What the row's reader takes; the rest is withheld.
  const unsigned in = row->inputs;
  // Withholding works on a copy, so the caller's request keeps its fields and can be used again.
  // The data and length pointers still lead to the caller's variables unless the row withholds
  // them.
  DetectionRequest r = request;
  // Withheld data and length point to these locals and not to null, so a reader may follow the
  // pointers, but only until this call returns.
  UInt8* noData = nullptr;
  SInt64 noLength = 0;
  UInt8 privateStop = 0;
  if (in & kOpenInputNoContext) r.context = nullptr;
  if (in & kOpenInputNoDataBlock) r.data = &noData;
  if (in & kOpenInputNoLength) r.length = &noLength;
  if (in & kOpenInputNoProgress) r.progress = nullptr;
  if (!(in & kOpenInputName)) r.name.clear();
  if (!(in & kOpenInputFileType)) r.fileType = 0;
  if (!(in & kOpenInputFile)) r.file = nullptr;
  if (!(in & kOpenInputCallerFile)) r.callerFile = nullptr;
  if (!(in & kOpenInputPreview)) r.preview = false;
  if (!(in & kOpenInputPreviewSize)) r.previewWidth = r.previewHeight = 0;
  if (!(in & kOpenInputSubImage)) r.subImageState = nullptr;
  if (!(in & kOpenInputUseForAll)) r.openRecord = nullptr;
  if (!(in & kOpenInputLoadOptions)) r.loadOptions = nullptr;
  if (!(in & kOpenInputStopFlag)) r.stopFlag = &privateStop;
  // Set for every row, whatever the caller's request says.
  r.rawFallbackAllowed = false;
  r.rawQuestionAsked = nullptr;

  // With no first entry this is false, and the second reader runs alone.
  bool read = first && first(r);
  // A stop raised during the first reader counts as the end of the attempt, not as a refusal. The
  // second reader gets the same copy, including anything the first changed in it.
  if (!read && second && !privateStop && !(r.stopFlag && *r.stopFlag)) read = second(r);
  return read;
}

}  // namespace od
