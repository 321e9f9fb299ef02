// Batches applied to an open document: a batch saved under a name in the Actions
// support folder (the catalogues and the e-mail preparation run one on every image)
// and a batch file the image window runs on its image. Both walk the functions with
// the flow control of If, ElseIf, End If, Do not export and Stop, and hand every other
// function to the action executor.
#pragma once

#include <functional>
#include <string>

#include "Backend/Shared/Preferences/BatchList.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Calls the block with the path of every regular, non-alias saved batch file (of type
/// 'AKTI', or a keyed archive of batch functions) at the top level of the Actions
/// folder; hidden files are skipped.
void forEachStoredBatchFile(const std::function<void(const std::string& path)>& block);
/// The stored batch file named exactly so (extension included); empty when none.
std::string findStoredBatchFile(const std::string& name);

/// Runs the functions on the document, in order, with the flow control: an If whose
/// condition fails skips to its ElseIf or End If (or to a following If, or to the last
/// function), an ElseIf reached after a true branch skips to the End If; Do not
/// export, a function that clears the export flag, a failed function or a following
/// Stop ends the batch. A first function Stop runs nothing.
void runBatchActionsOnDocument(ODBContextManager* context, ODDocumentData* document, const BatchList& actions);

/// The batch file at path on the document: nothing for an empty path or a file that
/// loads no functions; the frame swap off; one undo step for the whole batch with
/// withUndo; the document marked changed afterwards.
void applyStoredBatchToDocument(ODBContextManager* context, ODDocumentData* document, const std::string& path,
                                bool withUndo);
/// The image window's entry: the same loop, always one undo step, the frame swap and
/// the changed mark left to the caller.
void applyBatchFileToDocument(ODBContextManager* context, ODDocumentData* document, const std::string& path);
/// The same under the name the image window's data bridge uses.
inline void applyBatchToDoc(ODBContextManager* context, ODDocumentData* document, const std::string& path) {
  applyBatchFileToDocument(context, document, path);
}

}  // namespace od
