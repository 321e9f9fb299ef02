// One slice of an image as the interface holds it: a named rectangle with a link URL,
// in image pixels with the origin at the bottom left. Observers hear "rect", "name" and
// "URL" around each change, and a change of the rectangle is posted on the default centre
// as "ODSliceWillChangeNotification" and "ODSliceDidChangeNotification" (sender: the
// slice); name and URL changes are undoable through the undo interface (the document's
// undo manager, held weakly) when one is set.
#pragma once

#include <memory>
#include <string>

#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Backend/Utils/KeyValueObserving.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODSlice : public ODKeyValueObservable, public std::enable_shared_from_this<ODSlice> {
 public:
  /// A slice with no name, no URL and a zero rectangle.
  static std::shared_ptr<ODSlice> slice() { return std::make_shared<ODSlice>(); }
  static std::shared_ptr<ODSlice> sliceWithRect(CGRect rect);

  CGRect rect() const { return rect_; }
  void setRect(CGRect rect);
  const std::string& name() const { return name_; }
  void setName(const std::string& name);
  const std::string& URL() const { return url_; }
  void setURL(const std::string& url);

  std::shared_ptr<ODUndoManaging> undoManagerInterface() const { return undo_.lock(); }
  void setUndoManagerInterface(const std::shared_ptr<ODUndoManaging>& undo) { undo_ = undo; }

 private:
  void setText(std::string ODSlice::*member, const char* key, const std::string& value);

  CGRect rect_{};
  std::string name_;
  std::string url_;
  std::weak_ptr<ODUndoManaging> undo_;
};

/// A slice rectangle (bottom-up, image pixels) as the record's QuickDraw frame (top-down,
/// 16-bit) of an image of the height, and back.
Rect sliceFrameOfRect(CGRect rect, double height);
CGRect rectOfSliceFrame(const Rect& frame, double height);

}  // namespace od
