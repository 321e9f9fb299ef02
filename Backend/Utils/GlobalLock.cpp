#include "Backend/Utils/GlobalLock.h"

namespace od {
namespace {

struct SharedLocks {
  ODGlobalLock icons;
  ODGlobalLock movies;
  ODGlobalLock resourceForks;
};

// Made together on first use and never freed: a worker still inside a lock while the
// process exits must not find it destroyed.
SharedLocks& sharedLocks() {
  static SharedLocks* const locks = new SharedLocks;
  return *locks;
}

}  // namespace

ODGlobalLock* ODGlobalLock::iconLock() { return &sharedLocks().icons; }
ODGlobalLock* ODGlobalLock::movieLock() { return &sharedLocks().movies; }
ODGlobalLock* ODGlobalLock::resoureForkOperationLock() { return &sharedLocks().resourceForks; }

}  // namespace od
