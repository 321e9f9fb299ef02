// Writing GIF files ("GIF87a", "GIF89a") and the deflate variant "JIF99a": still
// images and the frames of a GIF film, with our own LZW encoder or through the
// platform's image output; adding images to an existing GIF and rewriting its comment.
//
// Options of the save (a missing key reads as 0): "ODSaveGIFVersion" (1: GIF89a with the
// comment and the transparency of a still image; 2: through the image output; else
// GIF87a), "ODSaveGIFInterlaced", "ODSaveOptionGIFLoop", "ODSaveOptionGIFCreateFilm",
// "ODSaveOptionGIFDelay" (milliseconds), "ODSaveOptionGIFCenter".
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct ProgressReporter;

/// Largest width and height written; larger images get message 219.
inline constexpr SInt64 kGIFMaxSaveDimension = 32768;

/// Writes the image (or, for a frame animation unless currentImageOnly, the whole film)
/// as name in the parent folder: GIF, or "JIF99a" when isGIF is false. buildsAnimation
/// marks the first image of an animation the batch assembles (loop and delay extensions
/// per the options). An alpha context or version 2 writes through the platform's image
/// output. newFile (may be null) receives the written file. useImageOptim hands the
/// written file to runImageOptimOnFile. True when the file was written; an
/// existing file stays as it was otherwise.
bool writeGIFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, CGContextRef alpha,
                   SInt64 width, SInt64 height, const FSRef* parent, const std::string& name, bool currentImageOnly,
                   bool buildsAnimation, bool isGIF, const ODUserDefaultsStore* options, int alertMode,
                   ProgressReporter* progress, FSRef* newFile, bool useImageOptim);

/// The same through the platform's image output (giflib): the image with its alpha
/// (or its transparent colour made transparent), an animation with its delays and loop.
bool writeGIFImageThroughImageIO(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                                 CGContextRef alpha, SInt64 width, SInt64 height, const FSRef* parent,
                                 const std::string& name, bool currentImageOnly, bool buildsAnimation, bool isGIF,
                                 const ODUserDefaultsStore* options, int alertMode, ProgressReporter* progress,
                                 FSRef* newFile, bool useImageOptim);

/// Adds the document's current image to the GIF file as one more image (with a local
/// colour table and the options' delay), centred on canvasWidth × canvasHeight with
/// "ODSaveOptionGIFCenter". The file is rebuilt beside itself and renamed over it.
bool appendGIFFrameToFile(ODBContextManager* context, ODDocumentData* document, const FSRef* file, bool isGIF,
                          int alertMode, SInt64 canvasWidth, SInt64 canvasHeight, const ODUserDefaultsStore* options);
/// The same through the platform's image output.
bool appendImageToGIFThroughImageIO(ODDocumentData* document, const FSRef* file, const ODUserDefaultsStore* options);

/// The destination file gets its own images followed by all images of the source,
/// keeping its loop count. False when either cannot be read as a GIF or the destination
/// holds no image.
bool appendGIFFileImages(const FSRef* source, const FSRef* destination);

/// Replaces the comment extensions in front of the first image of a GIF file with one
/// holding comment (UTF-8 bytes of a SizedBlock; empty or null removes them); every
/// other block is kept. 0, -108 when the file cannot be read or memory is short, else
/// the file system's error. The file is rebuilt beside itself and renamed over it.
OSErr writeGIFFileComment(ODBContextManager* context, const void* comment, const FSRef* file);

}  // namespace od
