// Format detection: a file already read into memory is offered to a fixed chain of
// probes (ProbeChain.def), each a reader's entry that tests the data and, when the
// file is its own, reads it at once. A refusal step before the chain turns away files
// known not to be images; an embedded-JPEG search and a few weakly identified formats
// come after it.
//
// Readers join the chain by registering under their row; a row without a registered
// reader declines, so the chain works as readers arrive. Cheap signature tests that a
// row states (magic bytes, extensions, sizes) run before its reader is called.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Smallest icon or cursor file the probe and the icon reader take: its header, one
/// directory entry and a bitmap header (a 1 x 1 icon of 32 bits is 70 bytes in all).
inline constexpr SInt64 kICOMinimumFileBytes = 6 + 16 + 40;

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;

/// Everything one detection (and each probe) is given.
struct DetectionRequest {
  ODBContextManager* context = nullptr;
  ODDocumentData* document = nullptr;
  /// The whole data fork (a SizedBlock of the caller's); a probe may move bytes within
  /// it or replace it (then it frees the old block and updates both).
  UInt8** data = nullptr;
  SInt64* length = nullptr;
  const FSRef* file = nullptr;
  /// The file as the caller of the open named it (before aliases were resolved).
  const FSRef* callerFile = nullptr;
  /// The file's name; looked up from file when empty.
  std::string name;
  OSType fileType = 0;
  int reportMode = 0;
  ProgressReporter* progress = nullptr;
  /// The open's option dictionary (readers that take one cast it back).
  const void* loadOptions = nullptr;
  bool preview = false;
  SInt32 previewWidth = 0;
  SInt32 previewHeight = 0;
  void* subImageState = nullptr;
  void* openRecord = nullptr;
  UInt8 pdfFlag = 0;
  /// Format index 1: the camera-raw probe and the raw-import question may run.
  bool rawFallbackAllowed = false;
  /// Set when the raw-import question was asked for this open (it is asked once).
  bool* rawQuestionAsked = nullptr;
  /// The stop flag of this detection (set by probes).
  UInt8* stopFlag = nullptr;
};

/// A reader's probe entry: true when it read the file into the document.
using ProbeReader = bool (*)(DetectionRequest& request);

/// One row of the chain as ProbeChain.def lists it.
struct ProbeRow {
  int row;
  const char* reader;
  SInt32 loadIndex;
  /// The Format code the row leaves (four characters), or "" where the reader decides.
  const char* format;
};

std::span<const ProbeRow> probeChainRows();
std::span<const ProbeRow> fallbackProbeRows();
/// The chain row of a reader's entry; 0 when it has none.
int probeRowForReader(std::string_view reader);

/// Registers (or, with null, removes) the reader of a chain row (1 to 220) or a
/// fallback row (1 to 6, and 7 for the raw import after the question). Registration
/// is meant for start-up; detection reads the registry without a lock.
void registerProbeReader(int row, ProbeReader reader);
void registerFallbackReader(int row, ProbeReader reader);
/// The JPEG reader used by the embedded-JPEG search (the row-52 reader by default).
void registerEmbeddedJPEGReader(ProbeReader reader);
/// Where the first JPEG stream (FF D8 FF) inside other data starts: only starts more
/// than 10,240 bytes before the end count, so small files never match. The length when
/// there is none.
std::uint64_t findJPEGStart(const UInt8* bytes, std::uint64_t length);
/// Removes every registration (tests).
void clearProbeReaders();

/// The refusal step: true when the file was turned away (reported) or dealt with.
bool refuseNonImageFile(DetectionRequest& request);

/// The picture format whose signature the data begin with, for data no reader took: a
/// file of that format cut short or damaged, not one of unknown format. Empty when the
/// data begin with no such signature. *endsEarly (when given) tells whether the data end
/// before the size or the end mark the format's own header promises. fileName (when
/// given) names the formats that have no signature but their extension's (WBMP, MacPaint).
std::string damagedFormatBySignature(const UInt8* bytes, SInt64 length, bool* endsEarly = nullptr,
                                     std::string_view fileName = {});

/// What the data are when they begin with a known format's signature but carry a
/// version of it that no reader takes ("a GIMP image of file version 11, ..."); empty
/// otherwise.
std::string unreadFormatVersion(const UInt8* bytes, SInt64 length);

/// Runs detection: true when a probe read the file. *embeddedJPEG (when given) is set
/// when the image came from the embedded-JPEG search; *stopFlagOut (when given) gets
/// the stop flag at the end.
bool detectFormatAndRead(DetectionRequest& request, UInt8* embeddedJPEG = nullptr, UInt8* stopFlagOut = nullptr);

}  // namespace od
