// The item of a file (and of a package): made by ODItem::itemWithURL.
#pragma once

#include "Browser/FileSystemModel/BaseModel/ODItem.h"

namespace od {

class ODFileItem : public ODItem {
 public:
  /// Stores the path, the visibility the file manager gives it, the display name and
  /// the parent.
  static std::shared_ptr<ODFileItem> make(const std::string& path, const Ptr& parent);
  bool isFile() const override { return true; }

 protected:
  ODFileItem(std::string path, const Ptr& parent);
};

}  // namespace od
