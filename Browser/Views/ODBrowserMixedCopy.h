// Edit > Copy Mixed To… and Copy Interleaved To…: the folder is asked for first, then the
// copy list (which reads the selected folders' contents) is built on the progress
// listener's worker, and the mixed copy is handed to the shared actions controller, so
// that Edit > Undo takes the copies back.
#pragma once

#include <string>
#include <vector>

#include "Browser/FileSystemModel/BaseModel/ODItem.h"

class QWidget;

namespace od {

/// Nothing happens without real files or folders in the selection; the panel opens in
/// startFolder.
void copySelectionMixedTo(const std::vector<ODItem::Ptr>& selection, const std::string& startFolder, bool interleaved,
                          QWidget* parent);

}  // namespace od
