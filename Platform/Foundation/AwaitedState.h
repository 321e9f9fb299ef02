// The states of the program that disabled menu items wait for, and the sentence each
// such item shows to say what enables it. No interface toolkit: the browser's and the
// image window's rules name the state, the menus show its sentence.
#pragma once

namespace od {

/// The states that many items wait for, each with the reason shown on them.
enum class ODAwaitedState {
  picture,         // a picture window in front
  pictureIdle,     // the picture's worker task ended, no mode on
  undoStep,        // something done that can be undone
  redoStep,        // something undone
  clipboardImage,  // a picture on the clipboard
  clipboardFiles,  // files on the clipboard
  browserSelection,
  browserFiles,         // files (not only folders) selected
  browserOnlyFiles,     // no folder among the selected
  browserSingle,        // exactly one item selected
  browserSingleFolder,  // exactly one folder selected
  browserFolder,        // a real folder shown (not a search or a collection)
  browserItems,         // a folder with items shown
  browserHistoryBack,
  browserHistoryForward,
  gpsPosition,  // a selected picture with a GPS position
  gpsTrack,     // a track loaded in the track window
  signIn,       // signed in to the service
  secondPicture,
  secondWindow,  // another picture or browser window to go to
  pdfPicture,
  noScannerWindow,
  editorInstalled,
};
const char* awaitedStateText(ODAwaitedState state);

}  // namespace od
