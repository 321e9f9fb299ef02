// What the layout controllers' rules edit: the collage's element stack and its undo
// manager. The collage document answers it; the rules register exact inverses on the
// manager and store whole new stacks, so views that observe the stack follow.
#pragma once

#include "Bridge/Undo/ODUndoManager.h"
#include "CollageMaker/Model/ODCollageLayout.h"

namespace od {

class ODCollageEditingHost {
 public:
  virtual ~ODCollageEditingHost() = default;
  virtual ODUndoManager* undoManager() = 0;
  virtual ODCollageElementStack elementStack() const = 0;
  virtual void setElementStack(const ODCollageElementStack& stack) = 0;
  virtual CGSize pageSize() const = 0;
};

}  // namespace od
