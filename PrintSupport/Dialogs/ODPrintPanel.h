// The print panel and the page-setup panel: Qt's print dialog (the CUPS printers and
// "Print to File (PDF)", copies, page range, paper and orientation) with the print
// accessory and a page preview as its options tab, and Qt's page-setup dialog. What the
// user chose comes back as an answer applied to the job's print info.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/Printing/NSPrintOperation.h"

class QWidget;

namespace od {

class ODPrintAccessoryViewController;

struct ODPrintPanelRequest {
  NSPrintInfoPtr printInfo;
  /// The options tab (the panel takes it over); may be null.
  ODPrintAccessoryViewController* accessory = nullptr;
  /// Further option tabs in their order, each titled by its window title (the panel
  /// takes them over).
  std::vector<QWidget*> extraTabs;
  /// Makes a print operation for the preview; null shows none.
  std::function<std::shared_ptr<NSPrintOperation>()> previewOperation;
  QString title;
};

struct ODPrintPanelAnswer {
  /// The CUPS destination; empty with a file.
  std::string printer;
  /// The PDF file to write ("Print to File").
  std::string outputFile;
  int copies = 1;
  /// 0: all pages.
  int firstPage = 0, lastPage = 0;
  std::string paperName;
  CGSize paperSize{0, 0};
  int orientation = -1;
};

using ODPrintPanelRunner = std::function<std::optional<ODPrintPanelAnswer>(const ODPrintPanelRequest&)>;
/// Replaces the panel (the real one when null); answers the one replaced. Tests answer
/// the panel as the user would.
ODPrintPanelRunner setPrintPanelRunner(ODPrintPanelRunner runner);
/// Runs the print panel; none when the user cancelled.
std::optional<ODPrintPanelAnswer> runPrintPanel(const ODPrintPanelRequest& request);
/// Puts the user's choice into the print info (destination, copies, range, paper).
void applyPrintPanelAnswer(NSPrintInfo& info, const ODPrintPanelAnswer& answer);

using ODPageSetupRunner = std::function<bool(NSPrintInfo& info)>;
ODPageSetupRunner setPageSetupRunner(ODPageSetupRunner runner);
/// Runs the page-setup panel on the print info; true when the user changed it.
bool runPageSetupPanel(NSPrintInfo& info);

}  // namespace od
