// Small helpers other readers and writers call: the BodyPaint texture reader's entry by
// path, bitmap contexts over a world's pixels, an opaque generic RGB colour, the hook of
// readers that met an OLE compound file, a listing of such a file's directory entries,
// and a 256-colour NeuQuant palette of a picture.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct ODGWorld;

/// Reads the BodyPaint texture file at path (readB3DFile): *world gets the picture,
/// *hasAlpha whether a layer was read, *truncated (when given) whether the file ended
/// early. True when the file was read without an error.
bool forwardToB3DReader(const std::string& path, ODGWorld** world, bool* hasAlpha, bool* truncated = nullptr);

/// A bitmap context drawing straight into the world's pixels (its row bytes, 8 bits a
/// component): generic grey without alpha for an 8-bit world; generic RGB for a 32-bit
/// one, premultiplied alpha first with hasAlpha, else the first byte skipped. With
/// uncalibrated the uncalibrated profile, else profileURL when given, becomes the colour
/// space (the generic one when it cannot be read). Null for other depths. The caller
/// releases the context; the world must outlive it.
CGContextRef createContextOverODGWorld(ODGWorld* world, bool hasAlpha, const std::string* profileURL,
                                       bool uncalibrated);
/// An opaque colour of the generic RGB space (components 0 to 1).
CGColorRef createGenericRGBColor(CGFloat red, CGFloat green, CGFloat blue);
/// Releases *image (null is ignored) and sets it to null.
void releaseCGImageAndClear(CGImageRef* image);

/// A reader that recognised an OLE compound file hands it here: nothing is read from it
/// and the answer is 0, so the file is not taken as that reader's.
int readCompoundFileHook(const UInt8* bytes, SInt64 length);
/// Writes the directory entry entryIndex of a compound file (128-byte entries from
/// directoryOffset) to standard error as "[OD] POI file system: name type left right
/// child value", when its name is 1 to 64 bytes long and its type 1, 2 or 5, then its
/// right sibling and, for types 1 and 5, its child, each the same way. Entries outside
/// the bytes end a branch; an entry met twice is listed once, and at most 65,536 are.
/// context is handed on unused (the reader's own). Answers the entries written.
SInt64 listCompoundFileDirectory(const UInt8* bytes, SInt64 length, void* context, SInt64 directoryOffset,
                                 SInt64 entryIndex);

/// A 256-colour palette (768 bytes: 256 red, then 256 green, then 256 blue) learnt by
/// NeuQuant (sampling factor 10) from the XRGB pixels (bytes 1 to 3 of each), rows
/// rowBytes apart. False, the palette untouched, for no pixels or more than 2 GB of them.
bool makeNeuQuantPalette(const UInt8* pixels, SInt64 width, SInt64 height, SInt64 rowBytes, UInt8* palette);

}  // namespace od
