/*
 * Asks the user for print or page settings and carries the choice into an NSPrintInfo. Both panels
 * load the paper into a QPrinter, run Qt's dialog on it and read the result back with takePaper.
 * The print panel returns an ODPrintPanelAnswer, which applyPrintPanelAnswer then writes into the
 * info, while the page-setup panel writes its result itself. A runner held in a process-wide
 * static takes the dialog's place as long as it is not empty.
 */
#include "PrintSupport/Dialogs/ODPrintPanel.h"

#include <QHBoxLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <algorithm>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "PrintSupport/Dialogs/ODPrintAccessoryViewController.h"

namespace od {

namespace {

// The preview of the options tab shows the first pages only: a long queue is not
// opened file after file for it.
constexpr std::int64_t kPreviewPages = 12;

ODPrintPanelRunner& panelRunner() {
  static ODPrintPanelRunner runner;
  return runner;
}

ODPageSetupRunner& pageSetupRunner() {
  static ODPageSetupRunner runner;
  return runner;
}

// The print info's paper and orientation on a printer.
void putPaper(QPrinter& printer, const NSPrintInfo& info) {
  // QPageSize describes the upright sheet and the turn is given separately, so the sides are
  // sorted first: 842 x 595 in landscape becomes a 595 x 842 sheet plus Landscape. The fuzzy match
  // lets a size that is slightly off still find its standard format.
  const CGSize paper = info.paperSize();
  const QSizeF portrait(std::min(paper.width, paper.height), std::max(paper.width, paper.height));
  const QPageSize size(portrait, QPageSize::Point, QString::fromStdString(info.paperName()), QPageSize::FuzzyMatch);
  printer.setPageLayout(QPageLayout(size, info.orientation() == NSPaperOrientationLandscape ? QPageLayout::Landscape
                                                                                              : QPageLayout::Portrait,
                                    QMarginsF()));
}

// The size is read without the orientation applied: A4 in landscape answers 595 x 842 with
// orientation 1. Whoever uses the answer has to combine the two.
void takePaper(const QPrinter& printer, ODPrintPanelAnswer& answer) {
  const QPageLayout layout = printer.pageLayout();
  const QSizeF points = layout.pageSize().size(QPageSize::Point);
  answer.paperName = layout.pageSize().name().toStdString();
  answer.orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
  answer.paperSize = CGSize{points.width(), points.height()};
}

void paintPreview(QPrinter* printer, const std::function<std::shared_ptr<NSPrintOperation>()>& make) {
  // An empty maker or a null operation leaves the preview blank.
  auto op = make ? make() : nullptr;
  if (!op) return;
  const auto pages = op->renderPageImages(1.0, kPreviewPages);
  QPainter painter(printer);
  // The paper rectangle includes the margins, so a page image is stretched over the whole sheet.
  const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // The painter already stands on the first page; three images need two page breaks.
    if (i) printer->newPage();
    painter.drawImage(QRectF(0, 0, paper.width(), paper.height()), imageWithCGImage(pages[i].get()));
  }
}

std::optional<ODPrintPanelAnswer> runQtPrintDialog(const ODPrintPanelRequest& request) {
  QPrinter printer(QPrinter::HighResolution);
  if (request.printInfo) {
    putPaper(printer, *request.printInfo);
    if (!request.printInfo->outputPath().empty())
      printer.setOutputFileName(QString::fromStdString(request.printInfo->outputPath()));
  }
  printer.setDocName(request.title);
  QPrintDialog dialog(&printer);
  dialog.setWindowTitle(QObject::tr("Print"));
  dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                    QAbstractPrintDialog::PrintShowPageSize);
  dialog.setMinMax(1, 9999);
  // The preview has a printer of its own, so painting it does not touch the one the dialog edits.
  QPrinter previewPrinter(QPrinter::ScreenResolution);
  previewPrinter.setFullPage(true);
  if (request.printInfo) putPaper(previewPrinter, *request.printInfo);
  if (request.accessory) {
    auto* tab = new QWidget;
    tab->setWindowTitle(request.accessory->windowTitle());
    auto* row = new QHBoxLayout(tab);
    row->addWidget(request.accessory);
    if (request.previewOperation) {
      auto* preview = new QPrintPreviewWidget(&previewPrinter, tab);
      preview->setObjectName(QStringLiteral("printPreview"));
      preview->setMinimumSize(240, 300);
      // The maker is copied into the handler and called for each repaint, so the preview gets a
      // new operation every time.
      QObject::connect(preview, &QPrintPreviewWidget::paintRequested, preview,
                       [make = request.previewOperation](QPrinter* p) { paintPreview(p, make); });
      // Only changes that affect the preview repaint it, since a repaint renders up to
      // kPreviewPages pages again.
      request.accessory->setChangeObserver([preview](const std::string& keyPath) {
        if (ODPrintAccessoryViewController::keyPathsForValuesAffectingPreview().count(keyPath)) preview->updatePreview();
      });
      row->addWidget(preview, 1);
    }
    dialog.setOptionTabs({tab});
  }
  if (!request.extraTabs.empty()) dialog.setOptionTabs(QList<QWidget*>(request.extraTabs.begin(), request.extraTabs.end()));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  ODPrintPanelAnswer answer;
  // Either the file or the printer is filled in, not both. PDF output counts as a file even if a
  // printer name is set.
  if (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty())
    answer.outputFile = printer.outputFileName().toStdString();
  else
    answer.printer = printer.printerName().toStdString();
  answer.copies = std::max(1, printer.copyCount());
  // Other range choices leave both numbers at 0, which stands for all pages; a range of 3 to 5
  // answers 3 and 5.
  if (printer.printRange() == QPrinter::PageRange) {
    answer.firstPage = printer.fromPage();
    answer.lastPage = printer.toPage();
  }
  takePaper(printer, answer);
  return answer;
}

}  // namespace

// Hands back the previous runner, so a caller can restore it with a second call.
ODPrintPanelRunner setPrintPanelRunner(ODPrintPanelRunner runner) {
  return std::exchange(panelRunner(), std::move(runner));
}

std::optional<ODPrintPanelAnswer> runPrintPanel(const ODPrintPanelRequest& request) {
  if (panelRunner()) {
    // The widgets live while the runner works and are deleted afterwards, also when it answers
    // none. The request's pointers to them must not be used after that.
    auto answer = panelRunner()(request);
    // The panel owns the options tab: a stand-in lets it go as the panel would.
    delete request.accessory;
    for (QWidget* tab : request.extraTabs) delete tab;
    return answer;
  }
  return runQtPrintDialog(request);
}

void applyPrintPanelAnswer(NSPrintInfo& info, const ODPrintPanelAnswer& answer) {
  info.setPrinterName(answer.printer);
  info.setOutputPath(answer.outputFile);
  info.setCopies(answer.copies);
  info.setPageRange(answer.firstPage, answer.lastPage);
  if (!answer.paperName.empty()) info.setPaperName(answer.paperName);
  // The size comes upright, so portrait is set along with it before the chosen orientation
  // follows. With orientation -1 portrait stays if a size was given; without a size the info keeps
  // the orientation it had.
  if (answer.paperSize.width > 0 && answer.paperSize.height > 0) {
    info.setPaperSize(answer.paperSize);
    info.setOrientation(NSPaperOrientationPortrait);
  }
  if (answer.orientation == 0 || answer.orientation == 1) info.setOrientation(NSPaperOrientation(answer.orientation));
  // Comes last, when the info already has its printer, paper and orientation.
  applyCupsMediaMargins(info, answer.printer);
}

ODPageSetupRunner setPageSetupRunner(ODPageSetupRunner runner) {
  return std::exchange(pageSetupRunner(), std::move(runner));
}

bool runPageSetupPanel(NSPrintInfo& info) {
  if (pageSetupRunner()) return pageSetupRunner()(info);
  QPrinter printer(QPrinter::HighResolution);
  putPaper(printer, info);
  QPageSetupDialog dialog(&printer);
  dialog.setWindowTitle(QObject::tr("Page Setup"));
  // Nothing has been written to the info up to here, so cancelling leaves it as it was. OK returns
  // true even when the user altered nothing.
  if (dialog.exec() != QDialog::Accepted) return false;
  ODPrintPanelAnswer answer;
  takePaper(printer, answer);
  if (!answer.paperName.empty()) info.setPaperName(answer.paperName);
  if (answer.paperSize.width > 0 && answer.paperSize.height > 0) {
    info.setPaperSize(answer.paperSize);
    info.setOrientation(NSPaperOrientationPortrait);
  }
  info.setOrientation(NSPaperOrientation(answer.orientation == 1 ? 1 : 0));
  return true;
}

}  // namespace od
