// The browser windows of the application: the document controller's maker of browser
// windows (the Qt browser window and its controller), what the browser's containers ask
// of the application (questions, opening files, the last folder), and the launch's
// restoration of the windows the last run left open.
#pragma once

namespace od {

class ODDocumentController;
class ODBrowserWindow;
class ODBrowserWindowHandle;

void installBrowserWindows();
/// One browser per window kept by the last run (see ODBrowserWindowController); none when
/// the launch named the folder to browse.
void restoreBrowserWindows(ODDocumentController& controller);
/// The window of a browser the document controller lists; null for another handle.
ODBrowserWindow* browserWindowOfHandle(ODBrowserWindowHandle* handle);

}  // namespace od
