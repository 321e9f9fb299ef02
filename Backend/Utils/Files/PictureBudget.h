// What a reader may spend on the pixels of a file, the message with which it refuses a
// picture beyond that, and how it says that the file's data ended before its picture did.
//
// A few bytes of header must not buy gigabytes: the bytes of the layer a picture becomes
// are held to a budget that grows with the data that arrived, and a picture is refused by
// its size before anything of that size is allocated. A picture whose data ran out still
// opens with the part that arrived; the reader reports it once, on standard error, and
// the load is marked so that the open road's callers (a batch) can tell a partial picture
// from a whole one. A film with more frames than one film can keep is handled alike.
#pragma once

#include <string>
#include <string_view>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// A picture of up to this many bytes is made whatever the data's length.
inline constexpr SInt64 kReaderWorldBytesWithoutData = SInt64(64) << 20;
/// A larger one only when the data could plausibly fill it: this many bytes for every
/// byte of data (LZW makes 4,096 bytes of 9 bits; no JPEG comes near it).
inline constexpr SInt64 kReaderWorldBytesPerDataByte = 4096;

/// Bytes of decoded pixels that dataLength bytes of coded data may buy: the bytes
/// without data, or the bytes per data byte, whichever is more, never above the
/// memory ceiling.
SInt64 decodeBudgetForData(SInt64 dataLength);

/// The address space of a helper process that decodes a picture for a reader (a child
/// program beside ours or of the system): its program and libraries, twice its input
/// (read into memory as it arrives) and twice the picture's budget (the decoder's own
/// copy and the one it hands back). A damaged header that asks the helper for more makes
/// its allocation fail, and the helper with it, instead of buying gigabytes.
inline constexpr SInt64 kHelperAddressSpaceBase = SInt64(256) << 20;
SInt64 helperAddressSpace(SInt64 pictureBudget, SInt64 inputLength);

/// The most one picture (or one film) of a reader may take, whatever its data: the
/// largest world unless lowered. A process that reads untrusted data by the thousand (a
/// fuzz target) lowers it so that the work per input stays small; values below 1 MiB
/// count as 1 MiB.
SInt64 readerMemoryCeiling();
void setReaderMemoryCeiling(SInt64 bytes);

/// The ceiling a machine gives the program: half of the address space the process may
/// take (its soft limit) and half of the physical memory, whichever is less, at most the
/// largest world. addressSpaceLimit below 0 means no limit; physicalMemory 0 or below
/// means unknown.
SInt64 machineReaderMemoryCeiling(SInt64 addressSpaceLimit, SInt64 physicalMemory);
/// The same for the running process: its RLIMIT_AS and the machine's physical pages.
SInt64 machineReaderMemoryCeiling();

/// Bits per pixel of the layer a world of worldBits becomes: 32 for every depth up to 32
/// (palette and bilevel pictures are shown in colour), the depth itself above.
SInt64 layerBitsForWorld(SInt64 worldBits);

/// Bytes of a width × height picture at bitsPerPixel with rows laid out as a world's,
/// counted in 64 bits; -1 when a side or the depth is negative, the rows do not fit a
/// world, or the bytes exceed budget.
SInt64 pictureBytesWithinBudget(SInt64 width, SInt64 height, SInt64 bitsPerPixel, SInt64 budget);

/// Whether the layer of a width × height picture decoded into a world of worldBits fits
/// the budget of dataLength bytes of data. The one test every reader applies before it
/// makes a picture's world.
bool layerFitsDataBudget(SInt64 width, SInt64 height, SInt64 worldBits, SInt64 dataLength);

/// The refusal: the file's name (or none) and the picture's size in pixels.
std::string pictureSizeMessage(const std::string& fileName, SInt64 width, SInt64 height);
/// That message through the report path of reportFileError (the report mode's).
void reportPictureSizeRefused(ODBContextManager* context, const std::string& fileName, SInt64 width, SInt64 height,
                              int reportMode);

/// The reader's data ended before its picture did: writes "[OD] The data of file
/// "name" ends before the picture does." to standard error (once per load) and marks
/// the load of the calling thread as damaged (the picture opens with the part that
/// arrived; a conversion or batch refuses it).
void reportIncompleteImageData(std::string_view fileName);
/// The reader found its data damaged: a code stream that does not decode, a stream whose
/// own markers contradict what it decoded. The picture opens with what was decoded, as a
/// cut one does. In a window (a context and a report mode other than the batch's 1) the
/// message "The file "name" is damaged: what. Only the part that could be decoded is
/// shown." is an alert of its own; in a batch or without a context "[OD] The file
/// "name" is damaged: what." goes to standard error (once per load). The load is marked as a cut one is, with what as
/// its reason. A reader that has said so in its own message passes reportMode -1: the
/// load is only marked. In a window's own open (kReportInWindowNotice) the message goes
/// to standard error and the window's notice bar says it. possibly: the decoder only
/// warned of corrupt data (the words become "may be damaged"); the load is marked alike.
void reportDamagedImageData(ODBContextManager* context, std::string_view fileName, std::string_view what,
                            int reportMode, bool possibly = false);
/// A reader refuses the file as damaged before it made any picture (a header whose
/// checksum fails, a size that is no number): the load is marked damaged with what, and
/// "The file "name" is damaged: what." is the reader's own message in reportMode, so that
/// no later reader or fallback speaks of the file again.
void refuseDamagedFile(ODBContextManager* context, std::string_view fileName, std::string_view what, int reportMode);
/// The report mode of a window's own open: a damage is not an alert there, the window
/// shows incompleteImageDataNotice in its notice bar instead.
inline constexpr int kReportInWindowNotice = 5;
/// The open road clears the mark (and the reader notices) when it starts a load.
void clearIncompleteImageData();
/// While one lives, the loads of the calling thread are judged alone (another page of a
/// file read beside the one open): the mark is cleared, and when it ends the mark is the
/// one it found again.
class SeparateLoadMark {
 public:
  SeparateLoadMark();
  ~SeparateLoadMark();
  SeparateLoadMark(const SeparateLoadMark&) = delete;
  SeparateLoadMark& operator=(const SeparateLoadMark&) = delete;

 private:
  bool incomplete_, damagePossible_;
  std::string damage_, name_, notices_;
};
/// While one lives, the loads of the calling thread only judge whether a file's pages read
/// whole, the documents put away unseen: a CMYK or Lab picture stays in its samples, with
/// no RGB bitmap made beside them.
class WholenessReadMark {
 public:
  WholenessReadMark();
  ~WholenessReadMark();
  WholenessReadMark(const WholenessReadMark&) = delete;
  WholenessReadMark& operator=(const WholenessReadMark&) = delete;

 private:
  bool previous_;
};
/// Whether a WholenessReadMark lives on the calling thread.
bool loadsOnlyJudgeWholeness();
/// While one lives, the calling thread opens a file: a reader's file error that says its
/// data end early or do not decode (reportFileError's -39 and -11) marks the load as
/// damaged as well, so that whoever judges the file calls it damaged, not unreadable.
class OpeningFileScope {
 public:
  OpeningFileScope();
  ~OpeningFileScope();
  OpeningFileScope(const OpeningFileScope&) = delete;
  OpeningFileScope& operator=(const OpeningFileScope&) = delete;
  static bool active();
};
/// A reader's notice that is no damage (metadata it ignored): the line goes to standard
/// output, and the load of the calling thread keeps it, so that a window's own open shows
/// it in its notice bar as it shows a damage.
void reportReaderNotice(std::string_view line);
/// The notices kept since the mark was last cleared, one a line; empty when none.
std::string readerNotices();
/// The mark as a window's notice: "The data of file "name" ends before the picture does.
/// Only the part that arrived is shown." or "The file "name" is damaged: what. Only the
/// part that could be decoded is shown."; empty when the load is not marked.
std::string incompleteImageDataNotice();
/// Whether a reader reported incomplete or damaged data since the mark was last cleared.
bool incompleteImageDataReported();
/// What the mark says in words, for a conversion's or a batch's refusal: "the data ends
/// before the image does", or "its data is damaged: " and the reader's reason; empty
/// when the load is not marked.
std::string incompleteImageDataReason();
/// Whether the mark is a damage a reader named (not data that ended early).
bool damagedImageDataReported();
/// After an open of the file named name for a conversion or an export: the sentence that
/// names it as skipped ("The file name is damaged and was skipped.", "… is incomplete
/// and was skipped.", "… holds a longer film than can be opened and was skipped.", "…
/// could not be opened."), read from the calling thread's marks; empty when the file
/// opened whole. Such a file is never written as if it had been read whole.
std::string skippedFileSentence(const std::string& name, bool opened);

/// A reader kept only the first kept of the total frames of a film, because the frames
/// beyond do not fit into one film (its frame table or its memory budget). The message
/// "The film of file "name" was shortened to N of M frames: the frames beyond do not fit
/// into one film." goes the report mode's way (an alert in a window), in a batch (mode 1,
/// whose conversion refuses the file with a report of its own) to standard error, and
/// the load of the calling thread is marked, so that a batch, which writes every frame
/// of a film, does not write the short film as if the file had been read whole (a
/// conversion that writes only the first frame has it whole).
void reportShortenedFilm(ODBContextManager* context, const std::string& fileName, SInt64 kept, SInt64 total,
                         int reportMode);
std::string shortenedFilmMessage(const std::string& fileName, SInt64 kept, SInt64 total);
/// The open road clears the mark when it starts a load.
void clearShortenedFilm();
/// Whether a reader shortened a film since the mark was last cleared; the counts of
/// the report, when asked for.
bool shortenedFilmReported(SInt64* kept = nullptr, SInt64* total = nullptr);

}  // namespace od
