/*
 * Maps each awaited state to a fixed English sentence that a disabled menu item can show. It keeps
 * no state and makes no decision about whether an item is enabled; the caller names the state and
 * gets its text.
 */
#include "Platform/Foundation/AwaitedState.h"

namespace od {

// The result points to a string literal: it lives as long as the program, must not be freed, and
// is never null.
const char* awaitedStateText(ODAwaitedState state) {
  // With no default label, compilers that warn about unhandled enumerators point here when a state
  // is added without its sentence.
  switch (state) {
    case ODAwaitedState::picture:
      return "Open a picture first";
    case ODAwaitedState::pictureIdle:
      return "Wait until the picture's present task ends, or apply or cancel its mode";
    case ODAwaitedState::undoStep:
      return "Nothing to undo";
    case ODAwaitedState::redoStep:
      return "Nothing to redo: undo something first";
    case ODAwaitedState::clipboardImage:
      return "Copy a picture first: the clipboard holds none";
    case ODAwaitedState::clipboardFiles:
      return "Copy files first: the clipboard holds none";
    case ODAwaitedState::browserSelection:
      return "Select a picture or folder first";
    case ODAwaitedState::browserFiles:
      return "Select a picture first";
    case ODAwaitedState::browserOnlyFiles:
      return "Select pictures only, no folders";
    case ODAwaitedState::browserSingle:
      return "Select exactly one item";
    case ODAwaitedState::browserSingleFolder:
      return "Select exactly one folder";
    case ODAwaitedState::browserFolder:
      return "Show a folder of the file system first";
    case ODAwaitedState::browserItems:
      return "Show a folder that holds pictures first";
    case ODAwaitedState::browserHistoryBack:
      return "No folder shown before this one";
    case ODAwaitedState::browserHistoryForward:
      return "No folder to go forward to: go back first";
    case ODAwaitedState::gpsPosition:
      return "Select a picture with a GPS position first";
    case ODAwaitedState::gpsTrack:
      return "Load a GPS track and select pictures first";
    case ODAwaitedState::signIn:
      return "Sign in to the service first";
    case ODAwaitedState::secondPicture:
      return "Open another picture first";
    case ODAwaitedState::secondWindow:
      return "Open another picture or browser window first";
    case ODAwaitedState::pdfPicture:
      return "Open a PDF document first";
    // The state waited for is the absence of a window, so the sentence names what stands in the
    // way instead of a step to take.
    case ODAwaitedState::noScannerWindow:
      return "The scanner window is open already";
    case ODAwaitedState::editorInstalled:
      return "No program for it is installed";
  }
  // Reached only by a number cast to the enumeration that matches no enumerator; callers still get
  // a valid, empty string.
  return "";
}

}  // namespace od
