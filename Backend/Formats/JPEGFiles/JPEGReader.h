// JPEG data held in memory into the picture of a document: the metadata segments, the
// image at full or reduced size, and the format description shown to the user. The open
// pipeline calls it with whole files; readers of other formats with the JPEG streams
// they carry.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;

/// Reads the JPEG in bytes (length bytes; the stream starts at startOffset, and 0 lets
/// the reader repair and search the start, on a copy: the bytes are never written) into
/// the document's record. fileRef is the file the bytes came from, or null for an
/// embedded stream; fileType is handed to the metadata scan ('JPEG' from nearly all
/// callers); takeTextBlocks takes comments and Photoshop resources; messageMode is the
/// caller's (0 interactive, 1 batch, 2 slide show, 4 browser preview). With
/// reducedDecoding and both targets non-zero the picture may be decoded at 1/2, 1/4 or
/// 1/8 size, the largest whose sides, as stored in the file (before any turn its EXIF
/// orientation asks for), still reach the targets. reserved1 and reserved2 are not read.
/// True when a picture was decoded.
bool readJPEGImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                   const FSRef* fileRef, OSType fileType, SInt32 reserved1, bool takeTextBlocks, SInt32 startOffset,
                   SInt16 messageMode, SInt32 reserved2, bool reducedDecoding, SInt32 targetWidth,
                   SInt32 targetHeight);
/// An embedded stream (no file of its own) of the file named shownName, which its
/// messages name: readJPEGImage's embedded form, comments taken, no preview.
bool readEmbeddedJPEGStream(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt32 length,
                            const std::string& shownName, SInt16 messageMode);

/// The reader in the form format detection and the open dispatch call it: data that
/// begin with FF D8 FF, with the swapped start D8 FF, or hold FF D8 FF within their
/// first 200 bytes are read with the file's reference, its type ('JPEG' when none is
/// known), text blocks taken and the request's preview size. Other data are left
/// alone, the document untouched.
bool readJPEGImageRequest(DetectionRequest& request);

/// Begins decoding the JPEG file at path in full on a thread of its own, for a launch
/// that names it: the program's start (the window system, the preferences, the window
/// itself) then runs beside the decode, the longest part of opening a large photo. The
/// pool's workers are started beside it too. readJPEGImage takes the rows when it
/// decodes exactly these bytes in full, else it decodes as always; a file that is no
/// JPEG, or whose picture is larger than its data or the memory allows, is left alone.
/// One such decode at a time: a second call before endEarlyJPEGDecode does nothing.
void beginEarlyJPEGDecode(const std::string& path);

/// Waits for the early decode (if one was begun) and frees what was not taken; reads
/// after it decode as always.
void endEarlyJPEGDecode();

/// Whether an open took the early decode's rows since it was begun.
bool earlyJPEGDecodeWasTaken();

/// Whether the file at path begins as a JPEG stream does (FF D8 FF): the files whose
/// reader can decode at 1/2, 1/4 or 1/8 size.
bool fileBeginsAsJPEG(const char* path);

/// Marks the document's EXIF orientation (tag 274 of IFD0 and IFD1) as normal, for
/// callers that turned the pixels upright themselves. Absent entries stay absent.
void resetEXIFOrientationOfDocument(ODDocumentData* document);

}  // namespace od
