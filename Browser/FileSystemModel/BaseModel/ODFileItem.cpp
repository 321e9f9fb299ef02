#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"

#include "Backend/Utils/Files/ODFileManagerExtensions.h"

namespace od {

ODFileItem::ODFileItem(std::string path, const Ptr& parent) : ODItem(std::move(path), parent) {
  visible_ = isFileVisibleAtURL(url_);
}

std::shared_ptr<ODFileItem> ODFileItem::make(const std::string& path, const Ptr& parent) {
  return std::shared_ptr<ODFileItem>(new ODFileItem(path, parent));
}

}  // namespace od
