// The print preview's page: the sheet drawn to scale in a view, the printable area from
// the margins (not raised for the header and footer lines, unlike the printout), the
// header band at its top (file name and date), the footer band at its bottom (page
// number) and the image placed in what is left by the single-image rules.
#pragma once

#include <optional>
#include <string>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "PrintSupport/ODPrintGeometry.h"

namespace od {

struct ODPrintPreviewLayout {
  CGSize paper{0, 0};
  /// In view points (origin bottom left of the view).
  CGRect sheet = CGRectZero;
  double scale = 0;
  // In paper points.
  CGRect printable = CGRectZero;
  CGRect headerBand = CGRectZero;
  CGRect footerBand = CGRectZero;
  CGRect imageFrame = CGRectZero;
  ODPrintPlacement placement;
  /// A paper rectangle in view points.
  CGRect toView(CGRect r) const {
    return CGRectMake(sheet.origin.x + scale * r.origin.x, sheet.origin.y + scale * r.origin.y, scale * r.size.width,
                      scale * r.size.height);
  }
};

/// The paper of the shared print info, turned by the image's shape with automatic
/// orientation on (landscape when wider than tall, else portrait).
CGSize ODPrintPreviewPaper(CGSize paper, bool smartOrientation, double imageWidth, double imageHeight);
/// The sheet for the paper inside the view inset by 1 point, centred, never enlarged, in
/// whole points.
CGRect ODPrintPreviewSheet(CGSize view, CGSize paper);
/// The whole page for an image of the pixel size from the document (resolution,
/// caption) and the settings in the user defaults.
ODPrintPreviewLayout ODPrintPreviewLayoutFor(CGSize view, CGSize paper, double pixelWidth, double pixelHeight,
                                             ODImageDocumentDataBridge* document);
/// The preview's band heights: the header band with any of the three switches on, the
/// footer band with the page number on.
double ODPrintPreviewHeaderHeight();
double ODPrintPreviewFooterHeight();
/// The name the preview shows: the document's file name, or "untitled.image".
std::string ODPrintPreviewFileName(ODImageDocumentDataBridge* document);

}  // namespace od
