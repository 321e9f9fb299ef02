// The clipboard and drag members of the model: the forms a copied selection puts on a
// pasteboard, and pasting such forms back at a point, at a stored or computed position,
// into the selection, the alpha or the green channel. The position is worked out here;
// decoding and placing the image is the core's paste.
//
// Region, rectangle and position data may come from any program: they are checked for
// their exact sizes, and a region goes through the restricted unarchiver only below a
// size cap.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/Editing/SelectionCommands.h"
#include "Backend/Shared/EditingOperations/ClipboardData.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"

namespace od {

/// What pasted region data gives: the outline's archive when it is one (and not too
/// large), and whether that outline is a rectangle.
struct ODPastedRegionForm {
  // Borrowed from the caller's pasteboard data, not copied, so that data must stay alive until
  // performPaste has returned. Null stands for data that is absent, empty, too large or not
  // readable as a path.
  const std::vector<std::uint8_t>* archive = nullptr;
  // Starts true so that a paste without a usable outline is treated as a rectangle and
  // performPaste picks the rectangle tool.
  bool rectangular = true;
};

namespace {

using Bytes = std::vector<std::uint8_t>;
using PasteboardData = ODImageDocumentDataBridge::PasteboardData;

/// An outline archive beyond this is not read: no selection outline needs it.
constexpr std::size_t kMaxODPastedRegionFormBytes = std::size_t(16) << 20;
// The two tools a successful paste can leave current: 2 when the pasted outline is not a
// rectangle, 3 when it is one or when there is no outline.
constexpr std::int32_t kLassoTool = 2;
constexpr std::int32_t kRectangleTool = 3;

// The preference record of the shared context, or null while there is no such context. Each user
// checks for null and then goes on without preferences.
T_ParameterRec* clipboardParams() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->paramPtr() : nullptr;
}

// Packs the values one after another in the machine's own byte order, with no count or header, so
// two values make 16 bytes and four make 32. readPastedDoubles takes the same layout back and
// tells the forms apart by those sizes alone.
Bytes doublesAsBytes(std::initializer_list<double> values) {
  Bytes bytes(values.size() * sizeof(double));
  std::size_t at = 0;
  for (double v : values) {
    std::memcpy(bytes.data() + at, &v, sizeof v);
    at += sizeof v;
  }
  return bytes;
}

/// The doubles of data of exactly count doubles, all finite; false for anything else.
bool readPastedDoubles(const PasteboardData& data, std::size_t count, double* out) {
  // The size is compared before the copy, so memcpy cannot read past the data. A rectangle needs
  // exactly 32 bytes and a position exactly 16; 33 bytes are refused as a whole rather than cut
  // down.
  if (!data || data->size() != count * sizeof(double)) return false;
  // The values are already in out when the finite check fails, so callers may use out only after a
  // true result.
  std::memcpy(out, data->data(), count * sizeof(double));
  return std::all_of(out, out + count, [](double v) { return std::isfinite(v); });
}

// Sorts the pasted region data for a PasteRequest. Whatever cannot be used gives the default form,
// no archive and rectangular, so a bad region does not stop the paste; it only costs it the
// outline.
ODPastedRegionForm readPastedRegionForm(const PasteboardData& data) {
  ODPastedRegionForm region;
  // The size cap has to come before createPathFromArchive, since it is what keeps an oversized
  // archive from being unpacked at all.
  if (!data || data->empty() || data->size() > kMaxODPastedRegionFormBytes) return region;
  CGPtr<CGPath> path(createPathFromArchive(*data));
  if (!path) return region;
  // Takes the address of the vector inside the optional; the result is therefore valid only as
  // long as the caller's data is.
  region.archive = &*data;
  auto outline = ODBezierPath::bezierPathWithCGPath(path.get());
  // A path from which no bezier path can be made counts as a rectangle, like missing data.
  region.rectangular = !outline || outline->isRectangular();
  return region;
}

/// A position for the core, which takes whole pixels truncated toward zero.
SInt32 corePixel(double v) {
  // NaN and the infinities must go first: clamp does not catch NaN, and converting NaN to an
  // integer is undefined.
  if (!std::isfinite(v)) return 0;
  // Both limits of a 32-bit integer are exact as doubles, so clamping to them loses nothing.
  constexpr double low = std::numeric_limits<SInt32>::min(), high = std::numeric_limits<SInt32>::max();
  // The clamp comes before the conversion because a double outside the integer's range has no
  // defined result. So 49.5 becomes 49, -2.7 becomes -2 and 3e9 becomes 2147483647.
  return SInt32(std::trunc(std::clamp(v, low, high)));
}

/// Switches dragIntoTopLeft off while it lives and puts the noted value back.
class DragIntoTopLeftOff {
 public:
  // Looks the record up once and keeps the pointer, so the destructor writes to the same record
  // the value was read from. Without a record both ends do nothing.
  DragIntoTopLeftOff() : params_(clipboardParams()) {
    if (!params_) return;
    noted_ = getParamDragIntoTopLeft(params_);
    setParamDragIntoTopLeft(params_, 0);
  }
  // Runs on every way out of the enclosing function, so the preference comes back after a failed
  // paste as well as after a good one.
  ~DragIntoTopLeftOff() {
    if (params_) setParamDragIntoTopLeft(params_, noted_);
  }
  // A copy would write the noted value back a second time, at the end of its own life, so copying
  // and assigning are ruled out.
  DragIntoTopLeftOff(const DragIntoTopLeftOff&) = delete;
  DragIntoTopLeftOff& operator=(const DragIntoTopLeftOff&) = delete;

 private:
  T_ParameterRec* params_;
  SInt32 noted_ = 0;
};

}  // namespace

// A paste with everything worked out: the core's call and, on success, the tool, the
// refresh and the outline notice.
struct ODImageDocumentDataBridge::PasteRequest {
  // Points at the caller's dictionary. A request is built and used within one call and must not be
  // kept beyond it.
  const PasteboardDictionary* data = nullptr;
  bool isDrag = false;
  ODPastedRegionForm region;
  // All zero when the pasted rectangle was absent or malformed; the position formulas then work
  // with a width and height of 0.
  CGRect rect{};
  // A pointer to an optional, so there are two ways to have no profile: a null pointer, or a
  // pointer to an empty optional. performPaste treats both alike.
  const PasteboardData* icc = nullptr;
  // Measured from the bottom left of the image. They stay doubles until performPaste hands them to
  // corePixel, so halves from centring are cut there and nowhere earlier.
  double x = 0, y = 0;
  // Alignment codes as pasteAligned uses them, 1 to 3 on each axis; 0 means that x and y alone
  // give the place.
  SInt32 horizontal = 0, vertical = 0;
  // False for a local drag, which leaves the current tool as it was.
  bool setTool = true;
};

// The common end of the positioned pastes: rebuilds the outline, calls the core and, after a
// success, sets the tool, refreshes the image context and sends the change notice, in that order.
// A failure returns before any of these three steps.
bool ODImageDocumentDataBridge::performPaste(const PasteRequest& request) {
  ODDocumentData* document = _docData.get();
  std::shared_ptr<ODSelectionRegion> outline;
  // The core receives a raw pointer to this outline, so the shared pointer has to live across the
  // call below. It stays null when the region form has no archive.
  if (request.region.archive) outline = pastedSelectionOutline(request.region.archive, nullptr, document);
  // The first star reaches the optional and the second its bytes; the test before it makes sure
  // that neither is missing.
  const Bytes* icc = request.icc && *request.icc ? &**request.icc : nullptr;
  const bool pasted = pasteImageDataIntoDocument(sharedContext(), document, *request.data, request.isDrag,
                                                 outline.get(), icc, corePixel(request.x), corePixel(request.y),
                                                 request.rect, request.horizontal, request.vertical);
  // By now pasteRequest has already taken the old selection off, so a failed paste keeps the tool
  // but not that selection.
  if (!pasted) return false;
  // The choice rests on the region form, not on the outline object, so an ellipse selects tool 2,
  // while a box or no region at all selects tool 3.
  if (request.setTool) setCurrentTool(request.region.rectangular ? kRectangleTool : kLassoTool);
  updateImageContextInternal();
  sendChangePair("selectionShape");
  return true;
}

// Does what the positioned pastes share before they work out x and y: ends the present selection
// and reads region and rectangle. The request points into data and region, so the caller must hold
// both until performPaste is done.
ODImageDocumentDataBridge::PasteRequest ODImageDocumentDataBridge::pasteRequest(const PasteboardDictionary& data,
                                                                                const PasteboardData& region,
                                                                                const PasteboardData& rect) {
  // From here on the old selection is gone. A caller that needs its bounds, as
  // copyImageDataWithKind does for the cut-out, must read them before calling pasteRequest.
  removeSelection();
  PasteRequest request;
  request.data = &data;
  request.region = readPastedRegionForm(region);
  double r[4];
  // r is read only after a true result; otherwise the rectangle keeps its zeros.
  if (readPastedDoubles(rect, 4, r)) request.rect = CGRectMake(r[0], r[1], r[2], r[3]);
  return request;
}

// ---- Producing the forms -----------------------------------------------------------------

bool ODImageDocumentDataBridge::getTIFFDataFromSelection(PasteboardData* tiff, PasteboardData* region,
                                                         PasteboardData* rect, PasteboardData* icc, bool soften,
                                                         PasteboardData* position) {
  ODDocumentData* document = _docData.get();
  // Each out pointer may be null, which skips that form. If the TIFF cannot be made, *tiff keeps
  // what it held and the other forms are still filled.
  if (tiff)
    if (auto made = createSelectionTIFFRepresentation(sharedContext(), document, soften)) *tiff = std::move(made);
  if (icc) *icc = copyDocumentProfileData(document);
  const CGRect bounds = selectedBounds();
  // The place of the selection travels in this form, as its lower left corner; the rectangle form
  // below has its origin at zero.
  if (position) *position = doublesAsBytes({bounds.origin.x, bounds.origin.y});
  // The region is copied only when there is a selection; a null copy and an empty one are handled
  // alike below.
  std::shared_ptr<ODSelectionRegion> selection = selectedRegion() ? copySelectionRegion(document) : nullptr;
  // Without a selection *region is left untouched, so a caller that passes an empty optional can
  // tell from it that there is no outline.
  if (region && selection && !selection->isEmpty()) {
    CGPtr<CGPath> outline(selection->newTracedPath());
    *region = archivePath(outline.get());
  }
  if (rect) {
    // The size is the selection's or, without one, the whole image's. A 30 x 40 selection at (10,
    // 20) gives (0, 0, 30, 40); a 60 x 80 image with no selection gives (0, 0, 60, 80).
    const bool selected = selection && !selection->isEmpty();
    const double width = selected ? bounds.size.width : double(imageWidth());
    const double height = selected ? bounds.size.height : double(imageHeight());
    *rect = doublesAsBytes({0, 0, width, height});
  }
  // The result is true whatever could be made, so callers look at the individual forms to learn
  // what they got.
  return true;
}

// Makes the PICT form and leaves the rest to getTIFFDataFromSelection. If no PICT can be made,
// *pict stays as it was and the other forms are still produced.
bool ODImageDocumentDataBridge::getTIFFDataFromSelectionAndPICT(PasteboardData* tiff, PasteboardData* region,
                                                                PasteboardData* rect, PasteboardData* icc,
                                                                PasteboardData* pict, bool soften,
                                                                PasteboardData* position) {
  if (pict)
    if (auto made = createSelectionPICTRepresentation(sharedContext(), _docData.get(), false)) *pict = std::move(made);
  return getTIFFDataFromSelection(tiff, region, rect, icc, soften, position);
}

bool ODImageDocumentDataBridge::getTIFFDataFromSelectionAndPNG(PasteboardData* tiff, PasteboardData* region,
                                                               PasteboardData* rect, PasteboardData* icc,
                                                               PasteboardData* png, bool soften,
                                                               PasteboardData* position) {
  // The core takes the forms in another order than this method does, with tiff and png after icc.
  // All of them have the same pointer type, so the compiler would not notice two of them swapped.
  getSelectionPasteboardData(sharedContext(), _docData.get(), region, rect, icc, tiff, png, soften, position);
  return true;
}

// Gives false, with *tiff untouched, when no frame can be made, for example because the document
// has no movie. With a null tiff the call just tells whether there is a frame.
bool ODImageDocumentDataBridge::getTIFFDataFromMovie(PasteboardData* tiff) {
  auto frame = createMovieFrameTIFFData(sharedContext(), _docData.get());
  if (!frame) return false;
  if (tiff) *tiff = std::move(frame);
  return true;
}

// ---- Pasting at a point ------------------------------------------------------------------

bool ODImageDocumentDataBridge::copyImageData(const PasteboardDictionary& data, CGPoint point, bool isDrag,
                                              const PasteboardData& region, const PasteboardData& rect,
                                              std::int64_t isLocal, const PasteboardData& icc) {
  // Pastes at exactly the given point. No alignment code is set and DragIntoTopLeftOff is not used
  // here, so the dragIntoTopLeft preference stays in force for this way in.
  PasteRequest request = pasteRequest(data, region, rect);
  request.isDrag = isDrag;
  // Keeps the address of the caller's optional. That holds even for a temporary such as the
  // std::nullopt from dragTIFFData, which lives until this call has returned.
  request.icc = &icc;
  request.x = point.x;
  request.y = point.y;
  // Any value but 0 counts as local and keeps the current tool.
  request.setTool = isLocal == 0;
  return performPaste(request);
}

// The same as copyImageData with no drag and not local, so the tool follows the pasted outline.
bool ODImageDocumentDataBridge::pasteImageData(const PasteboardDictionary& data, CGPoint point,
                                               const PasteboardData& region, const PasteboardData& rect,
                                               const PasteboardData& icc) {
  return copyImageData(data, point, false, region, rect, 0, icc);
}

bool ODImageDocumentDataBridge::dragTIFFData(const std::vector<std::uint8_t>& tiff, CGPoint point,
                                             const PasteboardData& region, const PasteboardData& rect, bool isLocal) {
  // The bytes are copied into a dictionary of one entry because the core's paste takes its image
  // data by type name. The dictionary must outlive the call, since the request only points at it.
  const PasteboardDictionary wrapped{{"TIFFData", tiff}};
  return copyImageData(wrapped, point, true, region, rect, isLocal ? 1 : 0, std::nullopt);
}

// ---- Pasting at a computed position --------------------------------------------------------

bool ODImageDocumentDataBridge::pasteAligned(const PasteboardDictionary& data, const PasteboardData& region,
                                             const PasteboardData& rect, int horizontal, int vertical, bool codes) {
  // Works out the place from the size in the rectangle data. horizontal and vertical index the two
  // tables below and must lie between 0 and 3; the callers pass 1 to 3.
  PasteRequest request = pasteRequest(data, region, rect);
  const double W = double(imageWidth()), H = double(imageHeight());
  const double w = request.rect.size.width, h = request.rect.size.height;
  // For an image 200 wide and a paste 101 wide, centre gives 49.5, which corePixel cuts to 49.
  const double along[] = {0, 0, (W - w) / 2, W - w};     // by code: -, left, centre, right
  // y grows upward, so the top edge is the large value: a paste 10 high in an image 100 high goes
  // to y = 90 at the top and y = 0 at the bottom.
  const double upward[] = {0, H - h, (H - h) / 2, 0};    // by code: -, top, centre, bottom
  request.x = along[horizontal];
  request.y = upward[vertical];
  // With codes the core is told the alignment as well as the point. That matters when the
  // rectangle is missing: w and h are then 0 here, and centring in 200 x 100 gives the point (100,
  // 50), not the corner of a centred picture.
  if (codes) {
    request.horizontal = horizontal;
    request.vertical = vertical;
  }
  // Must stay in scope across performPaste, or the dragIntoTopLeft preference could override the
  // place worked out above.
  const DragIntoTopLeftOff hold;
  return performPaste(request);
}

bool ODImageDocumentDataBridge::copyImageDataOnPosition(const PasteboardDictionary& data,
                                                        const PasteboardData& region, const PasteboardData& rect) {
  // Pastes at the position kept in the preferences, changed so that the pasted rectangle keeps
  // inside the right edge. Without a preference record the stored position counts as (0, 0), the
  // top left corner.
  PasteRequest request = pasteRequest(data, region, rect);
  const double W = double(imageWidth()), H = double(imageHeight());
  const double w = request.rect.size.width, h = request.rect.size.height;
  double X = 0, Y = 0;
  if (T_ParameterRec* p = clipboardParams()) {
    // The preferences hold two positions; this one flag chooses which pair is read and, if need
    // be, corrected. The other pair is not touched.
    const bool source = getParamSuggestCopyPos(p) != 0;
    // A stored position beyond the image is moved inside it for good.
    if (source) {
      // Only a value greater than the image's size is replaced, and the new value is written to
      // the preferences, so later pastes see it too. In an image 300 wide, 500 becomes 298 while
      // 300 stays.
      if (getParamPasteXOrgPosition(p) > W) setParamPasteXOrgPosition(p, corePixel(W - 2));
      if (getParamPasteYOrgPosition(p) > H) setParamPasteYOrgPosition(p, corePixel(H - 2));
      X = getParamPasteXOrgPosition(p);
      Y = getParamPasteYOrgPosition(p);
    } else {
      // The same correction for the other pair, each axis on its own.
      if (getParamPasteXPosition(p) > W) setParamPasteXPosition(p, corePixel(W - 2));
      if (getParamPasteYPosition(p) > H) setParamPasteYPosition(p, corePixel(H - 2));
      X = getParamPasteXPosition(p);
      Y = getParamPasteYPosition(p);
    }
  }
  double x = X;
  // Moves the paste left until its right edge meets the image's: 298 + 100 is more than 300, so x
  // becomes 200.
  if (x + w > W) x = W - w;
  // Turns the distance from the top into the lower edge from the bottom: with H = 100, Y = 0 and h
  // = 20 the paste gets y = 80.
  double y = H - Y - h;  // stored from the top edge
  // y + h equals H - Y, so this acts when the stored Y is negative and puts the paste against the
  // top edge.
  if (y + h > H) y = H - h;
  // Rounded here because corePixel would otherwise cut the fraction off.
  request.x = std::round(std::fabs(x));
  request.y = std::round(std::fabs(y));
  const DragIntoTopLeftOff hold;
  return performPaste(request);
}

// Code 2 on both axes: a 20 x 10 paste in a 200 x 100 image goes to (90, 45).
bool ODImageDocumentDataBridge::copyImageDataCentered(const PasteboardDictionary& data, const PasteboardData& region,
                                                      const PasteboardData& rect) {
  return pasteAligned(data, region, rect, 2, 2, true);
}

// Centred across with its upper edge on the image's top: the same 20 x 10 paste goes to (90, 90).
bool ODImageDocumentDataBridge::copyImageDataTopCentered(const PasteboardDictionary& data,
                                                         const PasteboardData& region, const PasteboardData& rect) {
  return pasteAligned(data, region, rect, 2, 1, true);
}

// Centred across and standing on the bottom edge, y = 0.
bool ODImageDocumentDataBridge::copyImageDataBottomCentered(const PasteboardDictionary& data,
                                                            const PasteboardData& region, const PasteboardData& rect) {
  return pasteAligned(data, region, rect, 2, 3, true);
}

// Against the left edge, x = 0, and centred in height.
bool ODImageDocumentDataBridge::copyImageDataLeftCentered(const PasteboardDictionary& data,
                                                          const PasteboardData& region, const PasteboardData& rect) {
  return pasteAligned(data, region, rect, 1, 2, true);
}

// Against the right edge, x = W - w, so 180 for a paste 20 wide in an image 200 wide, and centred
// in height.
bool ODImageDocumentDataBridge::copyImageDataRightCentered(const PasteboardDictionary& data,
                                                           const PasteboardData& region, const PasteboardData& rect) {
  return pasteAligned(data, region, rect, 3, 2, true);
}

// Kinds 1 to 4 are the corners top left, top right, bottom left and bottom right; 5 centres the
// paste on the selection there was; 6 puts it at its source position. Any other kind pastes at (0,
// 0).
bool ODImageDocumentDataBridge::copyImageDataWithKind(const PasteboardDictionary& data, const PasteboardData& region,
                                                      const PasteboardData& rect, std::int64_t kind,
                                                      const PasteboardData& position) {
  switch (kind) {
    // The corners go to the core as a plain point without alignment codes, and position is not
    // looked at for them.
    case 1: return pasteAligned(data, region, rect, 1, 1, false);
    case 2: return pasteAligned(data, region, rect, 3, 1, false);
    case 3: return pasteAligned(data, region, rect, 1, 3, false);
    case 4: return pasteAligned(data, region, rect, 3, 3, false);
    default: break;
  }
  // Has to be read before pasteRequest, which removes the selection these bounds belong to.
  const CGRect former = selectedBounds();
  PasteRequest request = pasteRequest(data, region, rect);
  double origin[2];
  // A valid position replaces the origin of the pasted rectangle; without one the rectangle's own
  // origin stays and serves kind 6.
  if (readPastedDoubles(position, 2, origin)) {
    request.rect.origin.x = origin[0];
    request.rect.origin.y = origin[1];
  }
  const double w = request.rect.size.width, h = request.rect.size.height;
  if (kind == 5) {
    // Centre on centre: a 50 x 50 paste for a selection of 100 x 100 at (10, 10) gets 10 + (100 -
    // 50) / 2 = 35 on both axes. A paste larger than the selection sticks out evenly on both
    // sides.
    request.x = former.origin.x + (former.size.width - w) / 2;
    request.y = former.origin.y + (former.size.height - h) / 2;
  } else if (kind == 6) {
    request.x = request.rect.origin.x;
    request.y = request.rect.origin.y;
  }
  const DragIntoTopLeftOff hold;
  return performPaste(request);
}

bool ODImageDocumentDataBridge::pasteImageDataOnPosition(const PasteboardDictionary& data,
                                                         const PasteboardData& region, const PasteboardData& rect) {
  return copyImageDataOnPosition(data, region, rect);
}

bool ODImageDocumentDataBridge::pasteImageDataCentered(const PasteboardDictionary& data, const PasteboardData& region,
                                                       const PasteboardData& rect) {
  return copyImageDataCentered(data, region, rect);
}

bool ODImageDocumentDataBridge::pasteImageDataTopCentered(const PasteboardDictionary& data,
                                                          const PasteboardData& region, const PasteboardData& rect) {
  return copyImageDataTopCentered(data, region, rect);
}

bool ODImageDocumentDataBridge::pasteImageDataBottomCentered(const PasteboardDictionary& data,
                                                             const PasteboardData& region,
                                                             const PasteboardData& rect) {
  return copyImageDataBottomCentered(data, region, rect);
}

bool ODImageDocumentDataBridge::pasteImageDataLeftCentered(const PasteboardDictionary& data,
                                                           const PasteboardData& region, const PasteboardData& rect) {
  return copyImageDataLeftCentered(data, region, rect);
}

bool ODImageDocumentDataBridge::pasteImageDataRightCentered(const PasteboardDictionary& data,
                                                            const PasteboardData& region, const PasteboardData& rect) {
  return copyImageDataRightCentered(data, region, rect);
}

bool ODImageDocumentDataBridge::pasteImageDataTopLeft(const PasteboardDictionary& data, const PasteboardData& region,
                                                      const PasteboardData& rect) {
  return copyImageDataWithKind(data, region, rect, 1, std::nullopt);
}

// Kind 2 is x = W - w, y = H - h: (180, 90) for 20 x 10 in 200 x 100.
bool ODImageDocumentDataBridge::pasteImageDataTopRight(const PasteboardDictionary& data, const PasteboardData& region,
                                                       const PasteboardData& rect) {
  return copyImageDataWithKind(data, region, rect, 2, std::nullopt);
}

// Kind 3 is the origin (0, 0), whatever the sizes.
bool ODImageDocumentDataBridge::pasteImageDataBottomLeft(const PasteboardDictionary& data,
                                                         const PasteboardData& region, const PasteboardData& rect) {
  return copyImageDataWithKind(data, region, rect, 3, std::nullopt);
}

// Kind 4 is x = W - w, y = 0.
bool ODImageDocumentDataBridge::pasteImageDataBottomRight(const PasteboardDictionary& data,
                                                          const PasteboardData& region, const PasteboardData& rect) {
  return copyImageDataWithKind(data, region, rect, 4, std::nullopt);
}

// The selection that marks the cut-out must still be there when this is called, since kind 5 takes
// the place from its bounds.
bool ODImageDocumentDataBridge::pasteImageDataBackIntoCutOut(const PasteboardDictionary& data,
                                                             const PasteboardData& region,
                                                             const PasteboardData& rect) {
  return copyImageDataWithKind(data, region, rect, 5, std::nullopt);
}

// position is the 16-byte form that getTIFFDataFromSelection writes; with anything else the origin
// in rect decides.
bool ODImageDocumentDataBridge::pasteImageDataAtSourceLocation(const PasteboardDictionary& data,
                                                               const PasteboardData& region,
                                                               const PasteboardData& rect,
                                                               const PasteboardData& position) {
  return copyImageDataWithKind(data, region, rect, 6, position);
}

// ---- Into the selection and the channels ---------------------------------------------------

bool ODImageDocumentDataBridge::pasteImageDataIntoSelection(const PasteboardDictionary& data, std::int64_t kind) {
  // The od:: prefix is needed: inside the class the plain name finds this member and hides the
  // core's function. Kind 1 is passed on as 1 and every other value as 0. Unlike the other pastes
  // this one does not call removeSelection, because the selection is its target.
  const bool pasted = od::pasteImageDataIntoSelection(sharedContext(), _docData.get(), data, SInt32(kind == 1 ? 1 : 0));
  if (!pasted) return false;
  // There is no region form here to choose a tool by, so a success selects the rectangle tool.
  setCurrentTool(kRectangleTool);
  updateImageContextInternal();
  sendChangePair("selectionShape");
  return true;
}

bool ODImageDocumentDataBridge::copyTIFFDataIntoOpacifier(const std::vector<std::uint8_t>& data,
                                                          const ODSelectionRegion* region) {
  // Done before the paste is tried, so the selection is gone even when false is returned.
  removeSelection();
  // The core reports failure as 0; then neither the refresh nor the notice follows. The current
  // tool is left alone in both cases.
  if (pasteImageDataIntoAlpha(sharedContext(), _docData.get(), data, region) == 0) return false;
  updateImageContextInternal();
  sendChangePair("selectionShape");
  return true;
}

bool ODImageDocumentDataBridge::copyTIFFDataIntoGreenChannel(const std::vector<std::uint8_t>& data,
                                                             const ODSelectionRegion* region) {
  // The same steps as for the alpha, with the green channel as the target.
  removeSelection();
  if (pasteImageDataIntoGreen(sharedContext(), _docData.get(), data, region) == 0) return false;
  updateImageContextInternal();
  sendChangePair("selectionShape");
  return true;
}

bool ODImageDocumentDataBridge::pasteTIFFDataIntoOpacifier(const std::vector<std::uint8_t>& data,
                                                           const ODSelectionRegion* region) {
  return copyTIFFDataIntoOpacifier(data, region);
}

bool ODImageDocumentDataBridge::pasteTIFFDataIntoGreenChannel(const std::vector<std::uint8_t>& data,
                                                              const ODSelectionRegion* region) {
  return copyTIFFDataIntoGreenChannel(data, region);
}

}  // namespace od
