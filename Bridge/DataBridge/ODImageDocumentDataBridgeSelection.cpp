// The selection members of the model: making, changing and using the selection of the
// image. Each forwards to one entry of the core and announces the outline's change with
// the "selectionShape" pair; members that change pixels refresh the image as well.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Backend/Shared/Document/LayerList.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/SelectionCommands.h"
#include "Backend/Shared/EditingOperations/SelectionOperations.h"
#include "Backend/Shared/Entries/ToolStateEntries.h"
#include "Backend/Shared/Entries/TurnEntries.h"
#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"

namespace od {
namespace {

constexpr ODForwarding kSelectionShape{"selectionShape"};
constexpr ODForwarding kSelectionShapeRefreshed{"selectionShape", ODForwarding::Refresh::synchronous};
// Refreshes the image without a named pair. Members that also alter the outline send
// "selectionShape" themselves after forwarding, so its observers are told once the refresh has
// been done.
constexpr ODForwarding kSelectionRefreshOnly{nullptr, ODForwarding::Refresh::synchronous};
constexpr std::int32_t kRectangleSelectionTool = 3;

// Null when there is no shared context, so callers have to test the result before reading settings
// from it.
T_ParameterRec* selectionParams() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->paramPtr() : nullptr;
}

CGSize ratioSize(double width, double height) {
  CGSize size{};
  size.width = width;
  size.height = height;
  return size;
}

/// The lasso's polygon: the control points up to the first close element. A close comes
/// back as the marker (-1, -1), which as a vertex would draw a spike to the corner.
std::vector<CGPoint> lassoPolygonPoints(const ODBezierPath& path) {
  std::vector<CGPoint> points;
  std::size_t count = 0;
  // A path that yields no points gives an empty polygon, which the lasso member then turns away as
  // too short.
  if (!path.getControlPoints(&points, &count)) return {};
  // The reported count is capped by the vector's real size, so the loop below cannot read past its
  // end.
  points.resize(std::min(count, points.size()));
  for (std::size_t i = 0; i < points.size(); ++i)
    if (points[i].x == kODClosePathMarker.x && points[i].y == kODClosePathMarker.y) {
      // Everything from the marker on is dropped, including later subpaths: A, B, C, (-1, -1), D
      // becomes A, B, C.
      points.resize(i);
      break;
    }
  return points;
}

}  // namespace

// ---- Making a selection ---------------------------------------------------------------

void ODImageDocumentDataBridge::makeSelectionWithRect(CGRect rect, std::int64_t extend, bool calculateMinimum) {
  forward(kSelectionShape, [&](ODBContextManager* context, ODDocumentData* document) {
    makeRectSelection(context, document, extend != 0, calculateMinimum, rect);
  });
}

void ODImageDocumentDataBridge::makeEllipseSelectionWithRect(CGRect rect, std::int64_t extend) {
  forward(kSelectionShape, [&](ODBContextManager* context, ODDocumentData* document) {
    makeEllipseSelection(context, document, extend != 0, rect);
  });
}

void ODImageDocumentDataBridge::makeLassoSelectionWithPath(const ODBezierPath& path, bool extend) {
  const std::vector<CGPoint> points = lassoPolygonPoints(path);
  // Fewer than three points enclose no area. Returning before the forward leaves the present
  // selection alone and announces nothing.
  if (points.size() <= 2) return;
  forward(kSelectionShape, [&](ODBContextManager* context, ODDocumentData* document) {
    makeLassoSelection(context, document, points.data(), points.size(), extend);
  });
}

void ODImageDocumentDataBridge::makeSelectionByMagicPenAtPoint(CGPoint point, bool extend) {
  // The pen samples the layer's pixels, so the point is converted from image to layer coordinates
  // first. The rectangle and ellipse members pass their rectangles on unconverted.
  const CGPoint inLayer = imagePointToLayer(point);
  forward(kSelectionShape, [&](ODBContextManager* context, ODDocumentData* document) {
    makeMagicPenSelection(context, document, extend, inLayer.x, inLayer.y);
  });
}

void ODImageDocumentDataBridge::selectPictureContent() {
  forward(kSelectionShape, [&](ODBContextManager* context, ODDocumentData* document) {
    T_ParameterRec* p = selectionParams();
    if (!p) return;
    // The engine reports through this flag, but nothing here reads it. The tolerance and the
    // settings for the four sides come from the preferences.
    bool changed = false;
    selectPictureContentRect(context, document, true, getParamTrimTolerance(p), getParamTrimLeft(p),
                             getParamTrimRight(p), getParamTrimTop(p), getParamTrimBottom(p), &changed, false);
  });
}

void ODImageDocumentDataBridge::lastSelection() {
  forward(kSelectionShape, [](ODBContextManager* context, ODDocumentData* document) {
    recallLastSelection(context, document);
  });
}

// ---- Changing the outline -------------------------------------------------------------

void ODImageDocumentDataBridge::moveSelectionWithOffset(CGSize offset) {
  // Both parts are cut toward zero, so opposite drags move equally far: 2.9 gives 2 and -2.9 gives
  // -2, where rounding down would give -3.
  const auto dx = SInt64(std::trunc(offset.width)), dy = SInt64(std::trunc(offset.height));
  forward(kSelectionShape, [&](ODBContextManager* context, ODDocumentData* document) {
    moveSelection(context, document, dx, dy);
  });
}

void ODImageDocumentDataBridge::invertSelection() {
  forward(kSelectionShape, [](ODBContextManager* context, ODDocumentData* document) {
    invertDocSelection(context, document);
  });
}

void ODImageDocumentDataBridge::enlargeSelection() {
  forward(kSelectionShape, [](ODBContextManager* context, ODDocumentData* document) {
    enlargeDocSelection(context, document);
  });
}

void ODImageDocumentDataBridge::expandContractSelectionWithOffsetX(std::int64_t x, std::int64_t y) {
  forward(kSelectionShape, [&](ODBContextManager* context, ODDocumentData* document) {
    expandContractSelection(context, document, x, y);
  });
}

void ODImageDocumentDataBridge::rotateSelectionByAngle(double degrees) {
  // With no selected region there is nothing to turn, and neither a change pair nor a refresh is
  // sent.
  if (!selectedRegion()) return;
  forward(kSelectionShape, [&](ODBContextManager* context, ODDocumentData* document) {
    rotateSelection(context, document, true, degrees);
  });
  // kSelectionShape carries no refresh, so the image is brought up to date separately once the
  // outline's change has been forwarded.
  updateImageContextInternal();
}

void ODImageDocumentDataBridge::removeSelectionWithUndoFlag(bool recordUndo) {
  if (!selectedRegion()) return;
  // forward hands back the lambda's result, here whether removing the selection changed pixels.
  // Dropping a mere outline returns false and skips the image refresh below.
  const bool changedImage = forward(kSelectionShape, [&](ODBContextManager* context, ODDocumentData* document) {
    // The od:: prefix is required: inside the class the plain name finds the member
    // removeSelection, which hides the free function. The same holds for the other od:: calls
    // below.
    return od::removeSelection(context, document, recordUndo);
  });
  if (changedImage) updateImageContextInternal();
}

void ODImageDocumentDataBridge::removeSelection() { removeSelectionWithUndoFlag(true); }

// Runs the removal as if the given tool were still the current one, then restores the present
// tool. The present tool must be read before the first set. If no region is selected, the removal
// returns early but the restore still happens.
void ODImageDocumentDataBridge::removeSelectionForPreviousTool(std::int32_t tool) {
  const std::int32_t present = currentTool();
  setDocCurrentTool(sharedContext(), _docData.get(), SInt16(tool));
  removeSelectionWithUndoFlag(true);
  setDocCurrentTool(sharedContext(), _docData.get(), SInt16(present));
}

// ---- Using the selection --------------------------------------------------------------

bool ODImageDocumentDataBridge::useUndoForSelection() {
  return shouldRecordSelectionUndo(sharedContext(), _docData.get());
}

bool ODImageDocumentDataBridge::fillSelectionWithForeColor() {
  forward(kSelectionRefreshOnly, [](ODBContextManager* context, ODDocumentData* document) {
    fillDocSelectionWithForeColor(context, document);
  });
  // True is returned whatever the engine did, so callers cannot tell from it whether any pixel
  // changed.
  return true;
}

bool ODImageDocumentDataBridge::frameSelectionWithForeColor() {
  forward(kSelectionShape, [](ODBContextManager* context, ODDocumentData* document) {
    frameDocSelectionWithForeColor(context, document);
  });
  // The outline's change is forwarded first and the image refreshed after it, the reverse of the
  // members that use kSelectionRefreshOnly.
  updateImageContextInternal();
  return true;
}

bool ODImageDocumentDataBridge::highlightSelection() {
  forward(kSelectionShape, [](ODBContextManager* context, ODDocumentData* document) {
    highlightDocSelection(context, document);
  });
  updateImageContextInternal();
  return true;
}

bool ODImageDocumentDataBridge::makeSelectionTransparent() {
  const bool made = forward(kSelectionRefreshOnly, [](ODBContextManager* context, ODDocumentData* document) {
    return makeDocSelectionTransparent(context, document);
  });
  // Sent whatever the value of made, so observers reread the outline even when the engine reports
  // false.
  sendChangePair("selectionShape");
  return made;
}

bool ODImageDocumentDataBridge::clearSelectionContent() {
  // False means only that no region was selected; once the engine has been called the answer is
  // true.
  if (!selectedRegion()) return false;
  forward(kSelectionRefreshOnly, [](ODBContextManager* context, ODDocumentData* document) {
    od::clearSelectionContent(context, document);
  });
  sendChangePair("selectionShape");
  return true;
}

CGImageRef ODImageDocumentDataBridge::newImageForSelectionResizeContent() {
  // Calls the engine directly rather than through forward, so making this image sends no change
  // pair and refreshes nothing.
  return newSelectionResizeImage(sharedContext(), _docData.get());
}

void ODImageDocumentDataBridge::finalizeResizeSelectionContentToRect(CGRect rect) {
  forward(kSelectionRefreshOnly, [&](ODBContextManager* context, ODDocumentData* document) {
    finalizeSelectionResize(context, document, rect);
  });
  // The resized content may have a new outline, so the pair follows the refresh that forward was
  // asked for.
  sendChangePair("selectionShape");
}

void ODImageDocumentDataBridge::startSelectionContentMoving() {
  od::startSelectionContentMoving(sharedContext(), _docData.get());
}

bool ODImageDocumentDataBridge::moveSelectionContentToPoint(CGPoint point, bool eraseContent, bool withUndo) {
  // Only a result of exactly 1 counts as a move; with any other value nothing is announced and the
  // caller gets false. The two flags go before the coordinates here, unlike in the member's own
  // parameters. No image refresh is requested on this path.
  const int moved = od::moveSelectionContentToPoint(sharedContext(), _docData.get(), eraseContent, withUndo,
                                                    point.x, point.y);
  if (moved != 1) return false;
  sendChangePair("selectionShape");
  return true;
}

CGSize ODImageDocumentDataBridge::aspectRationForSelectionFormatKind(std::int64_t kind) {
  // An empty size stands for no ratio, and is the answer for every tool but the rectangle
  // selection.
  if (currentTool() != kRectangleSelectionTool) return CGSize{};
  // Sizes carry proportions, not pixels, and are not reduced: 15 x 10 stands for 1.5. Kinds 11 to
  // 14 are the upright forms of 6 to 9, so 6 gives 15 x 10 and 11 gives 10 x 15.
  switch (kind) {
    case 3: return ratioSize(1, 1);
    case 5: return ratioSize(16, 9);
    case 6: return ratioSize(15, 10);
    case 7: return ratioSize(18, 13);
    case 8: return ratioSize(4, 3);
    case 9: return ratioSize(10, 8);
    case 11: return ratioSize(10, 15);
    case 12: return ratioSize(13, 18);
    case 13: return ratioSize(3, 4);
    case 14: return ratioSize(8, 10);
    case 16: {
      double width = 0, height = 0;
      // The host may leave this service unset; width and height then stay 0 and the result is an
      // empty size.
      if (hostServices().screenSize) hostServices().screenSize(&width, &height);
      return ratioSize(width, height);
    }
    case 17: {
      CGPathRef shape = copySelectionShape();
      if (!shape) return CGSize{};
      // The box is taken before the copied path is released. It is the box of all path points,
      // curve control points included, and an empty one gives no ratio.
      const CGRect box = CGPathGetBoundingBox(shape);
      CGPathRelease(shape);
      return CGRectIsEmpty(box) ? CGSize{} : box.size;
    }
    case 18: return ratioSize(double(imageWidth()), double(imageHeight()));
    case 20:
    case 21:
    case 22:
    case 23: {
      double width = 0, height = 0;
      if (ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults())
        defaults->userDefinedAspectRationForIndex(long(kind - 20), &width, &height);
      return ratioSize(width, height);
    }
    default: return CGSize{};
  }
}

}  // namespace od
