// Shared by the tests of the embedded-picture readers: fixtures written by a Python
// script into a scratch folder, and a reader's arguments with the page chooser's state.
#pragma once

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "tests/ToolSupport.h"

namespace od::test {

/// The files a script (Debian's Python, the folder its argument) writes into a scratch
/// folder; ready when it ran.
struct ScriptFixtures {
  ScratchFolder folder;
  bool ready = false;
  explicit ScriptFixtures(const char* script) { ready = runPython(folder.path(), script, folder.path()); }
  std::vector<UInt8> file(const std::string& name) const { return readFileBytes(folder.file(name)); }
};

/// A reader's arguments over the bytes with the page (from 0) asked of the page chooser
/// and, given a path, the file itself.
struct PagedRead {
  CodecHarness h;
  SubImageState pages{0, 0, 0};
  FSRef file{};
  CodecReadArgs args(const std::vector<UInt8>& bytes, const std::string& name, SInt32 page = 0,
                     const std::string& path = "") {
    CodecReadArgs a = h.args(bytes, name);
    pages = SubImageState{0, page, 0};
    a.alertKind = 0;
    a.subImageState = &pages;
    if (!path.empty() && FSRefFromPOSIXPath(path, &file) == noErr) a.file = &file;
    return a;
  }
};

}  // namespace od::test
