// The selection region of a document as a union of rectangles in image coordinates
// over an image of a given size. Archived as "ODSelectionRegion" with the keys "size"
// (a size value) and "rects" (an array of rectangle values).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {

class ODSelectionRegion : public ODSelection, public ArchivableObject {
 public:
  /// The most rectangles a decoded region may hold.
  static constexpr std::size_t kMaxRects = 65536;

  static std::shared_ptr<ODSelectionRegion> initEmptyWithSize(CGSize size);

  void addRect(CGRect rect);
  const std::vector<CGRect>& rects() const { return rects_; }
  CGSize size() const { return size_; }
  bool isEmpty() const { return rects_.empty(); }

  std::shared_ptr<ODSelection> copy() const override;
  /// The union of the rectangles; the zero rectangle when empty.
  CGRect bounds() const override;
  bool isRectangle() const override { return rects_.size() == 1; }

  std::vector<std::string> archiveClassNames() const override { return {"ODSelectionRegion", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
  static void registerArchiveClass();

 private:
  CGSize size_{};
  std::vector<CGRect> rects_;
};

}  // namespace od
