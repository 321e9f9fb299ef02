// The script commands and properties of a window: image commands on the window's model
// (rotate, margins, gamma, levels, ...), the window's properties (selection, size,
// depth, zoom, resolution, IPTC fields, pages, save settings) and the browser's lists.
//
// The rules live here without an interface toolkit: a handler takes the script command
// (its arguments, its error number and text) and the window as an ODScriptWindow, which
// the application implements over its real windows and tests implement over a model of
// known pixels. A handler sent to a window of the wrong kind reports -1728 "Can't get
// window" and answers its failure value, changing nothing. Handlers marked bracketed run
// their operation inside a script operation of the shared backend context, ended on
// every path, so that the core records its failures for the script instead of showing
// them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QVariant>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Foundation/AttributedString.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Scripting/ODScriptCommand.h"

namespace od {

class ODImageDocumentDataBridge;

/// A window as the script handlers see it. The defaults answer for a window that can do
/// nothing of the kind.
class ODScriptWindow {
 public:
  enum class Kind { image, browser, other };
  virtual ~ODScriptWindow() = default;

  virtual Kind kind() const = 0;
  /// The model of an image window; null for any other window.
  virtual std::shared_ptr<ODImageDocumentDataBridge> imageModel() const { return nullptr; }

  // The image window's document.
  virtual bool isDocumentEdited() const { return false; }
  virtual bool hasDocument() const { return false; }
  /// The document's file (absolute path) and type; empty when it has none.
  virtual std::string documentPath() const { return {}; }
  virtual std::string documentType() const { return {}; }
  /// Reads the document's file again; false when that failed.
  virtual bool revertDocument() { return false; }

  // The window itself.
  /// The frame's origin in screen coordinates with the origin at the bottom-left
  /// corner of the main screen, y growing upwards.
  virtual CGPoint frameOrigin() const { return {}; }
  virtual void setFrameOrigin(CGPoint) {}
  virtual void hideTools() {}
  virtual void showTools() {}
  virtual void zoomAtMaximumSize() {}
  /// The zoom factors shown (view points per image pixel) and their change.
  virtual double displayXFactor() const { return 1; }
  virtual double displayYFactor() const { return 1; }
  virtual void setDisplayXFactor(double) {}
  virtual void setDisplayYFactor(double) {}
  /// Makes the tool current (the rectangle selection tool is 3).
  virtual void setCurrentTool(std::int32_t) {}
  /// The window's own commands on its selection: copy, cut and crop to the selection
  /// ("Crop Selection", the text elements moved along).
  virtual void copySelection() {}
  virtual void cutSelection() {}
  virtual void cropToSelection() {}
  /// Pastes the pasteboard's picture at the point (image pixels from the top-left);
  /// false when the pasteboard holds no TIFF picture.
  virtual bool pasteAt(CGPoint) { return false; }
  /// Opens the comparison image of this window's model and the other's as a new
  /// document; false when none was made.
  virtual bool compareWith(ODScriptWindow&) { return false; }

  // A browser window's lists, as file:// URIs in display order.
  virtual std::vector<std::string> browserSelectedURLs() const { return {}; }
  virtual std::vector<std::string> browserItemURLs() const { return {}; }
  virtual std::vector<std::string> browserDropListURLs() const { return {}; }
};

/// What a method answers over the bus, besides the error number and text.
enum class ODScriptAnswer {
  none,       // nothing
  integer,    // "i"
  count,      // "x" (-1 for no count)
  real,       // "d"
  flag,       // "b"
  text,       // "s"
  texts,      // "as"
  integers,   // "ai"
  reals,      // "ad"
  rectangle,  // "(iiii)" top, left, bottom, right
  colour,     // "(qqq)"
  variant,    // "v": a rectangle for an image window, texts for a browser
};

/// One method of a window object: its bus name, the D-Bus signature of its
/// arguments, the keys they are stored under (the direct parameter first when the
/// first key is empty), what it answers, and the handler.
struct ODWindowScriptMethod {
  const char* name;
  const char* signature;
  std::vector<const char*> keys;
  ODScriptAnswer answer;
  QVariant (*handler)(ODScriptCommand& command, ODScriptWindow& window);
};

/// Every window method, commands and property accessors ("Rotate", "GetSelection",
/// "SetIPTCKeywords", ...), sorted by name.
const std::vector<ODWindowScriptMethod>& windowScriptMethods();
/// The method of the name; null for none.
const ODWindowScriptMethod* findWindowScriptMethod(const QString& name);

/// A command carrying a window method's arguments: the handler runs on it and sets
/// its error; it is never executed itself.
class ODWindowScriptCommand final : public ODScriptCommand {
 protected:
  QStringList performDefaultImplementation() override { return {}; }
};

/// Runs the method's handler on the window with the arguments and answers its value
/// (the error number and text are on the command).
QVariant runWindowScriptMethod(const ODWindowScriptMethod& method, ODScriptCommand& command,
                               ODScriptWindow& window);

/// What a method answers besides its error when its arguments were refused: the error
/// for an integer answer, -1 for a count, false for a flag, else nothing.
QVariant scriptRefusedAnswer(ODScriptAnswer answer, int error);

/// The styled text of a text-drawing command: "text" in the family "font" (the system
/// font when empty) at "size" points, the style bits of "textface" (1 bold, 2 italic, 4
/// underline, 8 outline, 16 shadow, 32 condense, 64 extend), "color" and the paragraph
/// alignment of "justification" (0 left, 1 right, 2 centred, others left).
AttributedString textFromAppleScriptCommand(const ODScriptCommand& command);
/// The block a text drawn at a point takes: as wide as its widest line plus 1 (2 when
/// that is 1 or less) and as high as its lines, its bottom edge at v; its left edge at
/// h (justification 0), its right edge there (1), centred on it (2), else at 0.
CGRect scriptTextBlockRect(const AttributedString& text, double v, double h, std::int64_t justification);

inline constexpr int kScriptErrorNoSuchObject = -1728;
inline constexpr int kScriptErrorWrongListLength = -1715;
inline constexpr int kScriptErrorBadValue = -1702;
/// A save that wrote nothing.
inline constexpr int kScriptErrorSaveRefused = -1750;
inline constexpr const char* kScriptCantGetWindowText = "Can't get window";

}  // namespace od
