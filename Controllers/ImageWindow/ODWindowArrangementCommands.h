// The image windows' Window > Arrange commands: all open image windows cascaded, tiled
// or stacked in strips over the screens, tiling and strips moved in one animation.
#pragma once

#include <functional>

class QMenu;
class QWidget;

namespace od {

/// The property that marks a top-level widget as an image document window.
inline constexpr char kImageDocumentWindowProperty[] = "odImageDocumentWindow";

enum class ODArrangement { cascade, tile, horizontalStrips, verticalStrips };

/// Arranges every visible image window (in the order they were made) the way asked; the
/// cascade starts on the screen of the window that sent the command.
void arrangeImageWindows(ODArrangement arrangement, QWidget* sender);

/// Adds the "Arrange" submenu (Cascade, Tile, Horizontal Strips, Vertical Strips) to the
/// menu; the items are disabled while the sender shows in full screen.
void addWindowArrangementCommands(QMenu* menu, std::function<QWidget*()> sender);

}  // namespace od
