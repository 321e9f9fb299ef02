// The print commands: an open image printed with the print panel (its options tab and
// preview), its print preview dialog, the page-setup panel, and a list of files and
// folders printed as one queue. A job's end is reported: a failure (the PDF not written,
// the printer refusing the job) shows its message; files of a queue that could not be
// opened are listed in one note at the end; a cancelled panel prints and reports nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

class QWidget;

namespace od {

struct ODPrintJobReport {
  /// The user confirmed the panel (or no panel was shown).
  bool ran = false;
  /// The PDF was completed and written or accepted by the printer.
  bool succeeded = false;
  std::int64_t pages = 0;
  std::string error;
  /// Files of a queue that could not be opened.
  std::vector<std::string> notPrinted;
};

/// Prints the open image (the document's data and its display name).
ODPrintJobReport ODPrintImageDocument(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                      const std::string& displayName, bool showPanel = true);
/// Shows the print preview of the open image; with OK the image is printed.
ODPrintJobReport ODPrintPreviewImageDocument(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                             const std::string& displayName);
/// The page-setup panel on the shared print info, keeping the page format when asked.
/// With automatic orientation on and the open image given, the panel shows the
/// orientation that image's print takes; choosing the other one there turns automatic
/// orientation off, so that the print follows what the panel showed.
bool ODRunPageLayout(const std::shared_ptr<ODImageDocumentDataBridge>& data = nullptr);
/// Prints files and folders (their files to the folder depth setting plus one, without
/// the extensions of the ignore list) as one queue.
ODPrintJobReport ODPrintForPaths(const std::vector<std::string>& paths, bool showPanel = true);
/// Asks for files and folders, then prints them as one queue.
ODPrintJobReport ODPrintFolder(QWidget* host);
/// Replaces the panel that asks for the files and folders (the real one when null);
/// answers the one replaced. Tests choose the files as the user would.
using ODPrintFolderPanel = std::function<std::optional<std::vector<std::string>>(QWidget* host)>;
ODPrintFolderPanel setPrintFolderPanel(ODPrintFolderPanel panel);

/// Prints a catalogue: the folders (the chosen ones followed by their subfolders) and
/// the files, named after the root folder. With no printable image the user is told so
/// and nothing is printed.
ODPrintJobReport ODPrintCatalog(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                                const std::string& root, bool showPanel = true);
/// The chosen folders, each followed by its subfolders down to the depth, sorted by name.
std::vector<std::string> ODCatalogFoldersWithSubfolders(const std::vector<std::string>& chosen, int depth);
/// Asks for folders, then prints them as a catalogue with their subfolders to depth 10.
ODPrintJobReport ODPrintForCatalog(QWidget* host);
/// Replaces the panel that asks for the catalogue's folders (the real one when null).
ODPrintFolderPanel setPrintCatalogFolderPanel(ODPrintFolderPanel panel);

}  // namespace od
