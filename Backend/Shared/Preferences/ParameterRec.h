// The parameter record: every preference of the core in one flat record, its accessors
// and its lifecycle. The fields and most accessors are generated from
// ParameterFields.tsv (see ParameterRecFields.h in the build tree).
//
// One record is current: the core and the shared preferences bridge work on it. It
// keeps its address from the core start to the core end, so the pointer the shared
// context hands to any thread stays valid for the core's life. The preferences
// dialog edits it in place after installParameterRecordCopy has kept the values from
// before in a private copy; applying drops that copy, restoring writes it back.
// Jobs on other threads take private copies with copyParameterRecord. Only the main
// thread writes kept values back or replaces URLs; copies may be taken on any
// thread and are always whole.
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

/// Starts an edit of the current record: answers a private copy of its values as they
/// are now, which the caller keeps for applyParameterRecordCopy or
/// restoreParameterRecord; the current record, where it is, holds the edits from
/// here on. Null, changing nothing, when the copy cannot be made. Main thread.
T_ParameterRec* installParameterRecordCopy(ODBContextManager* context);

/// Keeps the edits: the current record stays as it is and the kept copy is freed.
/// Nothing for null. Main thread.
void applyParameterRecordCopy(T_ParameterRec* kept);

/// Drops the edits: the kept values and URLs are written back into the current record
/// at its address, the URLs of the edits released and the kept copy freed. Nothing for
/// null. Main thread.
void restoreParameterRecord(T_ParameterRec* kept);

/// Releases the record's URLs, frees it and sets *holder to null. Disposing of the
/// current record leaves no current record.
void disposeParameterRecord(T_ParameterRec** holder);

}  // namespace od
