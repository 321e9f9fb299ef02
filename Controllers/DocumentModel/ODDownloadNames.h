// Where a file downloaded from an address the user gave lands: the server's suggested
// name made safe as one file name of the downloads folder, and a free name there, so
// that no download replaces a file the user has.
#pragma once

#include <string>
#include <string_view>

namespace od {

/// The name a server suggests: the filename of a Content-Disposition header
/// (filename="…" or filename=…), else the address's last path segment (query and
/// fragment left out, percent escapes decoded); may be empty.
std::string suggestedDownloadName(std::string_view contentDisposition, std::string_view url);
/// The suggested name as a file name of one folder: only its last path part, without
/// control characters and without leading dots and blanks; "download" when nothing is left.
std::string safeDownloadFileName(std::string_view suggested);
/// The folder downloads go to: the user's Downloads folder, else the Desktop.
std::string defaultDownloadsFolder();
/// The path of the safe name in the folder when it is free, else "name 1.ext",
/// "name 2.ext" … the first free one.
std::string freeDownloadPath(const std::string& folder, std::string_view suggested);
/// Moves the finished file into the folder under the first free form of the safe name,
/// never replacing a file (one that appears meanwhile moves it to the next number).
/// The new path; empty when it could not be moved (the file is left where it was).
std::string placeDownloadedFile(const std::string& finished, const std::string& folder, std::string_view suggested);

}  // namespace od
