// The loop at the centre of every batch run: preparation for the run's kind, the walk
// over the file list with progress, cancellation and the context's abort value, the
// source folders mirrored in the destination, the target name, the kind's handler for
// each file, and the finishing steps (which also run after a stop or a cancel).
//
// Kinds whose handler this build has: -1, 0 and 34 (nothing), 3 (stop before the
// first file), 4 (copy into the destination), 7 and 29 (concatenation), 8 (split),
// 12 (JPEG metadata removed), 17 (EXIF thumbnails), 24 (lossless JPEG crop), 58 (copy
// flat) and the converting kinds 1, 2, 33 and 60 (ListedFileConversion.h),
// among others. Any other kind is refused before the first file with a "not
// available" message.
#pragma once

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Preferences/BatchList.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

/// Whether this build has the handler of the run kind.
bool isBatchKindAvailable(SInt16 kind);

/// Runs the list through the kind's handler. A null destination returns at once; an
/// empty list reports message 231 and changes nothing.
void processBatchFileList(ODBContextManager* context, T_MehrfachKonvertRecS* record, const BatchList& batches,
                          T_BatchFileRecS** head, SInt16 kind, const FSRef* sourceRoot, const FSRef* destination,
                          ProgressReporter* reporter, const FSRef* copyFlatRoot, T_SavePrefsRecS* savePrefs,
                          ODUserDefaultsStore* formatOptions);

/// The most folder levels a file may lie below the source root to be mirrored.
inline constexpr int kBatchMaxFolderLevels = 100;

}  // namespace od
