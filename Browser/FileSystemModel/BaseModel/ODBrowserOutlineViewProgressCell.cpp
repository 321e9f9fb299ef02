/*
 * Sets the progress flag and posts a notice when it flips.
 */
#include "Browser/FileSystemModel/BaseModel/ODBrowserOutlineViewProgressCell.h"

#include "Bridge/Runtime/ODNotificationCenter.h"

namespace od {

void ODBrowserOutlineViewProgressCell::setDisplaysProgress(bool on) {
  // The atomic exchange lets just one of several equal calls post.
  if (displaysProgress_.exchange(on) == on) return;
  ODNotificationCenter::defaultCenter().postNotificationName(kODBrowserOutlineViewProgressCellDidChangeNotification);
}

}  // namespace od
