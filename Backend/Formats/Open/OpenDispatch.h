// The open dispatch by load format index: indices 1 and 2 ask for format detection,
// 3 to 228 name one reader each (OpenDispatch.def, the single table of them).
//
// Readers join the table by registering their entry under a load index or under their
// name (every row naming it); a row whose reader is not registered reads nothing, so
// the table works as format modules arrive. An entry has the probe chain's signature:
// the same entry can serve detection and the dispatch.
#pragma once

#include <span>
#include <string_view>

#include "Backend/Formats/Intake/FormatDetection.h"

namespace od {

/// What a reader takes besides the common inputs, and the common inputs it does not
/// take.
enum OpenInput : unsigned {
  kOpenInputNone = 0,
  kOpenInputDataByReference = 1u << 0,  // may replace the data block and its length
  kOpenInputName = 1u << 1,
  kOpenInputFileType = 1u << 2,
  kOpenInputFile = 1u << 3,        // the prepared file
  kOpenInputCallerFile = 1u << 4,  // the file as the caller named it
  kOpenInputPreview = 1u << 5,
  kOpenInputPreviewSize = 1u << 6,
  kOpenInputSubImage = 1u << 7,
  kOpenInputUseForAll = 1u << 8,
  kOpenInputLoadOptions = 1u << 9,
  kOpenInputStopFlag = 1u << 10,
  kOpenInputNoContext = 1u << 11,
  kOpenInputNoDataBlock = 1u << 12,
  kOpenInputNoLength = 1u << 13,
  kOpenInputNoReportMode = 1u << 14,
  kOpenInputNoProgress = 1u << 15,
};

inline constexpr SInt32 kFirstReaderLoadIndex = 3;
inline constexpr SInt32 kLastLoadIndex = 228;

/// One row of OpenDispatch.def.
struct OpenDispatchRow {
  SInt32 index;
  const char* reader;        // "none" when the index reads nothing
  const char* secondReader;  // "none" unless a second reader follows a refusal
  unsigned inputs;           // OpenInput bits
  const char* formatCodes;
  const char* format;
};

/// The rows for indices 3 to 228, in order.
std::span<const OpenDispatchRow> openDispatchRows();
/// The row of an index; null outside 3 to 228.
const OpenDispatchRow* openDispatchRow(SInt32 loadIndex);

/// Registers (or with null removes) the first reader of an index's row. Nothing for an
/// index outside 3 to 228 or a row without a reader. Meant for start-up; the dispatch
/// reads the registry without a lock.
void registerOpenReader(SInt32 loadIndex, ProbeReader reader);
/// Registers the entry wherever the table names the reader (first or second); answers
/// how many rows took it.
int registerOpenReaderByName(std::string_view reader, ProbeReader entry);
/// The entry registered under a reader's name; null when none is.
ProbeReader openReaderNamed(std::string_view reader);
/// Removes every registration (tests).
void clearOpenReaders();

/// Calls the reader of the index's row with the common inputs and the row's further
/// inputs taken from the request (inputs a row does not name are withheld; the stop
/// flag of a reader that does not take it is a private one). For the row with a second
/// reader, the second runs only when the first declines. False when the index lies
/// outside 3 to 228, its row has no reader, or no reader is registered.
bool readWithDispatchTable(SInt32 loadIndex, DetectionRequest& request);

}  // namespace od
