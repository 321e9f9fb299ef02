/*
 * Works out the geometry of a print preview from the view size, the paper size, the image's pixel
 * size and the user defaults. ODPrintPreviewLayoutFor runs the steps in order: it orients the
 * paper, fits the sheet into the view, takes off the margins, cuts the header and footer bands
 * from what is left and places the image in the remainder. The sheet is in view points and the
 * rest in paper points, with the scale linking the two. Settings are read afresh on each call, so
 * nothing is cached here.
 */
#include "PrintSupport/ODPrintPreviewLayout.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Platform/Foundation/UserDefaults.h"
#include "PrintSupport/ODImagePrintBaseView.h"
#include "PrintSupport/ODImagePrintView.h"

namespace od {

namespace {

UserDefaults& previewPrefs() { return UserDefaults::standardUserDefaults(); }

// Rounds down, then clamps to ±32000 so that the cast stays within 16 bits: 595.9 becomes 595 and
// 50000 becomes 32000.
SInt16 quickDrawCoordinate(double v) { return SInt16(std::clamp(std::floor(v), -32000.0, 32000.0)); }

}  // namespace

CGSize ODPrintPreviewPaper(CGSize paper, bool smart, double w, double h) {
  if (!smart) return paper;
  const double longSide = std::max(paper.width, paper.height), shortSide = std::min(paper.width, paper.height);
  // The test is strict, so a square image gets portrait. A 3000 x 2000 image turns 595 x 842 paper
  // into 842 x 595.
  return w > h ? CGSize{longSide, shortSide} : CGSize{shortSide, longSide};
}

CGRect ODPrintPreviewSheet(CGSize view, CGSize paper) {
  Rect rect{0, 0, quickDrawCoordinate(paper.height), quickDrawCoordinate(paper.width)};
  const Rect bounds{1, 1, quickDrawCoordinate(view.height - 1), quickDrawCoordinate(view.width - 1)};
  fitRectCentered(&rect, bounds);
  // The QuickDraw rectangle runs down from the top; the sheet is kept from the bottom.
  const double w = rect.right - rect.left, h = rect.bottom - rect.top;
  // Flips the vertical axis: in a view 500 high, a rectangle whose bottom is at 480 gets the
  // origin y 20.
  return CGRectMake(rect.left, view.height - rect.bottom, w, h);
}

double ODPrintPreviewHeaderHeight() {
  // The page number alone also reserves this band, so switching it on takes a label's height from
  // both top and bottom.
  const bool any = previewPrefs().boolForKey("ODPrintHeaderUseFileName") ||
                   previewPrefs().boolForKey("ODPrintHeaderUseCurrentDate") ||
                   previewPrefs().boolForKey("ODPrintHeaderUsePageNumber");
  return any ? ODPrintHeaderLabelHeight() : 0;
}

double ODPrintPreviewFooterHeight() {
  return previewPrefs().boolForKey("ODPrintHeaderUsePageNumber") ? ODPrintHeaderLabelHeight() : 0;
}

std::string ODPrintPreviewFileName(ODImageDocumentDataBridge* document) {
  const std::string path = document ? document->fileURL() : std::string();
  return path.empty() ? std::string("untitled.image") : std::filesystem::path(path).filename().string();
}

ODPrintPreviewLayout ODPrintPreviewLayoutFor(CGSize view, CGSize paper, double pw, double ph,
                                             ODImageDocumentDataBridge* document) {
  ODPrintPreviewLayout out;
  out.paper = ODPrintPreviewPaper(paper, previewPrefs().boolForKey("ODPrintImageUseSmartPrintOrientation"), pw, ph);
  out.sheet = ODPrintPreviewSheet(view, out.paper);
  // Taken from the widths alone; paper without width gives 0 instead of a division by zero.
  out.scale = out.paper.width > 0 ? out.sheet.size.width / out.paper.width : 0;
  const auto margin = [](const char* key) {
    const double v = previewPrefs().doubleForKey(key) * 72;
    // A negative, infinite or NaN setting counts as no margin; 0.5 inch gives 36 points.
    return std::isfinite(v) && v > 0 ? v : 0.0;
  };
  const double L = margin("ODPrintLeftMarginInInch"), R = margin("ODPrintRightMarginInInch");
  const double T = margin("ODPrintTopMarginInInch"), B = margin("ODPrintBottomMarginInInch");
  out.printable = CGRectMake(L, B, std::max(0.0, out.paper.width - L - R), std::max(0.0, out.paper.height - B - T));
  // The header takes its height first and the footer gets the rest, so the image frame's height
  // can't go negative: with 20 points printable and labels of 15, they get 15 and 5.
  const double header = std::min(ODPrintPreviewHeaderHeight(), out.printable.size.height);
  const double footer = std::min(ODPrintPreviewFooterHeight(), out.printable.size.height - header);
  out.headerBand = CGRectMake(L, CGRectGetMaxY(out.printable) - header, out.printable.size.width, header);
  out.footerBand = CGRectMake(L, B, out.printable.size.width, footer);
  out.imageFrame = CGRectMake(L, B + footer, out.printable.size.width, out.printable.size.height - header - footer);

  ODPrintPlacementInput in;
  in.pixelWidth = pw;
  in.pixelHeight = ph;
  in.xDpi = document ? document->imageXDpi() : 72;
  in.yDpi = document ? document->imageYDpi() : 72;
  in.sizeMode = previewPrefs().integerForKey("ODPrintImageSize");
  in.fitMode = previewPrefs().integerForKey("ODPrintImageFitToPageMode");
  in.position = previewPrefs().integerForKey("ODPrintImagePosition");
  in.customScale = previewPrefs().integerForKey("ODPrintImageCustomScale");
  in.customPoints = ODPrintDisplayUnitToPoints(previewPrefs().doubleForKey("ODPrintImageCustomWidthHeight"));
  if (auto caption = ODPrintDocumentCaption(document)) in.caption = ODPrintCaptionText(*caption);
  // The image frame's own coordinates, then moved with the frame.
  out.placement = ODPrintPlaceImage(in, out.imageFrame.size);
  // Moves the origin only: with left and bottom margins of 36 and a footer of 15, (10, 20) becomes
  // (46, 71).
  const auto shift = [&](CGRect r) {
    return CGRectMake(r.origin.x + out.imageFrame.origin.x, r.origin.y + out.imageFrame.origin.y, r.size.width, r.size.height);
  };
  out.placement.image = shift(out.placement.image);
  if (out.placement.text) out.placement.textBox = shift(out.placement.textBox);
  return out;
}

}  // namespace od
