// Which writer runs for a save format index, and what is recorded in the document
// after it wrote a file.
//
// The rows live in one table (WriterDispatch.cpp): save index, stamped file type, the
// writer's name and the format text kept in Verfahren. The writers built so far are
// filled in by one adapter per index (fillBuiltWriters); registerSaveWriter replaces
// one. An index whose writer is not built declines (false, nothing written), as does
// an index without a writer; the save routine tells the user so.
#pragma once

#include <functional>
#include <string>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODDocumentData;

/// The common writer call: the pixels to write (the edit contexts, a selection or a
/// tile) and the place to write them (name inside folder).
struct SaveWriterCall {
  ODBContextManager* context = nullptr;
  ODDocumentData* document = nullptr;
  CGContextRef image = nullptr;
  CGContextRef alpha = nullptr;
  SInt64 width = 0;
  SInt64 height = 0;
  std::string name;
  FSRef folder{};
  ODUserDefaultsStore* formatOptions = nullptr;
  int reportMode = 0;
  T_SavePrefsRecS* savePrefs = nullptr;
  bool onlySelection = false;
  bool saveAs = false;
  /// The image is cut into tiles, each its own file.
  bool segments = false;
  SInt16 saveIndex = 0;
  /// The name the written file takes in the folder once the writer finished (the file
  /// the save replaces, when it exists); name is the temporary the writer fills.
  std::string targetName;
};

/// A writer: writes the call's pixels as name in folder, sets *written to the file
/// and answers true; reports its own errors and answers false otherwise.
using SaveWriter = std::function<bool(const SaveWriterCall& call, FSRef* written)>;

struct SaveWriterRow {
  SInt16 saveIndex;
  /// The type the document takes after the save; 0 for the index's own type.
  OSType stampedType;
  /// The writer this index calls; null for an index that has none.
  const char* writer;
  /// The text recorded in Verfahren; null records nothing.
  const char* formatText;
  /// Written apart from the edit contexts and never cut into segments.
  bool beforeDispatch;
};

/// The row of a save index; null for an index without a row.
const SaveWriterRow* saveWriterRow(SInt16 saveIndex);
/// Puts the writers built into this program back in their rows (they are there from
/// the first use of the table; tests that replaced them call this).
void registerBuiltSaveWriters();
/// Registers (or with an empty writer removes) the writer of a save index. False when
/// the index has no row or its row names no writer.
bool registerSaveWriter(SInt16 saveIndex, SaveWriter writer);
/// Whether a writer is registered for the index.
bool hasSaveWriter(SInt16 saveIndex);
/// Whether the row adds to the file it saves over (a PICS film's frame, a picture in
/// the resource fork) rather than writing a whole new one: its writer then gets a
/// copy of that file (both forks and its Finder information) under the name to
/// write, and the copy takes the file's place only when the writer finished.
bool saveRowUpdatesExistingFile(SInt16 saveIndex, bool saveAs);
/// The file type the document is stamped with after writing the index.
OSType savedFileTypeOfIndex(SInt16 saveIndex, SInt16 bitsPerPixel);

/// Runs the writer of call.saveIndex. False (written untouched) for an index without
/// a row or writer, or whose writer is not registered; else the writer's result.
bool dispatchSaveWriter(const SaveWriterCall& call, FSRef* written);

/// After a successful write: the row's format text into Verfahren and the written
/// file's size (data fork plus any resource fork) into Quelllaenge.
void recordSavedFormat(ODDocumentData* document, SInt16 saveIndex, const FSRef* written);

}  // namespace od
