#include "Backend/Utils/SerialQueue.h"

namespace od {

void SerialQueue::sync(const std::function<void()>& work) {
  std::lock_guard lock(mutex_);
  if (work)
    work();
}

}  // namespace od
