// The core side of the tools that paint with the mouse or a pen: eraser, pen, line and
// shape tools, cross-hair, clone stamp and smudge, and the one-click tools acting at the
// pressed point (fill, red eye, white point, transparent colour). A stroke is prepare
// (button down), do (each move, previous point to new point) and finish (button up),
// each dispatched on the document's tool number (Werkzeug). Points are in the current
// layer's coordinates (Quartz: origin bottom left); pressure is 1 for a mouse.
//
// The stroke state (stamp source, tool mask, start point) lives between prepare and
// finish and belongs to the document that prepared it: another document's do or finish
// never sees it. One stroke runs at a time (main thread).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// Undo steps of the stroke tools (the shapes use 4 to 10 by tool).
inline constexpr SInt16 kUndoActionErase = 1;
inline constexpr SInt16 kUndoActionDraw = 2;
inline constexpr SInt16 kUndoActionStamp = 45;
inline constexpr SInt16 kUndoActionSmudge = 63;
inline constexpr SInt16 kUndoActionCrossHair = 124;

/// What the transparent-colour tool (21) does at the pressed point: the colour there
/// becomes the document's transparent colour. It needs the colour operations of a higher
/// library, so the core's start installs it; until then the tool does nothing.
using TransparencyToolAction = void (*)(ODBContextManager* context, ODDocumentData* document, double x, double y);
void installTransparencyToolAction(TransparencyToolAction action);

void preparePainting(ODBContextManager* context, ODDocumentData* document, SInt32 whitePointKind,
                     bool hasMasterDocument, bool antialias, double x, double y, double pressure);
/// The current layer's rectangle (origin bottom left) that the document's last press of
/// the fill or the red eye changed, so that only it is shown anew; null after any other
/// press (its change has no bounds known here) and when nothing changed.
CGRect lastPaintingChangedRect(ODDocumentData* document);
void doPainting(ODBContextManager* context, ODDocumentData* document, bool antialias, double x0, double y0, double x1,
                double y1, double pressure);
void finishPainting(ODDocumentData* document);

/// The dab points of a stroke segment: both ends truncated, one point per step along
/// the longer axis (ends included), the other coordinate rounded half away from zero.
/// dab(x, y) is called in place for every point (a template: a segment is walked at
/// every mouse step, and wrapping the dab in a function object would allocate).
template <class Dab>
void walkStrokeLine(double x0, double y0, double x1, double y1, Dab&& dab) {
  const auto wholePixel = [](double v) -> std::int64_t {
    if (!(v == v)) return 0;
    return std::int64_t(std::clamp(v, -1e12, 1e12));
  };
  std::int64_t ax = wholePixel(x0), ay = wholePixel(y0), bx = wholePixel(x1), by = wholePixel(y1);
  if (std::llabs(by - ay) < std::llabs(bx - ax)) {
    if (bx < ax) std::swap(ax, bx), std::swap(ay, by);
    const std::int64_t n = bx - ax;
    for (std::int64_t i = 0; i <= n; ++i)
      dab(double(ax + i), double(ay) + std::round(double(i) * double(by - ay) / double(n)));
  } else {
    if (by < ay) std::swap(ax, bx), std::swap(ay, by);
    const std::int64_t n = by - ay;
    for (std::int64_t i = 0; i <= n; ++i)
      dab(double(ax) + (n ? std::round(double(i) * double(bx - ax) / double(n)) : 0), double(ay + i));
  }
}

}  // namespace od
