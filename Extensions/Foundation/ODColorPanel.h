// The application's one shared colour panel. Made only when something asks for it;
// dialogs that merely retitle it while they show must not bring it into being.
#pragma once

class QColorDialog;

namespace od {

/// The shared colour panel, made on the first call.
QColorDialog* sharedColorPanel();
/// The shared colour panel when it has been made; null otherwise.
QColorDialog* sharedColorPanelIfExists();

}  // namespace od
