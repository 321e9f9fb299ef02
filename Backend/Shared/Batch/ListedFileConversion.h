// The per-file step of the converting batch kinds: one listed file opened, its batch
// functions applied, its destination format and name decided, and the result written
// through the save dispatch or collected into a run-wide output (a composite movie,
// a PICS file, a GIF film, a multi-page TIFF or PDF). A frame animation whose
// destination holds a single image is written one frame per output, each frame a pass
// of its own that opens the file anew.
//
// Also here: what the driver does for the converting kinds before the first file, for
// each file and after the last (kinds 1, 2, 33 and 60).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Preferences/BatchList.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct T_SavePrefsRecS;

/// Converts the entry (see the header comment). firstOutputExists, firstOutput and its
/// size are shared by the calls of one run. True when the file was handled: written,
/// skipped by a rule or the user's choice, or kept from export by a function; false
/// for a failure, which also keeps the source from being deleted. *wroteOutput (may be
/// null) tells whether an output was written or added to from the file.
bool convertListedFile(ODBContextManager* context, T_MehrfachKonvertRecS* run, const BatchList& actions, SInt32 kind,
                       T_BatchFileRecS* entry, bool applyActions, const FSRef* destinationFolder,
                       SInt16 destinationFormat, UInt8* firstOutputExists, FSRef* firstOutput,
                       SInt32* firstOutputWidth, SInt32* firstOutputHeight, T_SavePrefsRecS* savePrefs,
                       ODUserDefaultsStore* saveOptions, bool* wroteOutput = nullptr);

/// Whether a frame animation converted in this run is written one frame per output:
/// any destination format but GIF (4), movie (15) and PICS (17).
bool destinationNeedsFrameSplit(const T_MehrfachKonvertRecS* run);

/// Writes the document's image, fitted into the run's movie frame on black, as the
/// next temporary movie frame; false (file error -5008) when the temporary folder's
/// volume has less than 100 MiB free.
bool addCompositeMovieFrame(ODBContextManager* context, T_MehrfachKonvertRecS* run, ODDocumentData* document);
/// Writes every frame of the document's movie file as temporary movie frames; false
/// when the file does not open as a movie.
bool extractMovieFramesToTemporaryFiles(ODBContextManager* context, T_MehrfachKonvertRecS* run,
                                        ODDocumentData* document);
/// Appends the document to the run's PICS file.
bool appendImageToPICSFile(ODBContextManager* context, T_MehrfachKonvertRecS* run, ODDocumentData* document);
/// Writes the context's pixels as a TIFF file at the path (a temporary beside it,
/// renamed over it when written whole).
bool writeContextAsTIFFFile(CGContextRef context, const std::string& path);

// ---- Pieces of the conversion, each with one rule ------------------------------------

/// The name of frame `frameNumber` of a split file: the number in at least three digits
/// before the name's first full stop (at the end without one): photo.gif, 2 ->
/// photo002.gif.
std::string frameNumberedName(const std::string& name, SInt32 frameNumber);
/// The name with its last extension replaced by the given one (removed when it is
/// empty or absent): a.b.tif, "png" -> a.b.png. A leading full stop starts no extension.
std::string replaceLastExtension(const std::string& name, const std::optional<std::string>& extension);

/// Where an image of w x h is drawn into a movie frame of W x H: the whole frame when
/// the aspect ratios agree to 1/100, else scaled to fit and centred.
struct MovieFrameFit {
  SInt64 x, y, width, height;
};
MovieFrameFit fitIntoMovieFrame(SInt64 w, SInt64 h, SInt64 W, SInt64 H);

/// Walks the batch functions of one pass with the flow control of the conversion: Stop
/// (active or not) ends the walk, an inactive function is passed over, an active Do not
/// export clears *exportImage and ends it; every other active function goes to `run`
/// with the condition result set to 1. After an If whose condition failed the walk goes
/// on after the next ElseIf or End If, or at the next If; after an ElseIf reached from
/// a true branch it goes on at the next End If. False when `run` failed (the walk ends
/// there).
using BatchActionRunner = std::function<bool(const ODOldFashionedBatch& action, UInt8* conditionResult)>;
bool walkConversionActions(const BatchList& actions, UInt8* exportImage, const BatchActionRunner& run);

/// Waits until the file has stopped changing: its size and modification time the same
/// over one interval and that time at least one interval in the past. Checks at most
/// `tries` times, sleeping one interval between checks, and answers whether it settled
/// (the caller goes on either way).
bool waitForFileToSettle(const std::string& path, int tries, std::chrono::milliseconds interval,
                         const std::function<void(std::chrono::milliseconds)>& sleep);

/// While one lives, the runs on its thread take their sources as settled and do not wait
/// for them: its owner saw each file closed by its writer and steady before it started
/// the run (watched-folder conversion does).
class ScopedSettledSources {
 public:
  ScopedSettledSources();
  ~ScopedSettledSources();
  ScopedSettledSources(const ScopedSettledSources&) = delete;
  ScopedSettledSources& operator=(const ScopedSettledSources&) = delete;
  static bool active();

 private:
  bool outer_;
};

// ---- The converting kinds in the driver ---------------------------------------------

/// Whether the name ends in JPG or JPEG, in any case.
bool hasJPEGExtension(const std::string& name);

/// Whether the kind is one of the converting kinds handled here (1, 2, 33, 60).
bool isConversionKind(SInt16 kind);

/// Whether the files of a converting run are independent of each other, so that they
/// may be converted at the same time: kinds 1 and 60 whose outputs are each a file of
/// their own (no movie, PICS file, GIF film, multi-page TIFF or PDF collects them).
bool conversionFilesAreIndependent(ODBContextManager* context, const T_MehrfachKonvertRecS* record, SInt16 kind,
                                   const ODUserDefaultsStore* formatOptions);

/// The existing-target answers of a run whose files are converted at the same time:
/// one file asks at a time, and an answer for all files holds for every one of them.
struct ConversionAnswerShare {
  std::mutex mutex;
  UInt8 skipAll = 0, overwriteAll = 0, renameAll = 0;
};
/// The share the calling thread's conversions use (null: their run record alone).
void setConversionAnswerShare(ConversionAnswerShare* share);

/// Whether JPEG sources that the first batch function scales down decode at a reduced
/// size (on by default; benchmarks and tests compare with the full decode).
extern std::atomic<bool> batchReducedJPEGDecoding;

/// What the driver keeps for a converting run.
struct ConversionRunState {
  /// The composite movie's name (kinds 1 and 2 with the combined movie).
  std::string movieName;
  /// The previous file's destination folder, for a new movie per folder.
  FSRef previousDestination{};
  bool hasPreviousDestination = false;
};

/// Before the first file: the composite movie's name, or the run's PICS file (kinds 1
/// and 2). False when the run cannot start.
bool prepareConversionRun(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* head,
                          SInt16 kind, const FSRef* destination, ConversionRunState* state);
/// For each file before it is counted: finishes the composite movie of the previous
/// folder when every folder gets a movie of its own.
void startConversionRunFile(ODBContextManager* context, T_MehrfachKonvertRecS* record, SInt16 kind,
                            const FSRef* fileDestination, ConversionRunState* state);
/// The kind's handling of one file; kind 2 passes over files labelled 1 and labels a
/// source 1 once an output was written from it.
void convertRunFile(ODBContextManager* context, T_MehrfachKonvertRecS* record, const BatchList& batches, SInt16 kind,
                    T_BatchFileRecS* entry, const FSRef* file, const FSRef* destination, T_SavePrefsRecS* savePrefs,
                    ODUserDefaultsStore* formatOptions);
/// After the last file (also after a stop or cancel): the composite movie and the JPEG
/// file-size switches.
void finishConversionRun(ODBContextManager* context, T_MehrfachKonvertRecS* record, SInt16 kind, bool prepared,
                         const FSRef* destination, ODUserDefaultsStore* formatOptions,
                         const ConversionRunState& state);

}  // namespace od
