#include "Backend/Shared/Batch/PICTConversion.h"

#include "Backend/Formats/PDF/PDFWriter.h"
#include "Backend/Shared/Batch/BatchKindSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

bool convertPICTFileToPDF(ODBContextManager* context, const FSRef* source, const FSRef* folder,
                          const std::string& name) {
  if (!context || !source || !folder || name.empty()) return false;
  const std::shared_ptr<ODDocumentData> document = openBatchSourceSilently(context, *source);
  if (!document || document->bildPtr()->Format != FOUR_CHAR_CODE("PICT")) return false;
  CGContextRef image = getCurrentImageContext(document.get());
  const T_BildRecS* r = document->bildPtr();
  // The reader draws the picture at the size of its bounding box.
  const CGFloat width = CGFloat(r->Breite), height = CGFloat(r->Hoehe);
  if (!image || width < 1 || height < 1) return false;
  // QuickDraw's pixels go into the page exactly, each a rectangle of it.
  ODPDFContext* pdf = nullptr;
  if (createPDFContextForFile(folder, name, &pdf) != noErr || !pdf) return false;
  drawBitmapAsPDFPage(image, &pdf, 72, 72);
  // An unfinished file never takes the name.
  const bool written = finishPDFContext(&pdf);
  if (pdf) closePDFContext(&pdf);
  return written;
}

}  // namespace od
