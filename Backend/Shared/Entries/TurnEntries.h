// The core entries that turn and mirror a document, draw a border, trim it to its
// picture content or to the selection, and take part in undo by state objects. Each
// records its undo step and calls the turn, flip, margin and trim operations. Most come
// in a plain form (one plain bitmap) and a layered form.
#pragma once

#include <memory>

#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Undo/UndoStore.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionMirror = 18;
inline constexpr SInt16 kUndoActionAddBorder = 54;

/// A quarter turn (undo step "Rotate"); when it fails the undo history is discarded.
bool rotateDocClockwise(ODBContextManager* context, ODDocumentData* document);
bool rotateDocCounterclockwise(ODBContextManager* context, ODDocumentData* document);
/// A half turn; with "ODRotateAllFramesOfAnimations" every frame of a frame animation too.
void rotateDocHalfTurn(ODBContextManager* context, ODDocumentData* document);
void mirrorDocHorizontally(ODBContextManager* context, ODDocumentData* document);
void mirrorDocVertically(ODBContextManager* context, ODDocumentData* document);

/// The selection a border of the kind is drawn along: kind 1 outside it (grown by half
/// the size), kind 0 inside (shrunk by half), other kinds on its edge.
std::shared_ptr<ODSelectionRegion> computeBorderSelection(const ODSelectionRegion& selection, SInt32 kind,
                                                          SInt32 size);
/// A border of the preferences borderSize and borderKind in the foreground colour:
/// along the selection, or around the picture (kind 2 adds half the size as margins,
/// kind 1 the whole size).
void addDocBorder(ODBContextManager* context, ODDocumentData* document);
void addDocBorderLayered(ODBContextManager* context, ODDocumentData* document);

/// Selects the picture content (found with the tolerance and side flags when detect is
/// set) inside the rectangular selection or the whole layer. *changed tells whether the
/// rectangle differs from the one searched.
void selectPictureContentRect(ODBContextManager* context, ODDocumentData* document, bool detect, int tolerance,
                              int left, int right, int top, int bottom, bool* changed, bool onlyWhenChanged);
/// Trims to the picture content; the new bounds, or the zero rectangle.
CGRect smartTrimDoc(ODBContextManager* context, ODDocumentData* document);
/// The picture content of the flattened picture (left, top = lowest y, right, bottom).
bool detectDocTrimBoundsLayered(ODBContextManager* context, ODDocumentData* document, int tolerance, int left,
                                int right, int top, int bottom, bool* changed, CGRect* rect);
CGRect smartTrimDocLayered(ODBContextManager* context, ODDocumentData* document);
/// Crops to the selection bounds; the bounds, or the zero rectangle without selection.
CGRect trimDocToSelection(ODBContextManager* context, ODDocumentData* document);
CGRect trimDocToSelectionLayered(ODBContextManager* context, ODDocumentData* document);

/// The current layer, written opaque as a PNG into "Ordalith Desktop Pictures" of the
/// user's Pictures folder under the document's name ("Untitled" without one, the
/// extension png), becomes the desktop picture. The same file name as the picture shown
/// now moves the new file to "name 1.png", "name 2.png" … so the desktop sees a new
/// picture. "ODSavePNGFilter" is 0 afterwards. False, with the reason in the context's
/// script result, when the file could not be written or no desktop service took it.
bool setImageAsDesktopPicture(ODBContextManager* context, ODDocumentData* document, const std::string& displayName);
/// The entry the image window's desktop-picture command reaches through the data bridge:
/// setImageAsDesktopPicture's answer.
bool setDocAsDesktopPicture(ODBContextManager* context, ODDocumentData* document, const std::string& displayName);
/// The desktop picture's file name for a document's display name: its extension
/// replaced by "png"; "Untitled.png" for none.
std::string desktopPictureFileName(const std::string& displayName);

/// Saves the document's state for redo into newState, with the action and flags of
/// stateToRestore and its layer current while saving. False (nothing saved) when that
/// layer is not in the document's list or the state cannot be saved.
bool saveDocStateForRedo(ODBContextManager* context, ODDocumentData* document, ODUndoStateObject* newState,
                         ODUndoStateObject* stateToRestore);
void restoreDocWithState(ODBContextManager* context, ODDocumentData* document, ODUndoStateObject* state);

}  // namespace od
