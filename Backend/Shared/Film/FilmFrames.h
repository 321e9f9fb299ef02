// The frame table of a film document: showing a frame, storing the edited image back
// into it, inserting, appending, deleting and moving frames, turning a plain image into
// a one-frame GIF animation, and the frame timing, loop, colour table and transparency
// properties the data bridge offers.
//
// Frames are numbered from 0; FilmAktBild is the frame the current layer shows. The
// table (FilmPtr) always has kFilmFrameCapacity slots, so a film holds at most
// kMaxFilmFrames frames and the slot behind the last frame stays empty.
#pragma once

#include "Backend/Shared/Film/FrameComposition.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/LongRectangleS.h"

namespace od {

class ODBContextManager;
struct ODGWorld;

// ---- Record-level operations --------------------------------------------------------

/// Resolves the index (negative: the last frame; not below the count: frame 0),
/// discards the undo history and, for a frame animation with frames, shows that frame.
void selectFilmFrame(ODDocumentData* document, SInt64 index);
/// Copies the frame's pixels into the current layer (and its alpha into the layer's
/// alpha context when there is one) and makes it the current frame.
void showFilmFrame(ODDocumentData* document, SInt64 index);
/// For a frame animation: the rectangle of the flattened image becomes the current
/// frame's pixels and FrameRect.
void storeRectAsFilmFrame(ODBContextManager* context, ODDocumentData* document, LongRectangleS rect);
/// Inserts the picture (the clipboard's image, read by the interface) as a new frame
/// behind the current one and makes it current; a plain document first becomes a
/// one-frame GIF animation. False when nothing was inserted.
bool insertClipboardFilmFrame(ODBContextManager* context, CGImageRef picture, ODDocumentData* source,
                              ODDocumentData* document);
/// Inserts a full-size pixel buffer as a new frame behind the current one.
bool insertFilmFrameFromODGWorld(ODBContextManager* context, const ODGWorld* world, ODDocumentData* document);
/// Appends the source's current image as the last frame; false (logged) without a
/// table or when the table is full. True without a source (nothing changes).
bool appendFilmFrameFromDocument(ODDocumentData* document, ODDocumentData* source, bool expand);
/// Removes the current frame; the current index then names a frame of the film, or
/// is 0 when the film has none left.
void deleteCurrentFilmFrame(ODBContextManager* context, ODDocumentData* document);
/// Moves frame from to index to; the current frame follows the frame it showed.
void moveDocFilmFrame(ODDocumentData* document, SInt64 from, SInt64 to);
/// Makes a document without film a one-frame 'GIFf' animation; false when the table
/// cannot be had (FilmPtr then stays none with a count of 0).
bool makeGIFAnimationFromDocument(ODBContextManager* context, ODDocumentData* document);
/// The current delay in ticks of 1/60 s.
SInt32 getFrameDelayTicks(ODDocumentData* document);

// ---- Entries behind the data bridge's film properties -------------------------------

bool isDocFilmFile(ODDocumentData* document);
bool isDocFilmLikeGIF(ODDocumentData* document);
SInt32 getDocFilmFrameCount(ODDocumentData* document);
SInt16 getDocCurrentFilmFrame(ODDocumentData* document);
CGContextRef getDocFilmFrameContext(ODDocumentData* document, SInt64 index);
void setDocFilmFrameContext(ODDocumentData* document, SInt64 index, CGContextRef context);
SInt32 getDocFrameDelayTicks(ODDocumentData* document);
bool isDocFilmLoop(ODDocumentData* document);
void setDocFilmLoop(ODDocumentData* document, bool loop);
void selectDocFilmFrameSilently(ODDocumentData* document, SInt64 index);
bool shouldDocCheckFilmBeforeFrameChange(ODDocumentData* document);
void storeImageIntoCurrentFilmFrame(ODBContextManager* context, ODDocumentData* document);
bool convertDocToGIFAnimation(ODBContextManager* context, ODDocumentData* document);
/// Milliseconds.
SInt32 getDocCurrentFrameDelay(ODDocumentData* document);
void setDocCurrentFrameDelay(ODDocumentData* document, SInt32 milliseconds, bool applyToAll);
bool hasDocCurrentFrameLocalColorTable(ODDocumentData* document);
void setDocCurrentFrameLocalColorTable(ODDocumentData* document, bool flag);
bool isDocCurrentFrameTransparent(ODDocumentData* document);
void setDocCurrentFrameTransparent(ODDocumentData* document, bool flag, bool applyToAll);
void removeDocCurrentFilmFrame(ODBContextManager* context, ODDocumentData* document);
bool insertDocFrameFromClipboard(ODBContextManager* context, CGImageRef picture, ODDocumentData* document);
bool appendDocFilmFrameFromDocument(ODDocumentData* document, ODDocumentData* source);
void checkDocFrameSize(ODDocumentData* document);
/// Reverses the order of a frame animation's frames (not of a 3D document): an edited
/// current frame is stored first, frame 0 is shown afterwards and the document counts as
/// changed. True.
bool reverseDocFilmFrames(ODBContextManager* context, ODDocumentData* document);

// ---- Helpers shared with the savers ---------------------------------------------------

/// A new zero-filled frame table, or null.
T_FilmRecS* allocateFilmTable();
/// A new 256-entry copy of the palette (a SizedBlock), or null.
RGBColor* copyFramePalette(const RGBColor* palette);

}  // namespace od
