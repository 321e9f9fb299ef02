/*
 * Draws a view's pages into a PDF or into bitmaps, and delivers the PDF to a file or a CUPS
 * printer. drawPages() is the one page loop; its callers supply the functions that begin and end a
 * page on their kind of surface. runOperation() writes the PDF to a temporary first, then either
 * renames it over the output path or submits it and deletes it. CUPS is reached through a table of
 * functions filled on first use, and the submitting step itself can be exchanged.
 */
#include "Platform/AppKit/Printing/NSPrintOperation.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Platform/CarbonCore/OnDemandLibraries.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

bool ODPageLabel::empty() const {
  for (const ODPageLabelCell& cell : cells)
    if (!cell.text.string.empty()) return false;
  return true;
}

// ---- CUPS --------------------------------------------------------------------------------

namespace {

// CUPS and the two dozen libraries it brings (TLS, Kerberos, Avahi, D-Bus) are mapped
// when the first job is printed or the printers are listed: a conversion or a window that
// never prints does not pay for them at its start. When the library is missing, the
// calls fail as a printing system that refuses would (no printers, no job).
#define OD_CUPS_FUNCTIONS(X)                                                                          \
  X(cupsAddOption) X(cupsPrintFile2) X(cupsFreeOptions) X(cupsLastErrorString) X(cupsGetDests2)       \
  X(cupsFreeDests) X(cupsGetNamedDest) X(cupsCopyDestInfo) X(cupsGetDestMediaDefault) X(cupsFreeDestInfo)

// The macro's list is expanded here for the entries and again in cups() to resolve them, so a
// further CUPS call is added in that list.
struct CupsApi {
  bool loaded = false;
  OD_CUPS_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

const CupsApi& cups() {
  // The table is never deleted, so it can still be used while static objects are destroyed at
  // exit.
  static const auto* once = new OnDemandTable<CupsApi>(
      {"libcups.so.2"},
      [](OnDemandLibraries& libraries, CupsApi& table) { OD_CUPS_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
      "Nothing can be printed: CUPS could not be loaded");
  return once->table;
}

int submitThroughCups(const std::string& destination, const std::string& pdfPath, const std::string& title,
                      const ODCupsOptions& options, std::string* error) {
  const CupsApi& api = cups();
  cups_option_t* list = nullptr;
  int count = 0;
  // Each call may move the list and returns its new length, so both are carried from one option to
  // the next.
  for (const auto& [name, value] : options) count = api.cupsAddOption(name.c_str(), value.c_str(), count, &list);
  const int job =
      api.cupsPrintFile2(CUPS_HTTP_DEFAULT, destination.c_str(), pdfPath.c_str(), title.c_str(), count, list);
  api.cupsFreeOptions(count, list);
  if (job <= 0 && error) {
    const char* text = api.cupsLastErrorString();
    *error = text && *text ? text : "The printing system refused the job.";
  }
  return job > 0 ? job : 0;
}

// A static inside a function exists from its first use, whatever the order in which source files
// are initialised.
ODCupsSubmitter& currentSubmitter() {
  static ODCupsSubmitter submitter = submitThroughCups;
  return submitter;
}

// Kept per thread, so that operations drawing at the same time do not see each other.
thread_local NSPrintOperation* runningOperation = nullptr;

// Puts the previous operation back when the scope ends, also on an early return, so that an
// operation run from within another's drawing leaves the outer one current.
struct CurrentOperation {
  explicit CurrentOperation(NSPrintOperation* op) : previous(runningOperation) { runningOperation = op; }
  ~CurrentOperation() { runningOperation = previous; }
  NSPrintOperation* previous;
};

}  // namespace

ODCupsSubmitter setCupsSubmitter(ODCupsSubmitter submitter) {
  ODCupsSubmitter old = std::move(currentSubmitter());
  // An empty function brings CUPS back. The old submitter is returned so that a caller can restore
  // it later.
  currentSubmitter() = submitter ? std::move(submitter) : ODCupsSubmitter(submitThroughCups);
  return old;
}

std::vector<std::string> cupsDestinationNames() {
  std::vector<std::string> names;
  cups_dest_t* dests = nullptr;
  const int count = cups().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    // An instance is a saved set of options for a printer that is listed anyway, so only plain
    // destinations are kept.
    if (!dests[i].name || dests[i].instance) continue;
    // The default printer goes to the front, so callers can take the first name as the default
    // when there is one.
    if (dests[i].is_default)
      names.insert(names.begin(), dests[i].name);
    else
      names.emplace_back(dests[i].name);
  }
  cups().cupsFreeDests(count, dests);
  return names;
}

void applyCupsMediaMargins(NSPrintInfo& info, const std::string& destination) {
  // Cleared first, so that a missing destination or one without media data means the whole paper,
  // not the margins of the printer used before.
  info.setHardwareMargins(0, 0, 0, 0);
  if (destination.empty()) return;
  cups_dest_t* dest = cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, destination.c_str(), nullptr);
  if (!dest) return;
  if (cups_dinfo_t* dinfo = cups().cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    cups_size_t size{};
    // CUPS gives the margins in hundredths of millimetres.
    if (cups().cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, dinfo, 0, &size)) {
      // 2540 hundredths of a millimetre make an inch of 72 points: a margin of 635 becomes 18
      // points.
      const double k = 72.0 / 2540.0;
      info.setHardwareMargins(size.left * k, size.bottom * k, size.right * k, size.top * k);
    }
    cups().cupsFreeDestInfo(dinfo);
  }
  // The destination was allocated for this caller, and is freed as a list of one.
  cups().cupsFreeDests(1, dest);
}

// ---- Drawing the job -----------------------------------------------------------------------

namespace {

// Height of the label when it is set in a box of the width.
double labelHeight(const ODPageLabelCell& cell, double width) {
  CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(cell.text));
  if (!setter) return 0;
  return CTFramesetterSuggestFrameSizeWithConstraints(setter.get(), CGSize{width, 0}).height;
}

// Draws a label's cells side by side in the band, centred on the band's height.
void drawLabel(CGContextRef c, const ODPageLabel& label, CGRect band) {
  double x = band.origin.x;
  for (const ODPageLabelCell& cell : label.cells) {
    // Padding is taken out of the cell's share: in a band 400 wide, a fraction of 0.5 with 10 on
    // each side leaves 180 for the text, and the next cell starts at 200.
    const double share = band.size.width * cell.widthFraction;
    const double width = share - cell.leftPadding - cell.rightPadding;
    if (width > 0 && !cell.text.string.empty()) {
      const double h = labelHeight(cell, width);
      const CGRect box = CGRectMake(x + cell.leftPadding, band.origin.y + (band.size.height - h) / 2, width, h);
      CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(cell.text));
      if (setter)
        if (CGPtr<CTFrame> frame(CTFramesetterCreateFrame(setter.get(), box)); frame) CTFrameDraw(frame.get(), c);
    }
    // Advances past empty cells too, so they hold their place and the later cells stay in
    // position.
    x += share;
  }
}

}  // namespace

NSPrintOperation::NSPrintOperation(std::shared_ptr<ODPrintableView> view, NSPrintInfoPtr info)
    : view_(std::move(view)), info_(info ? std::move(info) : NSPrintInfo::sharedPrintInfo()) {}

std::shared_ptr<NSPrintOperation> NSPrintOperation::printOperationWithView(std::shared_ptr<ODPrintableView> view,
                                                                           NSPrintInfoPtr info) {
  // The drawing code uses the view without checking it, so a null one is turned away here.
  if (!view) return nullptr;
  return std::make_shared<NSPrintOperation>(std::move(view), std::move(info));
}

// Set only while drawPages() runs on this thread, so a view can ask about its job while drawing;
// null at other times.
NSPrintOperation* NSPrintOperation::currentOperation() { return runningOperation; }

// The context from beginPage must stay usable until endPage has been called. result.pages counts
// the pages ended successfully and is also what maxPages limits; a maxPages of 0 or less means no
// limit. On an error the function returns with completed still false.
void NSPrintOperation::drawPages(const std::function<CGContextRef(CGSize)>& beginPage,
                                 const std::function<bool()>& endPage, bool onlyRange, std::int64_t maxPages,
                                 ODPrintResult& result) {
  CurrentOperation current(this);
  NSRange range{1, std::int64_t(INT_MAX)};
  // A view that does not know its range gets a length of 0, which makes last one less than first,
  // so no page is drawn.
  if (!view_->knowsPageRange(range)) range = {1, 0};
  std::int64_t first = std::max<std::int64_t>(1, range.location);
  // Location 3 with length 4 gives pages 3 to 6.
  std::int64_t last = range.length > 0 ? range.location + range.length - 1 : first - 1;
  // Narrows the view's range to the chosen pages; a last page of 0 leaves the end open.
  if (onlyRange) {
    first = std::max<std::int64_t>(first, info_->firstPage());
    if (info_->lastPage() > 0) last = std::min<std::int64_t>(last, info_->lastPage());
  }
  for (std::int64_t page = first; page <= last && (maxPages <= 0 || result.pages < maxPages); ++page) {
    const CGRect rect = view_->rectForPage(page);
    // An empty rectangle is a normal end, so a view may give a generous range and stop the job
    // here.
    if (CGRectIsEmpty(rect)) break;
    const CGSize paper = info_->paperSize();
    CGContextRef c = beginPage(paper);
    if (!c) {
      result.error = "A page could not be begun.";
      return;
    }
    const double L = info_->leftMargin(), B = info_->bottomMargin(), T = info_->topMargin();
    const CGRect frame = view_->frame();
    CGContextSaveGState(c);
    // Puts the lower left of the page's rectangle at the margins: with its origin at (0, 700) and
    // margins of 72 and 90, the shift is (72, -610). The clip follows the shift because the
    // rectangle is in the view's coordinates.
    CGContextTranslateCTM(c, L - rect.origin.x, B - rect.origin.y);
    CGContextClipToRect(c, rect);
    view_->drawRect(c, rect);
    // Undoes the shift and the clip, since the labels below are placed on the paper itself.
    CGContextRestoreGState(c);
    if (info_->attributeBool(NSPrintHeaderAndFooter)) {
      // The file name and date line goes into the top margin, the page number into the
      // bottom margin: those are the margins the views raise for them.
      CGContextSaveGState(c);
      CGContextSetRGBFillColor(c, 0, 0, 0, 1);
      // The origin is at the lower left, so the band from paper.height - T upwards is the top
      // margin: on a page 792 high with a margin of 90 it starts at 702. The view's footer goes
      // there, and its header into the band at 0.
      if (auto footer = view_->pageFooter(); footer && !footer->empty())
        drawLabel(c, *footer, CGRectMake(L, paper.height - T, frame.size.width, T));
      if (auto header = view_->pageHeader(); header && !header->empty())
        drawLabel(c, *header, CGRectMake(L, 0, frame.size.width, B));
      CGContextRestoreGState(c);
    }
    if (!endPage()) {
      result.error = "A page could not be written.";
      return;
    }
    ++result.pages;
  }
  result.completed = true;
}

ODPrintResult NSPrintOperation::writePDF(const std::string& path, bool onlyRange) {
  ODPrintResult result;
  CGPtr<CGContext> pdf(CGPDFContextCreateWithPath(path.c_str()));
  if (!pdf) {
    result.error = "The PDF file could not be made.";
    return result;
  }
  drawPages(
      [&](CGSize paper) {
        CGPDFContextBeginPage(pdf.get(), CGRectMake(0, 0, paper.width, paper.height));
        return pdf.get();
      },
      [&] {
        const std::size_t before = CGPDFContextGetPageCount(pdf.get());
        CGPDFContextEndPage(pdf.get());
        // Ending a page returns no status here, so success is read from the page count having
        // risen by one.
        return CGPDFContextGetPageCount(pdf.get()) == before + 1;
      },
      onlyRange, 0, result);
  // Done even when drawing failed. A failure to close undoes completed, while an error already
  // reported by drawPages() is kept.
  const bool closed = CGPDFContextClose(pdf.get());
  if (result.completed && !closed) {
    result.completed = false;
    result.error = "The PDF file could not be written.";
  }
  return result;
}

// Draws from the view's first page and does not apply the page range chosen in the print info;
// only maxPages limits it.
std::vector<CGPtr<CGImage>> NSPrintOperation::renderPageImages(double pixelsPerPoint, std::int64_t maxPages) {
  std::vector<CGPtr<CGImage>> images;
  // NaN fails both comparisons and is refused too. At the limit of 8, a page of 612 x 792 points
  // takes 4896 x 6336 pixels.
  if (!(pixelsPerPoint > 0 && pixelsPerPoint <= 8)) return images;
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> page;
  ODPrintResult result;
  drawPages(
      [&](CGSize paper) -> CGContextRef {
        // Rounded up so that a partial pixel at the edge is kept: 612 points at 1.3 are 795.6, so
        // 796 pixels.
        const auto w = std::size_t(std::ceil(paper.width * pixelsPerPoint)), h = std::size_t(std::ceil(paper.height * pixelsPerPoint));
        page = CGPtr<CGContext>(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), kCGImageAlphaPremultipliedFirst));
        if (!page) return nullptr;
        CGContextSetRGBFillColor(page.get(), 1, 1, 1, 1);
        // Gives the page a white ground. It comes before the scaling because w and h are already
        // in pixels.
        CGContextFillRect(page.get(), CGRectMake(0, 0, double(w), double(h)));
        CGContextScaleCTM(page.get(), pixelsPerPoint, pixelsPerPoint);
        return page.get();
      },
      [&] {
        images.emplace_back(CGBitmapContextCreateImage(page.get()));
        page = CGPtr<CGContext>();
        return bool(images.back());
      },
      false, maxPages, result);
  return images;
}

namespace {

// A temporary file beside the target (so the rename stays on one file system); empty
// when none can be made.
std::string temporaryBeside(const std::string& target) {
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  // A bare file name has no parent folder, so the current one is used. mkstemp writes the real
  // name over the X's, which is why the pattern is returned.
  std::string pattern = ((folder.empty() ? std::filesystem::path(".") : folder) / ".odprint-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return {};
  close(fd);
  return pattern;
}

// The written PDF is a regular file with data, flushed to the disk.
bool flushWhole(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  // Must succeed before the rename: otherwise a crash could leave the new name on a file whose
  // data never reached the disk.
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// The rename itself survives a crash only once the folder is flushed. Failures are ignored, since
// the file is already in place.
void syncFolder(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

ODPrintResult NSPrintOperation::runOperation() {
  // A printer name wins over an output path when both are set.
  const bool toPrinter = !info_->printerName().empty();
  if (!toPrinter && info_->outputPath().empty()) {
    ODPrintResult none;
    none.error = "No printer and no file were chosen.";
    return none;
  }
  std::string temporary;
  if (toPrinter) {
    // A printed file is not renamed into place, so it can go into the system's temporary folder.
    // An empty TMPDIR counts as unset.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/odprint-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
      close(fd);
      temporary = pattern;
    }
  } else {
    temporary = temporaryBeside(info_->outputPath());
  }
  if (temporary.empty()) {
    ODPrintResult failed;
    failed.error = std::string("A temporary file could not be made: ") + std::strerror(errno);
    return failed;
  }
  // Only a file job is cut to the chosen pages here. A printer gets the whole document, because
  // the page-ranges option below counts pages in the full one.
  ODPrintResult result = writePDF(temporary, !toPrinter);
  if (result.completed && !toPrinter) {
    if (!flushWhole(temporary) || std::rename(temporary.c_str(), info_->outputPath().c_str()) != 0) {
      result.completed = false;
      result.error = std::string("The PDF file could not be saved: ") + std::strerror(errno);
    } else {
      syncFolder(info_->outputPath());
      // The temporary has become the output file, so the removal at the end is skipped.
      return result;
    }
  }
  if (result.completed && toPrinter) {
    ODCupsOptions options;
    options["copies"] = std::to_string(info_->copies());
    // The default range of 1 to the end sends no option. A first page of 3 with an open end in a
    // job of 10 pages sends "3-10".
    if (info_->firstPage() > 1 || info_->lastPage() > 0)
      options["page-ranges"] = std::to_string(info_->firstPage()) + "-" +
                               std::to_string(info_->lastPage() > 0 ? std::int64_t(info_->lastPage()) : result.pages);
    if (!info_->paperName().empty()) options["media"] = info_->paperName();
    std::string error;
    // A copy, so that replacing the submitter during the call does not destroy the function being
    // run.
    const ODCupsSubmitter submitter = currentSubmitter();
    if (submitter(info_->printerName(), temporary, title_, options, &error) <= 0) {
      result.completed = false;
      result.error = error.empty() ? "The printing system refused the job." : error;
    }
  }
  // Reached by printer jobs, successful or not, and by failed file jobs. A submitter must
  // therefore be done with the file when it returns.
  std::remove(temporary.c_str());
  return result;
}

}  // namespace od
