/*
 * Gives the document bridge its own set of calls over an open image. Most of them pass their
 * arguments straight on to a core function under another name and add no checks, so what happens
 * for a null document is decided there. The others read the record themselves through recordOf,
 * which turns a null document into a null record, and they answer null or false in that case. The
 * MP3 and GIF blocks share one reading path, used both for the presence tests and for handing out
 * the data with its size.
 */
#include "Backend/Shared/Entries/DocumentAccessors.h"

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/Entries/ToolStateEntries.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

// The length of the thermal-camera block the viewer understands; other lengths are
// blocks of other cameras or damaged ones.
constexpr SInt32 kFLIRBlockLength = 42270;
// 513 is 0x0201, the EXIF tag that gives the offset of the JPEG thumbnail.
constexpr UInt16 kEXIFThumbnailOffsetTag = 513;

const T_BildRecS* recordOf(ODDocumentData* document) { return document ? document->bildPtr() : nullptr; }

/// One of the record's attached blocks (null without a record).
const void* attachedBlock(ODDocumentData* document, void* T_BildRecS::*field) {
  const T_BildRecS* r = recordOf(document);
  // field is a pointer to member, such as &T_BildRecS::mp3DataPtr, so one function serves every
  // block stored as void*.
  return r ? r->*field : nullptr;
}

// The size comes from the block itself, not from a field of the record, so the field must hold a
// block that getSizedBlockSize can measure. When size is given it is written in both cases, which
// spares the caller from initialising it.
const void* attachedBlockAndSize(ODDocumentData* document, void* T_BildRecS::*field, std::int64_t* size) {
  const void* block = attachedBlock(document, field);
  if (size) *size = block ? std::int64_t(getSizedBlockSize(block)) : 0;
  return block;
}

}  // namespace

bool getDocProfileValidFlag(ODDocumentData* document) { return getDocProfileValid(document); }
SInt32 getDocColorMode(ODDocumentData* document) { return getDocColorspaceMode(document); }

// undoMode is handed on as the undo selector: a value other than 0 or 5 still switches the mode
// but records no step.
bool setDocColorModeAllLayers(ODBContextManager* context, ODDocumentData* document, SInt32 mode,
                              SInt32 componentDepth, SInt32 undoMode) {
  return changeDocColorspaceMode(context, document, mode, componentDepth, undoMode);
}

double getDocXDpi(ODDocumentData* document) { return getDocImageXDpi(document); }
double getDocYDpi(ODDocumentData* document) { return getDocImageYDpi(document); }
// No range check is made here, so a resolution of 0 can reach the record; the size texts guard
// their divisions against it.
void setDocXDpi(ODDocumentData* document, double dpi) { setDocImageXDpi(document, dpi); }
void setDocYDpi(ODDocumentData* document, double dpi) { setDocImageYDpi(document, dpi); }

// The pointer is writable and leads into the record, so storing through it edits the document's
// palette without going through setDocPalette.
RGBColor* getDocPalette(ODDocumentData* document) { return getDocColorPalette(document); }
bool isDocPaletteValid(ODDocumentData* document) { return isDocColorPaletteValid(document); }
void setDocPalette(ODDocumentData* document, const RGBColor* palette) { setDocColorPalette(document, palette); }

SInt32 getDocPathCount(ODDocumentData* document) { return getDocEmbeddedPathCount(document); }
std::string getDocPathName(ODDocumentData* document, SInt32 index) { return getDocEmbeddedPathName(document, index); }

SInt16 getDocMNC(ODDocumentData* document) { return getDocNetworkIDMNC(document); }
void setDocMNC(ODDocumentData* document, SInt16 value) { setDocNetworkIDMNC(document, value); }
SInt16 getDocMCC(ODDocumentData* document) { return getDocCountryIDMCC(document); }
void setDocMCC(ODDocumentData* document, SInt16 value) { setDocCountryIDMCC(document, value); }
// The 32-bit result cannot hold every length: a stored 4294967301, which is 2^32 + 5, reads as 5.
SInt32 getDocSourceLength(ODDocumentData* document) { return getDocJPEG2000SourceSize(document); }
void setDocSourceLength(ODDocumentData* document, SInt32 length) { setDocJPEG2000SourceSize(document, length); }
bool getDocLosslessSaveFlag(ODDocumentData* document) { return getDocLossLessSaveOption(document); }
void setDocLosslessSaveFlag(ODDocumentData* document, bool flag) { setDocLossLessSaveOption(document, flag); }
OSType getDocFilmType(ODDocumentData* document) { return getDocPictureType(document); }
void setDocFilmType(ODDocumentData* document, OSType type) { setDocPictureType(document, type); }

// No length comes with the pointer; the info texts measure the comment as a C string, so it has to
// end in a zero byte.
const char* getDocCommentPtr(ODDocumentData* document) {
  const T_BildRecS* r = recordOf(document);
  return r ? static_cast<const char*>(r->KommentarPtr) : nullptr;
}

const EXIFStructRec* getDocEXIFDataPtr(ODDocumentData* document) {
  const T_BildRecS* r = recordOf(document);
  return r ? r->EXIFDataPtr : nullptr;
}

// A Handle is a pointer to a pointer, so reaching the XMP bytes takes two dereferences.
Handle getDocXMPHandle(ODDocumentData* document) {
  const T_BildRecS* r = recordOf(document);
  return r ? r->XMPHdl : nullptr;
}

void* getDocXMPClassPtr(ODDocumentData* document) {
  const T_BildRecS* r = recordOf(document);
  return r ? r->XMPClassPtr : nullptr;
}

bool getDocEXIFThumbnailData(ODDocumentData* document, const UInt8** data, UInt64* length) {
  // The entry alone is not enough: the thumbnail needs its data (a damaged offset
  // leaves the entry without any).
  const EXIFStructRec* exif = getDocEXIFDataPtr(document);
  if (!exif) return false;
  // The result of the search is judged by these variables alone, so they must start out empty: an
  // entry that is not found leaves bytes null and found 0.
  UInt64 found = 0;
  UInt8* bytes = nullptr;
  UInt16 type = 0;
  findEXIFEntryData(exif, kEXIFSectionThumbnail, kEXIFThumbnailOffsetTag, &found, &bytes, &type);
  if (!bytes || found == 0) return false;
  // Both outputs are written only after every check has passed, and either may be null.
  // canDocShowEXIFThumbnail passes two nulls to use this as a plain test.
  if (data) *data = bytes;
  if (length) *length = found;
  return true;
}

bool canDocShowEXIFThumbnail(ODDocumentData* document) { return getDocEXIFThumbnailData(document, nullptr, nullptr); }

bool canDocShowFLIRData(ODDocumentData* document) {
  const T_BildRecS* r = recordOf(document);
  // The length has to match exactly; a block one byte longer or shorter is not shown.
  return r && r->flirDataPtr && r->flirDataLen == kFLIRBlockLength;
}

// The pointer converts to bool, so this tells whether a block is attached and says nothing about
// its size.
bool canDocSaveMP3Data(ODDocumentData* document) { return attachedBlock(document, &T_BildRecS::mp3DataPtr); }
const void* getDocMP3Data(ODDocumentData* document, std::int64_t* size) {
  return attachedBlockAndSize(document, &T_BildRecS::mp3DataPtr, size);
}
bool canDocSaveGIFData(ODDocumentData* document) { return attachedBlock(document, &T_BildRecS::gifDataPtr); }
const void* getDocGIFData(ODDocumentData* document, std::int64_t* size) {
  return attachedBlockAndSize(document, &T_BildRecS::gifDataPtr, size);
}

bool canAnyDocStamp(ODDocumentData* document) { return canDocStamp(document); }

// The four flags are neighbouring bools, so a swapped pair would compile without complaint; their
// order must stay the same here and in the call.
CGImageRef copyLayersCGImage(ODBContextManager* context, ODDocumentData* document, const ODLayerList& layers,
                             bool withAlpha, bool maskTransparent, bool useProfile, bool drawTexts) {
  return copyDocLayersCGImage(context, document, layers, withAlpha, maskTransparent, useProfile, drawTexts);
}

SInt32 getDocPaintMode(ODDocumentData* document) { return getDocToolPaintMode(document); }
void setDocPaintMode(ODDocumentData* document, SInt32 mode) { setDocToolPaintMode(document, mode); }

}  // namespace od
