/*
 * Turns clipboard data into pictures. A dictionary of named representations is narrowed down to
 * one index, that representation is decoded into a document, and the result becomes a new
 * document, a floating selection in a target, or pixels drawn into the target's existing
 * selection. PICT, PDF, PNG, TIFF and icns data go to their own readers, some of them by way of a
 * temporary file, while raw ARGB pixels are unpacked here. Pastes into a target decode into a
 * separate document first, so data that cannot be read leaves the target as it was.
 */
#include "Backend/Formats/Codec/PasteboardImport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "Backend/Formats/Codec/IconFamily.h"
#include "Backend/Formats/Codec/PICTReader.h"
#include "Backend/Formats/PDF/PDFReader.h"
#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/ImageOps/FlattenedImage.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/ImageIO/CGImageSource.h"

namespace od {

// The position is the type number used throughout: 0 to 4 are pictures a reader can open, 5 is raw
// pixels and 6 their row bytes. The last chosen type is kept in the preferences as such a number,
// so a reordered list would make it point to another type.
const char* const kPasteboardKeys[7] = {"PICTData", "PDFData", "PNGData", "TIFFData",
                                        "ICNSData", "PixBData", "RowBData"};

namespace {

constexpr int kPasteboardAlertKind = 5;
// Atomic because a setter on one thread may meet a paste being read on another.
std::atomic<bool> gUseLastSelection{false};

// Null for an index outside 0 to 6, such as the -1 of a cancelled choice, and for a key that is
// absent. An entry with no bytes still counts as present. The pointer leads into the dictionary
// and lasts no longer than its entry.
const std::vector<UInt8>* representation(const PasteboardDictionary& dictionary, SInt32 index) {
  if (index < 0 || index > 6) return nullptr;
  const auto it = dictionary.find(kPasteboardKeys[index]);
  return it == dictionary.end() ? nullptr : &it->second;
}

/// The document's file name replaced (a document without a file gets the name).
void renameDocumentFileURL(ODDocumentData* document, const std::string& name) {
  // Everything up to the last slash stays: a URL ending in Pictures/cat.tif renamed to ARGB ends
  // in Pictures/ARGB.
  const std::string& url = document->fileURL();
  const std::size_t slash = url.rfind('/');
  document->setFileURL(slash == std::string::npos ? name : url.substr(0, slash + 1) + name);
}

/// A temporary file "Clipboard n.ext" holding the data, deleted with the holder.
struct TemporaryCopy {
  FSRef ref{};
  std::string name;
  std::string path;
  // True once the data is written in full, the file closed and its reference obtained; callers
  // test it before they use the other fields.
  bool made = false;
  TemporaryCopy(const std::vector<UInt8>& data, const std::string& extension) {
    FSRef folder{};
    const std::optional<std::string> unique = makeUniqueTempName("Clipboard", extension, &folder);
    if (!unique) return;
    name = *unique;
    // Set before the file is opened, so the destructor also removes a file that was written only
    // in part. If no unique name was found the path stays empty and nothing is removed.
    path = POSIXPathOfFSRef(&folder) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const bool written = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first in the chain so that the file is closed even after a failed write. Its
    // result counts too, since buffered bytes may reach the disk only then.
    made = std::fclose(f) == 0 && written && FSRefFromPOSIXPath(path, &ref) == noErr;
  }
  ~TemporaryCopy() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

/// Reads the representation of the index into the document; the temporary file's path
/// (PNG and TIFF) goes to *temporaryPath.
bool readRepresentation(ODBContextManager* context, ODDocumentData* document, const PasteboardDictionary& dictionary,
                        SInt32 index, std::string* temporaryPath) {
  const std::vector<UInt8>* data = representation(dictionary, index);
  // Raw pixels need a size that is not in the data, so 5 and 6 are refused here;
  // readPixelBufferData takes them with a rectangle.
  if (!data || index > 4) return false;
  // Readers that take a 32-bit length get at most 0x7FFFFFFF, so larger data cannot turn into a
  // negative length. The PDF and TIFF readers get the full size.
  const SInt32 length = SInt32(std::min<std::size_t>(data->size(), 0x7FFFFFFF));
  CodecReadArgs args;
  args.context = context;
  args.document = document;
  args.bytes = data->data();
  args.length = length;
  args.alertKind = kPasteboardAlertKind;
  switch (index) {
    case 0:
      args.fileType = FOUR_CHAR_CODE("PICT");
      return readPICTImage(args);
    case 1: {
      TemporaryCopy file(*data, "pdf");
      if (!file.made) return false;
      UInt8 cancelled = 0;
      return readPDFImage(context, document, data->data(), SInt64(data->size()), kPasteboardAlertKind, nullptr, 0,
                          file.ref, nullptr, &cancelled, 0);
    }
    case 2:
    case 3: {
      TemporaryCopy file(*data, index == 2 ? "png" : "tif");
      if (!file.made) return false;
      // The file is removed when this block ends, so the caller receives a path to a file that is
      // already gone. It serves as the document's URL, not for reading.
      if (temporaryPath) *temporaryPath = file.path;
      if (index == 3) {
        // The TIFF reader works on a copy, so whatever it does to its buffer, the PNG attempt
        // below still sees the clipboard's own bytes.
        std::vector<UInt8> copy(*data);
        if (readTIFFImage(context, document, copy.data(), SInt64(copy.size()), &file.ref, file.name,
                          kPasteboardAlertKind, nullptr, false, 0, 0, nullptr, nullptr))
          return true;
      }
      // Reached for PNG, and also for TIFF data the TIFF reader refused. In that second case no
      // file reference is passed, because the temporary file was made as a tif.
      return readPNGImage(context, document, data->data(), length, file.name, kPasteboardAlertKind, nullptr,
                          index == 2 ? &file.ref : nullptr);
    }
    case 4: return readIcnsIntoDocument(args);
  }
  return false;
}

/// The alpha rule of a paste: a target shallower than 32 bits takes no alpha; one of
/// 32 bits or more without alpha gets an opaque one when the pasted image has alpha.
void matchAlphaToTarget(ODBContextManager* context, ODDocumentData* read, ODDocumentData* target) {
  // Has to run before a caller asks for the pasted image's alpha: for a shallow target it is
  // dropped here, and the caller then finds none and makes no mask.
  if (!getCurrentAlphaContext(read)) return;
  if (getCurrentImageBitsPerPixel(target) < 32)
    setCurrentAlphaContext(read, nullptr);
  else if (!getCurrentAlphaContext(target))
    toggleDocAlphaMask(context, target);
}

CGRect wholeRect(CGContextRef c) {
  return CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(c)), CGFloat(CGBitmapContextGetHeight(c)));
}

}  // namespace

// TIFF is tried first and PNG when there is no TIFF or it cannot be decoded. Unlike
// representation(), this skips entries without bytes. Null means neither gave an image; otherwise
// the caller owns the result.
CGImageRef copyPasteboardCGImage() {
  const PasteboardDictionary dictionary = availableImageDatasInPasteboard(*generalPasteboard());
  if (const auto tiff = dictionary.find("TIFFData"); tiff != dictionary.end() && !tiff->second.empty()) {
    // The TIFF decoder reads files: the data goes through a private temporary copy.
    TemporaryCopy file(tiff->second, "tif");
    if (file.made)
      if (CGImageRef image = ODCreateImageFromFile(file.path)) return image;
  }
  if (const auto png = dictionary.find("PNGData"); png != dictionary.end() && !png->second.empty())
    return ODCreateImageFromPNGData(png->second.data(), png->second.size());
  return nullptr;
}

void setUseLastPasteboardSelection(bool on) { gUseLastSelection = on; }
bool useLastPasteboardSelection() { return gUseLastSelection; }

// Returns an index from 0 to 4, or -1 when there is nothing to take or the user cancelled. The
// type chosen last wins if the flag is on and it is present, then a single type wins without a
// question, then the dialog is asked if the preferences want it. Otherwise the first in key order
// is taken: PNG and TIFF together give 2.
SInt32 choosePasteboardImageType(ODBContextManager* context, const PasteboardDictionary& dictionary) {
  SInt32 candidate = -1, present = 0;
  for (SInt32 i = 0; i <= 4; ++i)
    if (representation(dictionary, i)) {
      if (candidate < 0) candidate = i;
      ++present;
    }
  T_ParameterRec* params = context ? context->paramPtr() : nullptr;
  // Without preferences 3, the TIFF entry, stands in for the last choice.
  const SInt32 last = params ? getParamClipboardTypeLastSelection(params) : 3;
  if (gUseLastSelection && last >= 0 && last <= 4 && representation(dictionary, last)) return last;
  if (present == 1) return candidate;
  if (params && getParamUseDefaultTypeForClipboard(params)) {
    // The dialog gets the choices as text with their sizes in bytes, for example
    // PNGData=1200,TIFFData=5000.
    std::string offered;
    for (SInt32 i = 0; i <= 4; ++i)
      if (const std::vector<UInt8>* data = representation(dictionary, i))
        offered += (offered.empty() ? "" : ",") + std::string(kPasteboardKeys[i]) + "=" + std::to_string(data->size());
    int answer = 0;
    // The lambda writes a local by reference and the next line reads it, so runOnMain has to be
    // finished with it before it returns.
    hostServices().runOnMain([&] { answer = hostServices().dialogRequest(kClipboardImportDialogRequest, offered); });
    // Read again instead of using last, which was fetched before the dialog and would miss a
    // choice stored while it was open.
    if (answer == 1) return getParamClipboardTypeLastSelection(params);
    // Cancelled (2) the paste ends; with no dialog to ask (0) the kind chosen last is
    // taken when it is there, else the first: a clipboard holding a picture as TIFF and
    // PNG (as every copy of ours does) must not refuse to paste for want of a question.
    if (answer == 2) return -1;
    return last >= 0 && last <= 4 && representation(dictionary, last) ? last : candidate;
  }
  // With nothing on offer this gives 0, and readRepresentation then fails because there is no PICT
  // entry.
  return std::max<SInt32>(candidate, 0);
}

// Expects four bytes a pixel in the order alpha, red, green, blue, with colours premultiplied, and
// takes the size from rect. Refused input returns before the old world is disposed, so the
// document is then unchanged.
bool readPixelBufferData(ODBContextManager* context, ODDocumentData* document, const std::vector<UInt8>& pixels,
                         const std::vector<UInt8>& rowBytesData, bool newDocument, CGRect rect) {
  if (!document) return false;
  const SInt64 width = SInt64(rect.size.width), height = SInt64(rect.size.height);
  if (width <= 0 || height <= 0) return false;
  // The default when no row length is supplied. A supplied one is four bytes in the machine's own
  // byte order.
  SInt64 rowBytes = SInt64(pixels.size()) / height;
  if (rowBytesData.size() == 4) {
    UInt32 stored;
    std::memcpy(&stored, rowBytesData.data(), 4);
    rowBytes = stored;
  }
  // Row bytes and the data length come from another program: every row must hold its
  // pixels and lie inside the data.
  if (rowBytes < 4 * width || rowBytes > SInt64(pixels.size()) / height) return false;
  T_BildRecS* rec = document->bildPtr();
  disposeODGWorld(&rec->BildODGWorldPtr);
  if (createODGWorld(&rec->BildODGWorldPtr, width, height, 32) != 0) return false;
  setImageDimensions(document, width, height);
  rec->BitsProPixel = 32;
  ODGWorld* world = rec->BildODGWorldPtr;
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* s = pixels.data() + y * rowBytes;
    UInt8* d = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < width; ++x, s += 4, d += 4) {
      const UInt32 a = s[0];
      d[0] = UInt8(a);
      // Premultiplied colours above their alpha would wrap: clamped.
      for (int k = 1; k <= 3; ++k) d[k] = a ? UInt8(std::min<UInt32>(s[k] * 255u / a, 255)) : s[k];
    }
  }
  commitODGWorldToCurrentLayer(document, true, true);
  // When only decoding, the caller names and finishes the document, so stopping here keeps that
  // from being done twice.
  if (!newDocument) return true;
  codecSetFormat(document, "ARGB", FOUR_CHAR_CODE("PICT"));
  rec->SpecGueltig = 0;
  renameDocumentFileURL(document, "ARGB");
  rec->FilmTyp = FOUR_CHAR_CODE("    ");
  return finishLoadedDocument(context, document, SInt64(pixels.size()), false, 0, false);
}

// Gives the lower left corner of the pasted image, with y counted upwards, so the top edge is at y
// = roomY. Horizontal kinds 1, 2, 3 are left, centre, right; vertical ones top, centre, bottom. A
// given rectangle, or 0 for either kind, uses the drop point or the top left corner instead.
CGPoint pastePlacement(SInt64 targetWidth, SInt64 targetHeight, SInt64 width, SInt64 height, SInt32 dropX,
                       SInt32 dropY, bool intoTopLeft, bool rectGiven, SInt32 horizontalKind, SInt32 verticalKind) {
  const double roomX = double(targetWidth - width), roomY = double(targetHeight - height);
  double x = intoTopLeft ? 0 : dropX, y = intoTopLeft ? roomY : dropY;
  if (rectGiven || horizontalKind == 0 || verticalKind == 0)
    return CGPointMake(std::max(std::min(x, roomX), 0.0), std::max(std::min(y, roomY), 0.0));
  switch (horizontalKind) {
    case 1: x = 0; break;
    case 2: x = roomX / 2; break;
    case 3: x = roomX; break;
  }
  switch (verticalKind) {
    case 1: y = roomY; break;
    case 2: y = roomY / 2; break;
    case 3: y = 0; break;
  }
  // Not clamped: an image 30 wider than the target, when centred, starts at -15 and hangs over
  // equally on both sides.
  return CGPointMake(x, y);
}

bool decodePasteboardImageData(ODBContextManager* context, ODDocumentData* document,
                               const PasteboardDictionary& dictionary, CGRect rect, SInt32* index,
                               std::string* temporaryPath) {
  if (!document) return false;
  const std::vector<UInt8>* pixels = representation(dictionary, 5);
  const std::vector<UInt8>* rowBytes = representation(dictionary, 6);
  // Raw pixels take precedence over the picture types, but need their row bytes and a size. If
  // they turn out unreadable the decoding fails; no other type is tried.
  if (pixels && rowBytes && rect.size.width != 0 && rect.size.height != 0) {
    if (index) *index = 5;
    return readPixelBufferData(context, document, *pixels, *rowBytes, false, rect);
  }
  const SInt32 chosen = choosePasteboardImageType(context, dictionary);
  // Stored before the reading, so the caller learns the chosen type even when that fails; it may
  // be -1.
  if (index) *index = chosen;
  return readRepresentation(context, document, dictionary, chosen, temporaryPath);
}

bool readPasteboardImageData(ODBContextManager* context, ODDocumentData* document,
                             const PasteboardDictionary& dictionary, const ODSelectionRegion* outline, SInt32 dropX,
                             SInt32 dropY, CGRect rect, bool newDocument, ODDocumentData* target,
                             SInt32 horizontalKind, SInt32 verticalKind) {
  // A paste needs a target, a new document does not.
  if (!document || (!newDocument && !target)) return false;
  SInt32 index = -1;
  std::string temporaryPath;
  if (!decodePasteboardImageData(context, document, dictionary, rect, &index, &temporaryPath)) return false;
  T_BildRecS* rec = document->bildPtr();
  if (newDocument) {
    rec->FilmTyp = FOUR_CHAR_CODE("    ");
    // Set for PDF alone among the types, and handed on to finishLoadedDocument below.
    rec->SpecGueltig = index == 1;
    // For PNG and TIFF the URL takes the temporary file's path. The other types that are named
    // here keep their folder and get a new last part.
    if (index == 2 || index == 3) document->setFileURL(temporaryPath);
    if (index == 4 || index == 0) {
      const char* name = index == 4 ? "icns" : "PICT";
      codecSetFormat(document, name, FOUR_CHAR_CODE("PICT"));
      renameDocumentFileURL(document, name);
    }
    if (index == 5) {
      codecSetFormat(document, "ARGB", FOUR_CHAR_CODE("PICT"));
      renameDocumentFileURL(document, "ARGB");
    }
    const std::vector<UInt8>* data = representation(dictionary, index);
    return finishLoadedDocument(context, document, data ? SInt64(data->size()) : 0, rec->SpecGueltig != 0,
                                kPasteboardAlertKind, false);
  }
  return placePasteboardImage(context, document, outline, dropX, dropY, rect, target, horizontalKind, verticalKind);
}

bool placePasteboardImage(ODBContextManager* context, ODDocumentData* document, const ODSelectionRegion* outline,
                          SInt32 dropX, SInt32 dropY, CGRect rect, ODDocumentData* target, SInt32 horizontalKind,
                          SInt32 verticalKind) {
  if (!document || !target) return false;
  // Comes before the alpha is fetched, since it may remove it from the pasted document.
  matchAlphaToTarget(context, document, target);
  CGContextRef image = getCurrentImageContext(document);
  CGContextRef alpha = getCurrentAlphaContext(document);
  if (!image) return false;
  const SInt64 w = SInt64(CGBitmapContextGetWidth(image)), h = SInt64(CGBitmapContextGetHeight(image));
  const T_BildRecS* targetRec = target->bildPtr();
  T_ParameterRec* params = context ? context->paramPtr() : nullptr;
  const CGPoint at = pastePlacement(targetRec->Breite, targetRec->Hoehe, w, h, dropX, dropY,
                                    params && getParamDragIntoTopLeft(params), rect.size.width != 0 || rect.size.height != 0,
                                    horizontalKind, verticalKind);
  // The old floating pixels are put down; the pasted image is the selection now.
  endFloatingSelection(context, target, true);
  target->setSelectionRegion(nullptr);
  if (outline) {
    auto moved = outline->copyRegion();
    const CGRect bounds = moved->bounds();
    // Shifts a copy of the outline so that the lower left corner of its bounds falls on the placed
    // image's corner, whatever position it had in its source.
    moved->offset(at.x - bounds.origin.x, at.y - bounds.origin.y);
    addRegionToSelection(context, target, *moved);
  } else {
    addRectToSelection(context, target, CGRectMake(at.x, at.y, CGFloat(w), CGFloat(h)));
  }
  CGContextRef floating = nullptr;
  // At equal depth the pixels are shared by an extra reference; otherwise they are drawn into a
  // new context in the target's format. Both ways leave one reference owned here, which is
  // released after the selection has been set.
  if (CGBitmapContextGetBitsPerPixel(image) == getCurrentImageBitsPerPixel(target)) {
    floating = CGContextRetain(image);
  } else {
    floating = createContextLikeDocument(target, std::size_t(w), std::size_t(h), false);
    if (floating) ODQCopyContextRect(image, floating, nullptr, wholeRect(image), wholeRect(floating));
  }
  if (!floating) return false;
  setSelectionContext(target, floating);
  CGContextRelease(floating);
  if (alpha) {
    const std::size_t bits = getImageBitsPerComponent(target);
    // The mask must have the target's bits per component. A matching alpha is shared, and the copy
    // below is then skipped, as source and destination would be the same context.
    CGContextRef mask = CGBitmapContextGetBitsPerComponent(alpha) == bits
                            ? CGContextRetain(alpha)
                            : ODQCreateGrayBitmapContext(std::size_t(w), std::size_t(h), bits);
    if (mask && mask != alpha) ODQCopyContextRect(alpha, mask, nullptr, wholeRect(alpha), wholeRect(mask));
    setSelectionMaskContext(target, mask);
    if (mask) CGContextRelease(mask);
  }
  return true;
}

bool readPasteboardDataIntoDocument(ODBContextManager* context, ODDocumentData* document,
                                    const PasteboardDictionary& dictionary) {
  // Raw pixel entries are not considered here, and the temporary path is not asked for.
  return readRepresentation(context, document, dictionary, choosePasteboardImageType(context, dictionary), nullptr);
}

bool pasteIntoSelection(ODBContextManager* context, ODDocumentData* target, const PasteboardDictionary& dictionary,
                        SInt32 fit) {
  if (!target) return false;
  // A scratch document that lasts until the pixels have been drawn into the target's selection.
  auto read = ODDocumentData::create(context);
  if (!readPasteboardDataIntoDocument(context, read.get(), dictionary)) return false;
  return pasteDecodedImageIntoSelection(context, read.get(), target, fit);
}

bool pasteDecodedImageIntoSelection(ODBContextManager* context, ODDocumentData* read, ODDocumentData* target,
                                    SInt32 fit) {
  if (!read || !target) return false;
  // Settles the target's alpha before the selection is floated, as the mask looked up further down
  // belongs to that floating selection.
  matchAlphaToTarget(context, read, target);
  floatSelection(context, target);
  CGContextRef image = getCurrentImageContext(read);
  CGContextRef selection = getSelectionContext(target);
  if (!image || !selection) return false;
  const CGRect area = wholeRect(selection);
  // For a fit other than 1 the image is stretched over the whole selection, whatever its
  // proportions.
  CGRect placed = area;
  if (fit == 1) {
    // The image's aspect, grown to cover the selection, then fitted into it centred.
    double w = double(CGBitmapContextGetWidth(image)), h = double(CGBitmapContextGetHeight(image));
    // The other side has to be scaled first, while the old value is still there to divide by. An
    // image of 50 by 50 over a selection of 200 by 100 becomes 200 by 200.
    if (w < area.size.width) h *= area.size.width / w, w = area.size.width;
    if (h < area.size.height) w *= area.size.height / h, h = area.size.height;
    // Rect holds 16-bit coordinates in the order top, left, bottom, right, so height comes before
    // width and both are capped at 32767.
    Rect r{0, 0, SInt16(std::min(h, 32767.0)), SInt16(std::min(w, 32767.0))};
    const Rect bounds{0, 0, SInt16(std::min<double>(area.size.height, 32767)),
                      SInt16(std::min<double>(area.size.width, 32767))};
    fitRectCentered(&r, bounds);
    // Rect counts down from the top and the context up from the bottom. In a selection 100 high,
    // top 10 and bottom 60 become y = 40 and a height of 50.
    placed = CGRectMake(r.left, area.size.height - r.bottom, r.right - r.left, r.bottom - r.top);
  }
  ODQCopyContextRect(image, selection, nullptr, wholeRect(image), placed);
  CGContextRef alpha = getCurrentAlphaContext(read);
  CGContextRef mask = getSelectionMaskContext(target);
  // The alpha goes to the same place as the image, so colours and mask stay aligned; without a
  // mask in the selection it is left out.
  if (alpha && mask) ODQCopyContextRect(alpha, mask, nullptr, wholeRect(alpha), placed);
  return true;
}


}  // namespace od
