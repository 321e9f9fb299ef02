// The image window's forwarded commands: most menu commands of an image take the
// window's document data and call one of its members, which records the undo step and
// refreshes the picture. The plain ones are one table (action and sender's tag to the
// member and its arguments); the rest here act through the image view, the window's
// special modes, the preferences or a dialog, and the external editor and desktop
// picture have steps of their own.
//
// Every image-window command is reached by its action name and the sender's tag
// (performImageWindowAction); the menus carry both on their items ("tag" property and
// the action as data). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

class QMenu;
class QMenuBar;
class QString;

namespace od {

class ODImageDocumentDataBridge;
class ODImageDocumentWindowController;
class ODUndoManager;

// ---- The forwarding table ------------------------------------------------------------

/// One argument of a forwarded call: a constant, the sender's tag, or the tag less 100
/// (the embedded-path items).
struct ODForwardArgument {
  enum Kind { constant, tag, tagLess100 };
  Kind kind = constant;
  double value = 0;
};

struct ODForwardRow {
  const char* action;
  /// The document data's member.
  const char* operation;
  std::vector<ODForwardArgument> arguments;
  /// The layers are merged first (the window asks before).
  bool mergeFirst = false;
  /// The image view reloads its picture afterwards.
  bool refresh = false;
};

/// The rows, in menu order.
const std::vector<ODForwardRow>& imageForwardRows();
const ODForwardRow* imageForwardRow(std::string_view action);

/// A call as it reaches the document data: the member and its arguments (flags 0 or 1).
struct ODForwardCall {
  std::string operation;
  std::vector<double> arguments;
  bool operator==(const ODForwardCall&) const = default;
};

/// The call the action makes for a sender with the tag; none for an action that is no
/// row, or for an embedded-path item below 100 (the submenu's own item).
std::optional<ODForwardCall> forwardCallForAction(std::string_view action, std::int64_t tag);
/// Whether the document data has the member.
bool isForwardOperation(std::string_view operation);
/// Sends the call to the document data; the member's answer (YES for members that
/// answer nothing), NO for an unknown member.
bool performForwardCall(ODImageDocumentDataBridge& data, const ODForwardCall& call);
/// Replaces how the window sends its forwarded calls (tests record them); none restores
/// performForwardCall.
void setForwardPerformer(std::function<bool(ODImageDocumentDataBridge&, const ODForwardCall&)> performer);

// ---- The rules of the other commands ---------------------------------------------------

/// The foreground colour's complement: the hue turned by a half, saturation, brightness
/// (and alpha) kept.
RGBColor complementaryColor(RGBColor colour);
/// Hue of a colour, 0 up to 1 (0 for greys).
double hueOfColor(RGBColor colour);
/// Whether the path may be started as an external editor: an existing executable file,
/// or a desktop entry (".desktop") whose Exec (and TryExec) program exists.
bool isStartableEditor(const std::string& path);
/// The program an editor path starts: the path itself, or a desktop entry's Exec program
/// as written there (its missing TryExec program first); empty for an entry with no Exec.
std::string editorProgram(const std::string& path);

/// A program that can open TIFF pictures, as the desktop lists it.
struct ODImageEditorEntry {
  std::string name;
  /// The desktop entry's path.
  std::string path;
};
/// The desktop entries of the folders' "applications" subfolders (earlier folders
/// first; a later entry of the same file name is hidden by the earlier one) whose
/// MimeType names image/tiff and that are not hidden, sorted by name.
std::vector<ODImageEditorEntry> imageEditorEntries(const std::vector<std::string>& dataFolders);
/// The user's and the system's data folders ($XDG_DATA_HOME, $XDG_DATA_DIRS).
std::vector<std::string> desktopDataFolders();

// ---- Commands --------------------------------------------------------------------------

/// The undo manager the window's commands register their steps with (null without a
/// document).
std::shared_ptr<ODUndoManager> commandUndoManager(ODImageDocumentWindowController& window);
/// Runs the command of the action for a sender with the tag on the window as one step of
/// Undo; false when no command has that name or the window has no image.
bool performImageWindowAction(ODImageDocumentWindowController& window, std::string_view action,
                              std::int64_t tag = 0, const std::string& representedObject = {});
/// Whether the window's image commands may run: it has an image, no special mode is on
/// and no worker job owns the picture.
bool imageCommandsEnabled(ODImageDocumentWindowController& window);
/// Previous and next image while a mode that allows them is on (no worker job running).
bool stepsDuringSpecialMode(ODImageDocumentWindowController& window, std::string_view action);

/// The red-eye alert and the other simple notices of these commands: a message with OK.
void runImageWindowNotice(ODImageDocumentWindowController& window, const std::string& message,
                          const std::string& informative = {});

// ---- Menus -------------------------------------------------------------------------------

/// Keeps the state of menu items (enabled, checked, title) current: the update runs when
/// the menu opens and whenever the window validates its actions, which it does before a
/// key is matched to the shortcuts; so a key acts exactly when its item would, whatever
/// the state was when the menu was last open. The update belongs to the owner (an item
/// or the menu) and goes with it.
void validateOnShow(QMenu* menu, QObject* owner, std::function<void()> update);
/// Runs every update of the window's menus.
void validateWindowActions(QWidget* window);

/// The bar's top menu with the tag, made with the title at the end when missing.
QMenu* imageWindowTopMenu(QMenuBar* bar, const QString& title, int tag);
/// An item that runs the action with its tag on the window the function answers; it is
/// enabled while imageCommandsEnabled holds (checked when its menu opens and before a key is
/// matched to the shortcuts).
void addImageCommandItem(QMenu* menu, const QString& title, const char* action, std::int64_t tag,
                         std::function<ODImageDocumentWindowController*()> currentWindow);
/// An item of a command that cannot run on this system: shown, never enabled, its
/// reason in the tooltip and the status line.
void addUnavailableItem(QMenu* menu, const QString& title, const char* action, const QString& why,
                        const std::function<ODImageDocumentWindowController*()>& currentWindow);
/// One item of a menu table: the submenu it goes in (empty for the menu itself, made
/// at its first mention), its title, action and tag; "-" as title is a separator, and
/// an item with a reason why it is unavailable is shown but never enabled.
struct ODCommandMenuEntry {
  const char* submenu;
  const char* title;
  const char* action = "";
  std::int64_t tag = 0;
  /// Why the command cannot run on this system; empty: it can.
  const char* unavailable = "";
};
/// Adds the entries' items to the menu; answers its submenus by title.
std::vector<QMenu*> addImageCommandItems(QMenu* menu, const std::vector<ODCommandMenuEntry>& entries,
                                         const std::function<ODImageDocumentWindowController*()>& currentWindow);
/// The window's document takes one more change (its edited mark).
void markWindowDocumentChanged(ODImageDocumentWindowController& window);
/// The Image, Adjust and View items of the forwarded commands.
void addForwardedCommandMenus(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);

}  // namespace od
