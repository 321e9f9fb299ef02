/*
 * Turns a PICT file into a one-page PDF in steps that each can end the call with a reason: read
 * the data fork, measure the picture, open the PDF, draw, finish. The picture is measured before
 * the PDF is opened, so data without a readable frame never starts a file; once it is open, each
 * way out either abandons or finishes it.
 */
#include "Backend/Shared/Batch/PICTConversion.h"

#include "Backend/Formats/Codec/PICTImage.h"
#include "Backend/Formats/PDF/PDFWriter.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

bool convertPICTFileToPDF(ODBContextManager*, const FSRef* source, const FSRef* folder, const std::string& name,
                          std::string* failure) {
  const auto fail = [&](const std::string& why) {
    if (failure) *failure = why;
    return false;
  };
  if (!source || !folder || name.empty()) return fail({});
  const std::string sourceName = getNameStringOfFSRef(source);
  void* block = nullptr;
  UInt32 length = 0;
  if (readWholeDataFork(source, &block, &length) != noErr || !block)
    return fail("The file \"" + sourceName + "\" could not be read.");
  // Frees the block on every return below; it is set up only once the read has succeeded.
  struct BlockHolder {
    void* block;
    ~BlockHolder() { freeSizedBlockRaw(&block); }
  } held{block};
  const auto* bytes = static_cast<const UInt8*>(block);

  SInt32 width = 0, height = 0;
  if (!getPICTBoundingBoxSize(bytes, length, &width, &height))
    return fail(describePICTDrawResult(PICTDrawResult::kNoPicture, sourceName));
  ODPDFContext* pdf = nullptr;
  if (createPDFContextForFile(folder, name, &pdf) != noErr || !pdf)
    return fail("The file \"" + name + "\" could not be created.");
  // Only the size counts: a frame from (100, 50) to (500, 350) gives a 400 x 300 page at 0, 0.
  const CGRect box = CGRectMake(0, 0, width, height);
  CGContextRef page = beginPDFContextPage(pdf, box);
  const PICTDrawResult drawn = page ? drawPICTDataInContext(page, box, bytes, length) : PICTDrawResult::kNoPicture;
  if (drawn != PICTDrawResult::kDrawn) {
    // A picture that does not draw whole leaves nothing, not a page of part of it.
    abandonPDFContext(&pdf);
    return fail(describePICTDrawResult(drawn, sourceName));
  }
  endPDFContextPage(pdf);
  if (!finishPDFContext(&pdf)) return fail("The file \"" + name + "\" could not be written.");
  return true;
}

}  // namespace od
