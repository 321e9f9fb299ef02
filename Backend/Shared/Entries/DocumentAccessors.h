// The record accessors the document bridge reads and writes an open image through:
// resolution, palette, colour mode, embedded paths, format details left by the readers,
// the raw blocks and attached data of the record, and the paint mode. Most share their
// work with the entries of the document properties and the tool state (the names the
// rest of the core uses); those that read the record's attached data are their own.
// Pointers handed out belong to the record and stay valid until the record changes.
#pragma once

#include <cstdint>
#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

struct EXIFStructRec;

namespace od {

class ODBContextManager;

// Profile and colour mode.
/// ProfileValid as it is, at any depth.
bool getDocProfileValidFlag(ODDocumentData* document);
/// FarbModus.
SInt32 getDocColorMode(ODDocumentData* document);
/// Switches every layer to the mode (componentDepth 0: the image's own); undo mode 0 or
/// 5 records the step. True when the mode is now the requested one; nothing happens,
/// and nothing is recorded, for the current mode or a mode the core cannot convert to.
bool setDocColorModeAllLayers(ODBContextManager* context, ODDocumentData* document, SInt32 mode,
                              SInt32 componentDepth, SInt32 undoMode);

// Resolution: stored and read unchanged.
double getDocXDpi(ODDocumentData* document);
double getDocYDpi(ODDocumentData* document);
void setDocXDpi(ODDocumentData* document, double dpi);
void setDocYDpi(ODDocumentData* document, double dpi);

// Palette.
/// The record's 256 entries, in place.
RGBColor* getDocPalette(ODDocumentData* document);
/// False when all 256 entries equal entry 0.
bool isDocPaletteValid(ODDocumentData* document);
/// Copies 256 entries.
void setDocPalette(ODDocumentData* document, const RGBColor* palette);

// Embedded paths.
SInt32 getDocPathCount(ODDocumentData* document);
/// The localised "path with no name" for a path without one or an index naming none.
std::string getDocPathName(ODDocumentData* document, SInt32 index);

// Format details the readers leave for the writers.
SInt16 getDocMNC(ODDocumentData* document);
void setDocMNC(ODDocumentData* document, SInt16 value);
SInt16 getDocMCC(ODDocumentData* document);
void setDocMCC(ODDocumentData* document, SInt16 value);
/// The low 32 bits of the source length; the setter stores a 32-bit value sign-extended.
SInt32 getDocSourceLength(ODDocumentData* document);
void setDocSourceLength(ODDocumentData* document, SInt32 length);
bool getDocLosslessSaveFlag(ODDocumentData* document);
void setDocLosslessSaveFlag(ODDocumentData* document, bool flag);
OSType getDocFilmType(ODDocumentData* document);
void setDocFilmType(ODDocumentData* document, OSType type);

// Raw blocks of the record.
const char* getDocCommentPtr(ODDocumentData* document);
const EXIFStructRec* getDocEXIFDataPtr(ODDocumentData* document);
Handle getDocXMPHandle(ODDocumentData* document);
void* getDocXMPClassPtr(ODDocumentData* document);

// Attached data.
/// The EXIF block holds a JPEG thumbnail (tag 513 of IFD 1 with its data).
bool canDocShowEXIFThumbnail(ODDocumentData* document);
/// The thumbnail's JPEG bytes (owned by the EXIF record); false, outputs untouched,
/// without an entry or without its data.
bool getDocEXIFThumbnailData(ODDocumentData* document, const UInt8** data, UInt64* length);
/// A thermal-camera block of exactly the length the viewer reads.
bool canDocShowFLIRData(ODDocumentData* document);
bool canDocSaveMP3Data(ODDocumentData* document);
/// The block and its size; null and 0 without one.
const void* getDocMP3Data(ODDocumentData* document, std::int64_t* size);
bool canDocSaveGIFData(ODDocumentData* document);
const void* getDocGIFData(ODDocumentData* document, std::int64_t* size);

/// Whether any open document holds the stamp source (the argument is not used).
bool canAnyDocStamp(ODDocumentData* document);

/// A new image of the given layers composited (null for an empty list); the caller
/// releases it.
CGImageRef copyLayersCGImage(ODBContextManager* context, ODDocumentData* document, const ODLayerList& layers,
                             bool withAlpha, bool maskTransparent, bool useProfile, bool drawTexts);

// Tool state.
SInt32 getDocPaintMode(ODDocumentData* document);
void setDocPaintMode(ODDocumentData* document, SInt32 mode);

}  // namespace od
