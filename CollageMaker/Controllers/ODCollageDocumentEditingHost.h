// The collage document as the freestyle and mosaic rules edit it: its element stack, its
// page size and its undo manager, reached through a weak reference (the controllers that
// hold this live with the window, the collage may go first).
#pragma once

#include <memory>

#include "CollageMaker/Composition/ODCollageEditingHost.h"
#include "CollageMaker/Document/ODCollage.h"

namespace od {

class ODCollageDocumentEditingHost : public ODCollageEditingHost {
 public:
  explicit ODCollageDocumentEditingHost(std::weak_ptr<ODCollage> collage) : collage_(std::move(collage)) {}
  ODUndoManager* undoManager() override {
    auto c = collage_.lock();
    return c ? c->undoManager() : nullptr;
  }
  ODCollageElementStack elementStack() const override {
    auto c = collage_.lock();
    return c ? c->elementStack() : ODCollageElementStack{};
  }
  void setElementStack(const ODCollageElementStack& stack) override {
    if (auto c = collage_.lock()) c->setElementStack(stack);
  }
  CGSize pageSize() const override {
    auto c = collage_.lock();
    return c ? c->pageSize() : CGSize{};
  }

 private:
  std::weak_ptr<ODCollage> collage_;
};

}  // namespace od
