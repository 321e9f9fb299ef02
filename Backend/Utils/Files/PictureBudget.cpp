/*
 * Limits the memory a picture may take while it is read, and keeps what a load found wrong with
 * its file. The budgets derive from one process-wide ceiling and the length of the data. The
 * findings are thread-local marks: a reader reports, and the code that started the load asks
 * afterwards on the same thread. The first report of damage or of a shortened film stands until it
 * is cleared, so the marks must be cleared before a load whose result is to be judged by itself.
 */
#include "Backend/Utils/Files/PictureBudget.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {
namespace {

/// One load runs on one thread from the open road's start to its callers' check.
thread_local bool tIncomplete = false;
/// The damage a reader named (empty: the data ended early).
thread_local std::string tDamage;
// The decoder's own warning only says the data may be damaged (libjpeg's corrupt data).
thread_local bool tDamagePossible = false;
thread_local std::string tIncompleteName;  // the file the mark is about
thread_local std::string tNotices;  // the load's reader notices, one a line
/// The frames of the film the load shortened: kept and in the file (0, 0: none).
thread_local SInt64 tFilmKept = 0, tFilmTotal = 0;

// A lone number that guards no other data, so relaxed loads and stores are enough.
std::atomic<SInt64> gCeiling{kODGWorldMaxByteCount};

}  // namespace

SInt64 readerMemoryCeiling() { return gCeiling.load(std::memory_order_relaxed); }

// Values outside the range are pulled in, not refused: 0 becomes 1 MiB, and nothing exceeds the
// largest world.
void setReaderMemoryCeiling(SInt64 bytes) {
  gCeiling.store(std::clamp<SInt64>(bytes, SInt64(1) << 20, kODGWorldMaxByteCount), std::memory_order_relaxed);
}

// Takes half of the smaller limit, so that room is left for the rest of the process. With a 4 GiB
// address space and 1 GiB of memory that is 512 MiB, if the largest world allows as much. A
// negative address space means no limit, and a memory of 0 or less means unknown; neither then
// lowers the result.
SInt64 machineReaderMemoryCeiling(SInt64 addressSpaceLimit, SInt64 physicalMemory) {
  SInt64 ceiling = kODGWorldMaxByteCount;
  if (addressSpaceLimit >= 0) ceiling = std::min(ceiling, addressSpaceLimit / 2);
  if (physicalMemory > 0) ceiling = std::min(ceiling, physicalMemory / 2);
  return std::max<SInt64>(ceiling, SInt64(1) << 20);
}

SInt64 machineReaderMemoryCeiling() {
  SInt64 addressSpace = -1;
  rlimit limit{};
  // The limit is capped at twice the largest world before it is converted to a signed number. The
  // overload called below halves it, so the cap changes no result.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    addressSpace = SInt64(std::min<rlim_t>(limit.rlim_cur, rlim_t(kODGWorldMaxByteCount) * 2));
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  SInt64 physical = 0;
  // sysconf gives -1 for a value it can't tell, and physical then stays 0, which means unknown.
  // The division tests the product before it is formed, so it can't overflow.
  if (pages > 0 && pageSize > 0)
    physical = SInt64(pages) > kODGWorldMaxByteCount / pageSize ? kODGWorldMaxByteCount * 2 : SInt64(pages) * pageSize;
  return machineReaderMemoryCeiling(addressSpace, physical);
}

SInt64 decodeBudgetForData(SInt64 dataLength) {
  const SInt64 ceiling = readerMemoryCeiling();
  // Without a known length the fixed allowance applies, still under the ceiling.
  if (dataLength <= 0) return std::min(kReaderWorldBytesWithoutData, ceiling);
  // Tested by division because the multiplication below could overflow for very long data.
  if (dataLength > kODGWorldMaxByteCount / kReaderWorldBytesPerDataByte) return ceiling;
  // Short data gets at least the fixed allowance, longer data a multiple of its length, and the
  // ceiling caps both.
  return std::min(ceiling, std::max(kReaderWorldBytesWithoutData, dataLength * kReaderWorldBytesPerDataByte));
}

SInt64 helperAddressSpace(SInt64 pictureBudget, SInt64 inputLength) {
  // Both counts are bounded (a budget by the largest world, an input by a file's length)
  // far below the point where their sum could overflow.
  const SInt64 budget = std::clamp<SInt64>(pictureBudget, 0, kODGWorldMaxByteCount);
  const SInt64 input = std::clamp<SInt64>(inputLength, 0, kODGWorldMaxByteCount);
  // Budget and input each count twice on top of the base: a budget of 100 and an input of 10 add
  // 220 bytes. Negative counts were raised to 0 above.
  return kHelperAddressSpaceBase + 2 * budget + 2 * input;
}

// A layer takes at least 32 bits a pixel, so an 8-bit world is measured as 32 and a 64-bit one
// stays 64.
SInt64 layerBitsForWorld(SInt64 worldBits) { return worldBits <= 32 ? 32 : worldBits; }

// Gives the byte count, or -1 when the size is out of range or over the budget. The sides are
// checked before the row size is computed, and the row size before it is multiplied, so no step
// works on a number too large for it. A height of 0 skips the division and gives 0 bytes.
SInt64 pictureBytesWithinBudget(SInt64 width, SInt64 height, SInt64 bitsPerPixel, SInt64 budget) {
  if (width < 0 || height < 0 || width > kODGWorldMaxDimension || height > kODGWorldMaxDimension) return -1;
  const SInt64 rowBytes = computeODGWorldRowBytes(width, bitsPerPixel);
  if (rowBytes < 0 || (height > 0 && rowBytes > kODGWorldMaxByteCount / height)) return -1;
  const SInt64 bytes = rowBytes * height;
  return bytes > budget ? -1 : bytes;
}

bool layerFitsDataBudget(SInt64 width, SInt64 height, SInt64 worldBits, SInt64 dataLength) {
  // 0 is a valid byte count, so only a negative result means that the layer does not fit.
  return pictureBytesWithinBudget(width, height, layerBitsForWorld(worldBits), decodeBudgetForData(dataLength)) >= 0;
}

std::string pictureSizeMessage(const std::string& name, SInt64 width, SInt64 height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (name.empty()) return "A picture of " + size + " can't be opened: it is larger than its data or the memory allows.";
  return "The file " + name + " can't be opened: its picture of " + size +
         " is larger than its data or the memory allows.";
}

void reportPictureSizeRefused(ODBContextManager* context, const std::string& name, SInt64 width, SInt64 height,
                              int mode) {
  fileServices().reportMessage(context, pictureSizeMessage(name, width, height), mode);
}

void reportIncompleteImageData(std::string_view fileName) {
  // The first report stands; a later one neither changes the mark nor prints a line. tDamage is
  // left alone here, since an empty one is what marks data that ended early.
  if (tIncomplete) return;
  tIncomplete = true;
  tIncompleteName.assign(fileName);
  const std::string line = "[OD] The data of file \"" + std::string(fileName) +
                           "\" ends before the picture does.\n";
  std::fputs(line.c_str(), stderr);
}

// A mode below 0 sets the mark in silence. Mode 1, the window notice mode or a null context sends
// the message to stderr, and any other mode goes to the host's report.
void reportDamagedImageData(ODBContextManager* context, std::string_view fileName, std::string_view what,
                            int mode, bool possibly) {
  if (tIncomplete) return;
  tIncomplete = true;
  tIncompleteName.assign(fileName);
  // An empty description is replaced, because an empty tDamage would make the queries below report
  // an early end instead of damage.
  tDamage.assign(what.empty() ? std::string_view("its data does not decode") : what);
  tDamagePossible = possibly;
  if (mode < 0) return;
  const std::string message =
      "The file \"" + std::string(fileName) + (possibly ? "\" may be damaged: " : "\" is damaged: ") + tDamage + ".";
  // A window shows the part that decoded and says so in its notice bar (no alert of its
  // own); a batch refuses the file and says so itself.
  if (context && mode != 1 && mode != kReportInWindowNotice)
    fileServices().reportMessage(context, message + " Only the part that could be decoded is shown.", mode);
  else
    std::fputs(("[OD] " + message + "\n").c_str(), stderr);
}

void refuseDamagedFile(ODBContextManager* context, std::string_view fileName, std::string_view what, int reportMode) {
  // The mode -1 only sets the mark, so the file gets the one message built here. That message goes
  // out even when an earlier mark made this call do nothing.
  reportDamagedImageData(context, fileName, what, -1);
  const std::string message = "The file \"" + std::string(fileName) + "\" is damaged: " + std::string(what) + ".";
  // The host's report function may be unset, and the message then goes to stderr.
  if (context && fileServices().reportMessage)
    fileServices().reportMessage(context, message, reportMode);
  else
    std::fputs(("[OD] " + message + "\n").c_str(), stderr);
}

namespace {
// A count, not a flag, so the end of an inner scope leaves the outer one active.
thread_local int tOpeningScopes = 0;
}  // namespace

OpeningFileScope::OpeningFileScope() { ++tOpeningScopes; }
OpeningFileScope::~OpeningFileScope() { --tOpeningScopes; }
bool OpeningFileScope::active() { return tOpeningScopes > 0; }

// The shortened-film mark is not touched; clearShortenedFilm resets that one.
void clearIncompleteImageData() {
  tNotices.clear();
  tIncomplete = false;
  tDamage.clear();
  tDamagePossible = false;
  tIncompleteName.clear();
}

// Sets the thread's marks aside so that a load within another load starts clean. The members copy
// the marks before the body clears them.
SeparateLoadMark::SeparateLoadMark()
    : incomplete_(tIncomplete), damagePossible_(tDamagePossible), damage_(tDamage), name_(tIncompleteName),
      notices_(tNotices) {
  clearIncompleteImageData();
}

// Puts the outer load's marks back over those of the inner load, which must therefore be read
// before this object goes. It has to end on the thread that made it, as the marks belong to that
// thread.
SeparateLoadMark::~SeparateLoadMark() {
  tIncomplete = incomplete_;
  tDamagePossible = damagePossible_;
  tDamage = std::move(damage_);
  tIncompleteName = std::move(name_);
  tNotices = std::move(notices_);
}

namespace {
thread_local bool tJudgingWholeness = false;
}  // namespace

WholenessReadMark::WholenessReadMark() : previous_(tJudgingWholeness) { tJudgingWholeness = true; }

// Restores the earlier value instead of false, so nested marks end correctly.
WholenessReadMark::~WholenessReadMark() { tJudgingWholeness = previous_; }

bool loadsOnlyJudgeWholeness() { return tJudgingWholeness; }

std::string incompleteImageDataNotice() {
  if (!tIncomplete) return {};
  if (tDamage.empty())
    return "The data of file \"" + tIncompleteName + "\" ends before the picture does. Only the part that arrived is shown.";
  return "The file \"" + tIncompleteName + (tDamagePossible ? "\" may be damaged: " : "\" is damaged: ") + tDamage +
         ". Only the part that could be decoded is shown.";
}

bool incompleteImageDataReported() { return tIncomplete; }

void reportReaderNotice(std::string_view line) {
  // The view need not end in a null character, so its length is passed along.
  std::fprintf(stdout, "%.*s\n", int(line.size()), line.data());
  std::fflush(stdout);
  // A load's notices are few; a reader that repeats itself is kept once a line.
  if (tNotices.size() < 4096 && tNotices.find(line) == std::string::npos) {
    if (!tNotices.empty()) tNotices += '\n';
    tNotices += line;
  }
}

std::string readerNotices() { return tNotices; }

// Both are needed: an early end sets the mark but leaves the damage text empty.
bool damagedImageDataReported() { return tIncomplete && !tDamage.empty(); }

// Reads the marks of the load just made, so it must run on that thread before they are cleared.
// Incomplete or damaged data is named before a shortened film, and an opened file without either
// gives an empty string. When opened is false the marks are not consulted.
std::string skippedFileSentence(const std::string& name, bool opened) {
  const bool partial = opened && incompleteImageDataReported();
  const bool shortened = opened && !partial && shortenedFilmReported();
  if (opened && !partial && !shortened) return {};
  const char* why = partial     ? (damagedImageDataReported() ? " is damaged and was skipped."
                                                               : " is incomplete and was skipped.")
                    : shortened ? " holds a longer film than can be opened and was skipped."
                                : " could not be opened.";
  return "The file " + name + why;
}

// Gives only a clause, without the file's name or a full stop, to be set into a longer message.
std::string incompleteImageDataReason() {
  if (!tIncomplete) return {};
  if (tDamage.empty()) return "the data ends before the image does";
  return (tDamagePossible ? "its data may be damaged: " : "its data is damaged: ") + tDamage;
}

std::string shortenedFilmMessage(const std::string& name, SInt64 kept, SInt64 total) {
  const std::string counts = std::to_string(kept) + " of " + std::to_string(total) + " frames";
  const std::string film = name.empty() ? "The film" : "The film of file \"" + name + "\"";
  return film + " was shortened to " + counts + ": the frames beyond do not fit into one film.";
}

void reportShortenedFilm(ODBContextManager* context, const std::string& name, SInt64 kept, SInt64 total, int mode) {
  // A positive total is itself the mark, so only the first shortened film is kept and reported
  // until clearShortenedFilm.
  if (tFilmTotal > 0) return;
  tFilmKept = kept;
  tFilmTotal = total;
  const std::string message = shortenedFilmMessage(name, kept, total);
  // A batch (a conversion) refuses the file and says so itself: its log gets one report.
  if (mode == 1)
    std::fputs(("[OD] " + message + "\n").c_str(), stderr);
  else
    fileServices().reportMessage(context, message, mode);
}

void clearShortenedFilm() { tFilmKept = tFilmTotal = 0; }

// Either pointer may be null. The counts are written even when no film was shortened, and are then
// 0.
bool shortenedFilmReported(SInt64* kept, SInt64* total) {
  if (kept) *kept = tFilmKept;
  if (total) *total = tFilmTotal;
  return tFilmTotal > 0;
}

}  // namespace od
