// What every drawn control shares: its pictures, found by name in the application's
// resources once per process and kept (a missing one is logged once and draws nothing),
// each drawn with source-over composition at opacity 1 unless a look says otherwise, and
// the three-part drawing of horizontal bezels: caps at their own width at both ends and
// the middle stretched between them, all as tall as the target. Coordinates are Qt's
// (y growing downward), so every picture is drawn upright as it is stored.
#pragma once

#include <QPainter>
#include <QRectF>
#include <cstddef>
#include <string>

#include "Extensions/FoundationCore/ODTextAttributes.h"
#include "Views/Kit/ODKitSupport.h"

namespace od {

/// The picture of a look that has none for a piece: draws nothing, measures nothing.
const ODKitImage& noDrawnImage();

/// The named picture (empty when the resources lack it or it cannot be read: then one
/// "[OD]" line naming it goes to the error stream, the first time only).
const ODKitImage& drawnImage(const std::string& name);

/// How many named pictures have been looked up so far (each once per process).
std::size_t drawnImagesLoaded();

/// The source rectangle of the picture (the whole picture when empty) drawn into the
/// destination.
void drawDrawnImage(QPainter& painter, const ODKitImage& image, const QRectF& destination,
                    const QRectF& source = QRectF(), double opacity = 1.0,
                    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

/// The picture at its own size with its top-left corner at the point.
void drawDrawnImageAt(QPainter& painter, const ODKitImage& image, QPointF origin, double opacity = 1.0);

/// Three pictures across the rectangle: left cap at its width, right cap at its width,
/// the fill stretched between them.
void drawThreePart(QPainter& painter, const ODKitImage& left, const ODKitImage& fill, const ODKitImage& right,
                   const QRectF& rect, double opacity = 1.0);

/// One picture across the rectangle with caps of the side width taken from its ends and
/// its middle stretched; a side of 0 stretches the whole picture.
void drawSlicedImage(QPainter& painter, const ODKitImage& image, const QRectF& rect, double side,
                     double opacity = 1.0);

/// The rectangle expanded outward to whole points.
QRectF drawnIntegralRect(const QRectF& rect);

}  // namespace od
