// Tests answer the core's questions through an implementer registered for the scope of
// the test; the one registered before comes back afterwards.
#pragma once

#include <memory>
#include <string>

#include "Backend/Formats/Save/SaveDialogs.h"

namespace od::test {

class ScopedDialogImplementer {
 public:
  explicit ScopedDialogImplementer(std::string key)
      : key_(std::move(key)),
        previous_(ODBExternalDialogManager::sharedInstance().implementerForKey(key_)),
        implementer_(std::make_shared<ODBExternalDialogImplementer>()) {
    ODBExternalDialogManager::sharedInstance().setImplementer(implementer_, key_);
  }
  ~ScopedDialogImplementer() { ODBExternalDialogManager::sharedInstance().setImplementer(previous_, key_); }
  ScopedDialogImplementer(const ScopedDialogImplementer&) = delete;
  ScopedDialogImplementer& operator=(const ScopedDialogImplementer&) = delete;

  ODBExternalDialogImplementer* operator->() const { return implementer_.get(); }
  ODBExternalDialogImplementer& operator*() const { return *implementer_; }

 private:
  std::string key_;
  ODBExternalDialogImplementerPtr previous_;
  ODBExternalDialogImplementerPtr implementer_;
};

}  // namespace od::test
