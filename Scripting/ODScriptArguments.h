// What every number, choice and path a script method takes may be: one table over the
// file and silent image commands, the window methods and the application methods,
// checked when a call arrives, before any file is opened, any picture changed or any
// preference stored. A refused value answers its error number and a text that names
// the argument, what it means and what it may be.
#pragma once

#include <initializer_list>
#include <vector>

#include "Scripting/ODScriptCommand.h"

namespace od {

/// The three kinds of method the interface offers.
enum class ODScriptFamily {
  file,         // the file and silent image commands (the application object's file methods)
  window,       // the methods of a window object
  application,  // the application object's own methods
};

enum class ODScriptArgumentKind {
  range,   // a number from low to high, both included (each number of a list or structure)
  choice,  // one of the listed numbers
  any,     // every finite number has a meaning (an angle, a tag, a bit set, ...)
  folder,  // an absolute path (or a file URI) of an existing folder; empty where allowed
  date,    // a date as YYYYMMDD (or YYYY-MM-DD, YYYY:MM:DD); empty clears it
  format,  // an index of the save-format table
  fileURI, // a file URI (file:///...)
  file,    // a file URI of a file that is read: regular (a link followed), not empty, readable
};

struct ODScriptArgumentRule {
  ODScriptFamily family;
  const char* method;
  /// The key the command reads it by; "" for the direct parameter (a setter's value).
  const char* argument;
  ODScriptArgumentKind kind;
  /// What the value means, for the refusal's text.
  const char* meaning;
  double low = 0, high = 0;
  std::vector<double> choices = {};
  /// The error number of a refusal, and a text of its own instead of the table's.
  int error = -1702;
  const char* text = nullptr;
  /// An empty text (folder: removes it) is taken.
  bool emptyAllowed = false;
};

/// Every rule, in the order of the methods.
const std::vector<ODScriptArgumentRule>& scriptArgumentRules();

/// The rule of the method's argument; null when it has none.
const ODScriptArgumentRule* findScriptArgumentRule(ODScriptFamily family, const char* method, const char* argument);

/// The value checked against the rule: none when it may be taken, else the refusal.
ODScriptCheck checkScriptArgument(const ODScriptArgumentRule& rule, const QVariant& value);

/// Every rule of the method checked against the command's arguments (a key the call did
/// not bring is not checked): the first refusal, none when all pass.
ODScriptCheck scriptArgumentRefusal(ODScriptFamily family, const char* method, const ODScriptCommand& command);

}  // namespace od
