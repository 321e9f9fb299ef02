// The image window's page commands on multipage files: every page into a file of its
// own (TIFF or PDF) beside the chosen name, a range of PDF pages exported into a new
// PDF, and an empty page appended to a PDF. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace od {

class ODImageDocumentWindowController;

/// The files a split writes for the chosen destination: one per page, in the folder.
std::vector<std::string> splitTargets(const std::string& destination, const std::string& extension,
                                      std::int64_t pageCount);

/// Splits the window's multipage file into single files named after destination; an
/// existing page file is replaced only after the user agrees, and a page that could not
/// be written is named. False when the split did not write every page.
bool splitMultipageFile(ODImageDocumentWindowController& window, const std::string& destination,
                        const std::string& extension);
/// Exports the pages the text names into a new PDF; a text naming no page of the file
/// is refused. False when nothing was written.
bool exportPDFPageRange(ODImageDocumentWindowController& window, const std::string& rangeText,
                        const std::string& destination);

/// Runs "splitMultipageTIFFinTIFFs:", "splitMultipagePDFinPDFs:", "exportPageRangeAsPDF:"
/// or "addEmptyPageAsLastPage:" with their panels; false for any other action.
bool performPageCommandAction(ODImageDocumentWindowController& window, std::string_view action);

}  // namespace od
