// For the tests: a file's resource fork read back and looked into.
#pragma once

#include "Backend/Utils/Files/ResourceForkMap.h"

namespace od::test {

struct ForkReader {
  ResourceMapFile* file = nullptr;
  ForkReader() = default;
  ForkReader(const ForkReader&) = delete;
  ForkReader& operator=(const ForkReader&) = delete;
  ~ForkReader() { closeResourceMapFile(&file); }
  OSErr open(const FSRef* ref) {
    closeResourceMapFile(&file);
    return openResourceMapFile(ref, fsRdPerm, &file);
  }
  const ResourceToWrite* find(OSType type, SInt16 id) const { return findResourceInMapFile(file, type, id); }
  SInt64 count(OSType type) const { return countResourcesInMapFile(file, type); }
};

}  // namespace od::test
