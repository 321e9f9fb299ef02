/*
 * Keeps a process-wide table of files handed over for editing and the sink that delivers
 * notifications about them, both behind one lock. registerEditorFile stores a sender code under
 * the file's path, takeEditorSenderForFile hands it out once, and sendEditorNotification gives the
 * code to the sink with the event and the URIs.
 */
#include "Backend/Formats/Document/EditorNotifications.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"
#include "Backend/Utils/StringConversions.h"

namespace od {

namespace {

constexpr OSErr kEventNotHandled = -1708;

struct EditorRegistry {
  std::mutex lock;
  EditorNotificationSink sink;
  std::map<std::string, OSType> senders;  // by the file's absolute, normal path
};

// Built on first use, which C++ makes thread-safe, so it does not depend on the order in which
// static objects are set up.
EditorRegistry& registry() {
  static EditorRegistry r;
  return r;
}

// Registering and taking must arrive at the same key: "/a/b/../c" becomes "/a/c". Symbolic links
// are not resolved, and a path that cannot be made absolute is used as given.
std::string normalPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace

void setEditorNotificationSink(EditorNotificationSink sink) {
  EditorRegistry& r = registry();
  const std::lock_guard<std::mutex> held(r.lock);
  r.sink = std::move(sink);
}

void registerEditorFile(const std::string& path, OSType sender) {
  if (path.empty() || sender == kBlankFourCharCode) return;
  EditorRegistry& r = registry();
  const std::lock_guard<std::mutex> held(r.lock);
  r.senders[normalPath(path)] = sender;
}

OSType takeEditorSenderForFile(const std::string& path) {
  if (path.empty()) return kBlankFourCharCode;
  EditorRegistry& r = registry();
  const std::lock_guard<std::mutex> held(r.lock);
  const auto found = r.senders.find(normalPath(path));
  if (found == r.senders.end()) return kBlankFourCharCode;
  // Copied before the erase, which invalidates found.
  const OSType sender = found->second;
  r.senders.erase(found);
  return sender;
}

std::string editorFileURI(const FSRef* file) {
  const std::string path = file ? POSIXPathOfFSRef(file) : std::string();
  return path.empty() ? std::string() : "file://" + percentEncode(path);
}

OSErr sendEditorNotification(SInt16 kind, const FSRef* file, const FSRef* newFile, OSType sender) {
  if (sender == kBlankFourCharCode || sender == 0) return kEventNotHandled;
  const OSType eventID = kind == kEditorFileClosed ? FOUR_CHAR_CODE("FCls")
                         : (kind == kEditorFileModified || kind == kEditorFileSavedElsewhere) ? FOUR_CHAR_CODE("FMod")
                                                                                              : kBlankFourCharCode;
  EditorNotificationSink sink;
  {
    EditorRegistry& r = registry();
    const std::lock_guard<std::mutex> held(r.lock);
    // Copied, so a sink may call back into this registry: the mutex is not recursive.
    sink = r.sink;
  }
  // The sink is called without the registry's lock held.
  if (!sink) return kEventNotHandled;
  return sink(kind, eventID, editorFileURI(file), kind == kEditorFileSavedElsewhere ? editorFileURI(newFile) : "",
              sender);
}

}  // namespace od
