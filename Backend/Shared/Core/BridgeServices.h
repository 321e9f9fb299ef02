// The preferences bridge's service members that reach files: the user's profile list,
// the application's temporary folder and the sort of files by their QR codes.
#pragma once

#include <string>
#include <vector>

#include "Backend/Utils/ProgressReporter.h"

namespace od {

/// Two lists: the profiles' paths, then their names (descriptions for installed
/// profiles), in the same order. The system list holds the installed display, input
/// and abstract profiles, the printer list the output profiles, the user list the
/// files of the application's "Profiles" folder.
std::vector<std::vector<std::string>> systemColorProfileURLsWithNames();
std::vector<std::vector<std::string>> printerColorProfileURLsWithNames();
std::vector<std::vector<std::string>> userColorProfileURLsWithNames();

/// The folder of the application's temporary files (the private temporary folder of
/// this process); empty when it cannot be had.
std::string temporaryFolderPath();
/// The same path after making sure the folder exists.
std::string temporaryFolder();
inline std::string undoTemporaryPath() { return temporaryFolderPath(); }

/// Sorts the files (paths) into subfolders by the kind's rule (0 to 5, see
/// sortFilesIntoFolders); a path that names no existing file is left out.
/// *notice (when given) names each file left where it was, with its reason.
void sortIntoSubfolder(const std::vector<std::string>& paths, int kind, std::string* notice = nullptr);
/// Sorts the files (paths) into folders named after their QR codes through the shared
/// context; a path that names no existing file is left out.
void sortIntoSubfolderDependingQRCode(const std::vector<std::string>& paths, ProgressCallback callback,
                                      void* context);

}  // namespace od
