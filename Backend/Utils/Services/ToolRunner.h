// Running outside command-line programs: the DjVu decoder, ExifTool under Perl, the
// raw camera decoder, the BPG encoder, the lossless optimisers of saved PNG, GIF and
// JPEG files and our own converters discraster and vectorprint.
//
// A tool is started as a child process with an explicit argument vector, never
// through a command shell, so a file name reaches it as one argument whatever
// characters it holds. Its standard output and standard error go into one pipe that
// the runner reads to the end, and the runner always waits for the child.
//
// The wrappers below take POSIX paths; the file-reference forms are thin layers over
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

using ToolArguments = std::vector<std::string>;

/// The small capture: at most this many bytes before the terminating NUL.
inline constexpr std::size_t kToolCaptureLimit = 1024;
/// The large capture: at most this many bytes, the NUL included.
inline constexpr std::size_t kToolLargeCaptureLimit = 102400;

/// Programs at fixed places on the system.
inline constexpr const char* kPerlPath = "/usr/bin/perl";
inline constexpr const char* kDjvuDecoderPath = "/usr/bin/ddjvu";
/// The ExifTool script of the system's ExifTool package.
inline constexpr const char* kSystemExifToolScriptPath = "/usr/bin/exiftool";
/// The raw camera decoder of the system.
inline constexpr const char* kRawDecoderPath = "/usr/bin/dcraw";
/// The lossless optimisers of saved files: PNG, GIF and JPEG.
inline constexpr const char* kPNGOptimiserPath = "/usr/bin/optipng";
inline constexpr const char* kGIFOptimiserPath = "/usr/bin/gifsicle";
inline constexpr const char* kJPEGOptimiserPath = "/usr/bin/jpegoptim";
/// The processor seconds an optimiser may take for one file before it is stopped.
inline constexpr SInt64 kOptimiserCpuSeconds = 300;

// ---- Runner ------------------------------------------------------------------------

/// While one lives, every child that this thread starts (through any runner below) gets
/// an address space of at most bytes, set in the child before the program is executed:
/// a reader's helper that decodes untrusted data fails within the reader's budget
/// instead of taking what a damaged header asks for. Scopes nest; 0 or less lifts the
/// limit for the scope.
class ScopedChildAddressSpace {
 public:
  explicit ScopedChildAddressSpace(SInt64 bytes);
  ~ScopedChildAddressSpace();
  ScopedChildAddressSpace(const ScopedChildAddressSpace&) = delete;
  ScopedChildAddressSpace& operator=(const ScopedChildAddressSpace&) = delete;

 private:
  SInt64 previous_;
};
/// The limit of the innermost scope on this thread (0: none).
SInt64 childAddressSpace();

/// The same for processor time: while one lives, the children this thread starts are
/// stopped by the system after that many seconds of processor time, so that an
/// interpreter running a program that never ends does not run on. 0 or less lifts it.
class ScopedChildCpuTime {
 public:
  explicit ScopedChildCpuTime(SInt64 seconds);
  ~ScopedChildCpuTime();
  ScopedChildCpuTime(const ScopedChildCpuTime&) = delete;
  ScopedChildCpuTime& operator=(const ScopedChildCpuTime&) = delete;

 private:
  SInt64 previous_;
};

/// Runs program with the arguments and waits for it. With a buffer (at least
/// kToolCaptureLimit + 1 bytes) it receives the command echo (program and arguments
/// joined by single blanks), a carriage return and the merged output, cut so that the
/// whole text holds at most kToolCaptureLimit bytes, then a NUL; *outLength gets the
/// byte count before the NUL. Output beyond the limit, or all of it without a buffer,
/// is read and dropped. Answers the child's wait status (exit code in bits 8-15), or
/// -1 with an empty text and length 0 when the program cannot be started.
int runShellCommandCaptureOutput(const char* program, const ToolArguments& arguments, char* buffer = nullptr,
                                 SInt32* outLength = nullptr);
/// The same run; always answers 0.
int runShellCommandFromBytes(const char* program, const ToolArguments& arguments, char* buffer,
                             SInt32* outLength);
/// The large capture into a buffer of kToolLargeCaptureLimit bytes: the merged output
/// alone, its last byte read replaced by the NUL, *outCount counting that position
/// (0 for an empty output). When the program cannot be started the buffer is left as
/// it was and the count is 0.
void runShellCommandLargeOutput(const char* program, const ToolArguments& arguments, char* buffer,
                                SInt32* outCount);

/// Copies text into *out with a backslash before every double quote; answers 0.
int escapeDoubleQuotes(const char* text, std::string* out);
/// Byte-wise substring search; an empty needle is always found, a null text never
/// holds a non-empty needle.
bool containsCString(const char* needle, const char* text);
/// The byte count before the NUL (0 for null).
SInt32 countCStringChars(const char* text);

// ---- Tasks with separate streams --------------------------------------------------
// The interface's runner: a prepared child is fed an optional block of input and its
// standard output and standard error are collected apart. Feeding and draining go on
// together, so a child that writes much before it has read all its input, or much
// error text while its output is still open, never stalls on a full pipe.

/// A child process prepared to run: the program's path and its arguments.
struct ToolTask {
  std::string launchPath;
  ToolArguments arguments;
};
using ToolData = std::vector<std::uint8_t>;

/// Runs the task to its end. Both given result pointers are reset first. The input
/// goes to a pipe only when it is not empty (then the pipe is closed, so that the child
/// sees the end of its input); output and error go to pipes only when their pointers
/// are given, and each is read to its end. Streams not connected are inherited. The
/// runner then waits for the child, so that none is left behind and its result is
/// known: answers the wait status (exit code in bits 8-15), or -1 with both results
/// unset when there is no task or the child cannot be started.
int runTask(const ToolTask* task, const ToolData* inData, std::optional<ToolData>* outData,
            std::optional<ToolData>* errorData);

/// Appends what can be read from the descriptor now without waiting. Answers false
/// once the writer has closed its end (or on an error), true while more may come.
bool appendAvailableData(int fd, ToolData& data);

// ---- Tool paths (set at core start) -----------------------------------------------

/// Each path is kept cut to 2,047 bytes. The getters answer null until set.
void setExifToolScriptPath(const char* path);
const char* getExifToolScriptPath();
void setDiscrasterToolPath(const char* path);
const char* getDiscrasterToolPath();
void setVectorprintToolPath(const char* path);
const char* getVectorprintToolPath();
void setWavedumpToolPath(const char* path);
const char* getWavedumpToolPath();
class ODBContextManager;
/// Whether the program's own helper of that name, which lives beside ordalith, is there
/// to run at path. When it is not, says so through the context's report mode (on
/// standard error without a context), naming the helper and the files that need it ("SVG files need the
/// vectorprint helper beside ordalith, which is missing."), so that such a file is not
/// taken for one of no known format.
bool ownHelperPresent(ODBContextManager* context, const char* path, const char* helper, const std::string& files,
                      SInt16 reportMode);

/// ExifTool's language selection for the user's first preferred localisation as
/// separate arguments ("-lang", "de"); none for English and unknown languages.
ToolArguments exifToolLanguageArguments();

// ---- Tool wrappers over paths ---------------------------------------------------

/// ddjvu into a TIFF file: the preview page 1 at a quarter, page index -1 at a
/// sixteenth, else the page index + 1. The captured text goes to text (2,048 bytes)
/// and *outLength; with log the echo and the text go to standard error. Answers the
/// decoder's wait status (0 when it ended well, -1 when it could not be started).
int runDjvuDecoder(const std::string& sourcePath, const std::string& destinationPath, SInt32 pageIndex,
                   bool preview, char* text, SInt32* outLength, bool log);
/// ExifTool's tab-separated listing of an item (all groups, group names of family 1)
/// with every line feed turned into a carriage return, in a new SizedBlock of
/// *outCount bytes (see runShellCommandLargeOutput). An empty block when ExifTool is
/// not set up or not found. Answers 0.
int runExifToolListing(const std::string& itemPath, void** outText, SInt32* outCount,
                       const ToolArguments& options, const ToolArguments& extraArguments);
/// Rewrites an item's metadata from itself with ExifTool; the modification date is
/// put back when setModification is set. Answers 0, or the tool's failing wait status
/// (-1 when it cannot be started) when it did not rewrite the file.
int rebuildMetadataWithExifTool(const std::string& itemPath, bool log, bool setModification);
/// The item's DateTimeOriginal as "YYYY:MM:DD hh:mm:ss" into a Str255; length 0 when
/// there is none or ExifTool is not found. Answers 0.
int readDateTimeOriginalWithExifTool(const std::string& itemPath, StringPtr out);
/// Our converters: the old destination is deleted first, so a failed run leaves no
/// stale result. Answer 0.
int runDiscraster(const std::string& sourcePath, const std::string& destinationPath, bool log);
int runVectorprint(const std::string& sourcePath, const std::string& destinationPath, bool log);
/// The BPG encoder; chroma selector 0 gives 4:2:0, 1 gives 4:2:2, others 4:4:4. Answers 0.
int runBpgEncoder(const std::string& encoderPath, const std::string& inputPath, const std::string& outputPath,
                  int quality, int chromaSelector, int bitDepth, bool lossless, int compressionLevel);

/// The raw decoder developing a TIFF. The decoder writes its result beside the file
/// it is given, so it is given a link to the source in the private temporary folder:
/// the result lands there and can never replace a file of the user. *resultPath gets
/// the result's path; fnfErr when the decoder made none.
OSErr runRawDecoderDevelop(const std::string& decoderPath, const std::string& sourcePath, std::string* resultPath,
                           bool cameraWhiteBalance, bool autoWhiteBalance, int quality, double brightness,
                           bool halfSize, bool fourColor, bool darkness, int darknessValue, bool sixteenBit);
/// Linear 16-bit TIFF without gamma.
OSErr runRawDecoderLinear(const std::string& decoderPath, const std::string& sourcePath, std::string* resultPath);
/// The embedded thumbnail, looked up as "<name>.thumb.jpg", "<name>.thumb.tiff", then
/// the NetPBM "<name>.thumb.ppm" and "<name>.thumb.pgm".
OSErr runRawDecoderThumbnail(const std::string& decoderPath, const std::string& sourcePath,
                             std::string* resultPath);
/// Whether the decoder identifies the file: it ran to a normal end, said something
/// and did not say "Cannot".
bool isRawFileDecodable(const std::string& decoderPath, const std::string& itemPath);

// ---- Tool wrappers over file references ------------------------------------------
// The same runs for the items the references name; references to results are made
// again from their paths afterwards (the tools replace or create the files).

/// The destination file is made first in the folder (type and creator '****', an
/// error ignored) and its reference returned in *outDestination.
int runDjvuDecoder(const FSRef* source, const FSRef* destinationFolder, const std::string& destinationName,
                   SInt32 pageIndex, bool preview, char* text, SInt32* outLength, bool log, FSRef* outDestination);
int runExifToolListing(const FSRef* item, void** outText, SInt32* outCount, const ToolArguments& options,
                       const ToolArguments& extraArguments);
/// The item's dates are read before the run and written back after it (the
/// modification date only with setModification); *item is made again. Answers 0, or -1
/// when the tool did not rewrite the file.
int rebuildMetadataWithExifTool(FSRef* item, bool log, bool setModification);
int readDateTimeOriginalWithExifTool(const FSRef* item, StringPtr out);
int runDiscraster(const FSRef* source, FSRef* destination, bool log);
int runVectorprintTool(const FSRef* source, FSRef* destination, bool log);
/// Post-processing of a saved file: a PNG, GIF or JPEG file (told by its first bytes,
/// whatever its name) goes through the system's lossless optimiser of its kind
/// (optipng, gifsicle, jpegoptim), which writes a new file beside it. That file replaces
/// the saved one, with its permissions and Finder type and creator, only when the tool
/// ended well within kOptimiserCpuSeconds and made a smaller file that is not empty.
/// Without the tool, for another kind of file or after a failed run the file stays as it
/// was. The run is waited for, so that the file is whole when the caller goes on with
/// it. Answers whether the file was replaced.
bool runImageOptimOnFile(const FSRef* savedFile);
/// runImageOptimOnFile for the file of that name in the folder, as the writers name
/// what they saved.
bool optimiseSavedFile(const FSRef* folder, const std::string& name);

/// The error of making *outResult for the decoder's result (cleared when none).
OSErr runRawDecoderDevelop(const std::string& decoderPath, const FSRef* source, FSRef* outResult,
                           bool cameraWhiteBalance, bool autoWhiteBalance, int quality, double brightness,
                           bool halfSize, bool fourColor, bool darkness, int darknessValue, bool sixteenBit);
OSErr runRawDecoderLinear(const std::string& decoderPath, const FSRef* source, FSRef* outResult);
OSErr runRawDecoderThumbnail(const std::string& decoderPath, const FSRef* source, FSRef* outResult);
bool isRawFileDecodable(const std::string& decoderPath, const FSRef* item);

/// The path of the raw decoder's result for a source path: the text after the last
/// point replaced by replacement ("tiff", "thumb.jpg"), or "." and replacement
/// appended when there is no point.
std::string rawDecoderResultPath(const std::string& path, const std::string& replacement);

}  // namespace od
