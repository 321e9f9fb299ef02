// The ways to make a file operation: from the parameters the undoable actions keep, or
// through one factory per kind.
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Browser/FileSystemModel/ODFSFileOperation.h"
#include "Browser/FileSystemModel/ODFSFileTrashOperation.h"
#include "Browser/FileSystemModel/ODFileOperation.h"

#include <mutex>

namespace od {
namespace {

// Guards the function held by kindFactory(): the setter replaces it and
// fileOperationWithParameters copies it, each under this lock.
std::mutex gKindFactoryLock;
// Hands out a reference to the one stored function, so a caller must hold gKindFactoryLock for as
// long as it uses that reference. The function is empty until one is set.
std::function<ODFileOperation::Ptr(const ODFileOperationParameters&)>& kindFactory() {
  static std::function<ODFileOperation::Ptr(const ODFileOperationParameters&)> factory;
  return factory;
}

}  // namespace

// Replaces the previous factory. After an empty function is set, types 1, 7, 8, 10 and 11 give
// null again, while the copy and move types work without it.
void setFileOperationKindFactory(std::function<ODFileOperation::Ptr(const ODFileOperationParameters&)> factory) {
  std::lock_guard guard(gKindFactoryLock);
  kindFactory() = std::move(factory);
}

// The type number picks the class: type 3 with files {"/a/b.jpg"} and directory "/c" gives an
// ODFSFileMoveWithXMPOperation on that file and folder. Callers must expect null, which stands for
// no type, an unknown number such as 0 or 12, or a kind whose factory is not set or declines.
ODFileOperation::Ptr ODFileOperation::fileOperationWithParameters(const ODFileOperationParameters& parameters) {
  if (!parameters.type) return nullptr;
  const std::vector<std::string>& files = parameters.files;
  const std::string& directory = parameters.directory;
  Ptr operation;
  switch (*parameters.type) {
    case 2: operation = operationMoveFiles(files, directory); break;
    case 3: operation = operationMoveFilesWithXMP(files, directory); break;
    case 4: operation = operationCopyFiles(files, directory); break;
    case 5: operation = operationCopyFilesWithXMP(files, directory); break;
    case 6: operation = operationCopyFilesWithIndex(files, directory); break;
    case 9: operation = operationCopyFilesMixed(files, directory); break;
    case 1:
    case 7:
    case 8:
    case 10:
    case 11: {
      // The function is copied under the lock and called after its release. A factory that itself
      // calls setFileOperationKindFactory would otherwise deadlock, since std::mutex is not
      // recursive.
      std::function<Ptr(const ODFileOperationParameters&)> factory;
      {
        std::lock_guard guard(gKindFactoryLock);
        factory = kindFactory();
      }
      // The assignment inside the condition also catches a factory that answers null, so operation
      // is set whenever the code after the switch uses it.
      if (!factory || !(operation = factory(parameters))) return nullptr;
      break;
    }
    default: return nullptr;
  }
  // An unset option leaves the operation's own setting alone; an explicit false is passed on just
  // like true.
  if (parameters.shouldRename) operation->setShouldRename(*parameters.shouldRename);
  return operation;
}

// Needs no factory, so type 10 is named "Transfer" even where no operation can be made for it.
// Type 1 is the reverse: a factory may make it, but it has no name here.
std::optional<std::string> ODFileOperation::fileOperationNameFromParameters(const ODFileOperationParameters& parameters) {
  if (!parameters.type) return std::nullopt;
  switch (*parameters.type) {
    case 2:
    case 3: return localized("Move Files");
    case 4:
    case 5:
    case 6: return localized("Copy Files");
    case 7: return localized("Make Alias");
    case 8: return parameters.description;
    case 9: return localized("Copy Files mixed");
    case 10: return localized("Transfer");
    case 11: return localized("Remove from camera");
    default: return std::nullopt;
  }
}

ODFileOperation::Ptr ODFileOperation::operationCopyFiles(const std::vector<std::string>& files,
                                                         const std::string& directory) {
  return std::make_shared<ODFSFileCopyOperation>(files, directory);
}

ODFileOperation::Ptr ODFileOperation::operationCopyFilesMixed(const std::vector<std::string>& files,
                                                              const std::string& directory) {
  return std::make_shared<ODFSFileCopyOperationMixed>(files, directory);
}

ODFileOperation::Ptr ODFileOperation::operationCopyFilesWithXMP(const std::vector<std::string>& files,
                                                                const std::string& directory) {
  return std::make_shared<ODFSFileCopyWithXMPOperation>(files, directory);
}

ODFileOperation::Ptr ODFileOperation::operationCopyFilesWithIndex(const std::vector<std::string>& files,
                                                                  const std::string& directory) {
  return std::make_shared<ODFSFileCopyOperationWithIndex>(files, directory);
}

ODFileOperation::Ptr ODFileOperation::operationMoveFiles(const std::vector<std::string>& files,
                                                         const std::string& directory) {
  return std::make_shared<ODFSFileMoveOperation>(files, directory);
}

ODFileOperation::Ptr ODFileOperation::operationMoveFilesWithXMP(const std::vector<std::string>& files,
                                                                const std::string& directory) {
  return std::make_shared<ODFSFileMoveWithXMPOperation>(files, directory);
}

// No type number in fileOperationWithParameters leads here, so a trash operation is made by
// calling this directly.
ODFileOperation::Ptr ODFileOperation::operationTrashFiles(const std::vector<std::string>& files) {
  return std::make_shared<ODFSFileTrashOperation>(files);
}

}  // namespace od
