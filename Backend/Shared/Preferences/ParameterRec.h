// The parameter record: every preference of the core in one flat record, its accessors
// and its lifecycle. The fields and most accessors are generated from
// ParameterFields.tsv (see ParameterRecFields.h in the build tree).
//
// One record is current: the core and the shared preferences bridge work on it. The
// preferences dialog installs a working copy as the current record and later applies
// or drops it; jobs on other threads take private copies with copyParameterRecord.
// Only the main thread replaces the current record. Copies may be taken on any thread:
// a copy and a replacement never overlap, so a replaced record is freed only once no
// copy reads it, and no freed record is ever the current one.
#pragma once

#include "Backend/Shared/Preferences/ParameterRecFields.h"

namespace od {

class ODBContextManager;

/// The current record; null before the core start and after the core end.
T_ParameterRec* currentParameterRecord();

/// Makes rec the current record where there is none (the core start); answers false,
/// changing nothing, when a record is already current.
bool setCurrentParameterRecord(T_ParameterRec* rec);

/// New record holding a copy of the current record, with its own URL members; null
/// when there is no current record or the memory cannot be had. Safe on any thread.
T_ParameterRec* copyParameterRecord(ODBContextManager* context);

/// Makes a copy of the current record the current record and answers the previous
/// one, which the caller keeps for applyParameterRecordCopy or restoreParameterRecord;
/// null, changing nothing, when the copy cannot be made. Main thread.
T_ParameterRec* installParameterRecordCopy(ODBContextManager* context);

/// The kept record takes over the working copy's values and URLs and becomes current
/// again; the working copy is freed. Nothing for null. Main thread.
void applyParameterRecordCopy(T_ParameterRec* kept);

/// Drops the working copy with its changes and makes the kept record current again.
/// Nothing for null. Main thread.
void restoreParameterRecord(T_ParameterRec* kept);

/// Releases the record's URLs, frees it and sets *holder to null. Disposing of the
/// current record leaves no current record.
void disposeParameterRecord(T_ParameterRec** holder);

}  // namespace od
