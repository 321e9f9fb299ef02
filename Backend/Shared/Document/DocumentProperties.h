// The general properties of an open document as the document bridge shows them: size
// and depth, copies of the image, profile, resolution, display factors, colour mode,
// pages, 3D flags, file identity, format-specific values and the initial zoom.
// Most read or write one record field; those with rules say so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

SInt64 getDocImageWidth(ODDocumentData* document);
SInt64 getDocImageHeight(ODDocumentData* document);
SInt32 getDocBaseImageWidth(ODDocumentData* document);
SInt32 getDocBaseImageHeight(ODDocumentData* document);
SInt32 getDocBitsPerPixel(ODDocumentData* document);
std::size_t getDocBitsPerComponent(ODDocumentData* document);
/// The current layer's image context, retained for the caller.
CGContextRef newDocImageContext(ODDocumentData* document);
bool hasDocAlphaContext(ODDocumentData* document);
bool anyDocLayerHasAlpha(ODDocumentData* document);
/// ProfileValid, but false at 16 bits per pixel or less.
bool isDocProfileValid(ODDocumentData* document);
bool isDocCMYKProfileValid(ODDocumentData* document);
bool getDocProfileValid(ODDocumentData* document);
std::string getDocUsedProfileName(ODDocumentData* document);
double getDocImageXDpi(ODDocumentData* document);
void setDocImageXDpi(ODDocumentData* document, double dpi);
double getDocImageYDpi(ODDocumentData* document);
void setDocImageYDpi(ODDocumentData* document, double dpi);
double getDocDisplayXFactor(ODDocumentData* document);
/// Stores 1.0 for any factor of 0.001 or less.
void setDocDisplayXFactor(ODDocumentData* document, double factor);
double getDocDisplayYFactor(ODDocumentData* document);
void setDocDisplayYFactor(ODDocumentData* document, double factor);
SInt32 getDocColorspaceMode(ODDocumentData* document);
SInt32 getDocChannelIndex(ODDocumentData* document);
bool isDocMultipage(ODDocumentData* document);
SInt32 getDocPageCount(ODDocumentData* document);
void setDocPageCount(ODDocumentData* document, SInt32 count);
SInt32 getDocCurrentPage(ODDocumentData* document);
bool isDoc3D(ODDocumentData* document);
void setDocIs3D(ODDocumentData* document, bool flag);
SInt32 getDoc3DMode(ODDocumentData* document);
void setDoc3DMode(ODDocumentData* document, SInt32 mode);
OSType getDocPictureType(ODDocumentData* document);
void setDocPictureType(ODDocumentData* document, OSType type);
void setDocFileLabel(ODDocumentData* document, SInt32 label);
OSType getDocFileFormat(ODDocumentData* document);
void setDocFileFormat(ODDocumentData* document, OSType type);
// The format index of Format (getDocFileFormatIndex) and the silent page change
// (selectDocPageSilently) need the open and save pipeline: SaveEntryPoints.h.
/// Only index 3 is taken (Format becomes 'TIFF'); any other changes nothing.
void setDocFileFormatType(ODDocumentData* document, SInt16 index);
bool canDocSaveToFile(ODDocumentData* document);
bool getDocLossLessSaveOption(ODDocumentData* document);
void setDocLossLessSaveOption(ODDocumentData* document, bool flag);
SInt16 getDocNetworkIDMNC(ODDocumentData* document);
void setDocNetworkIDMNC(ODDocumentData* document, SInt16 value);
SInt16 getDocCountryIDMCC(ODDocumentData* document);
void setDocCountryIDMCC(ODDocumentData* document, SInt16 value);
SInt32 getDocJPEG2000Quality(ODDocumentData* document);
void setDocJPEG2000Quality(ODDocumentData* document, SInt32 quality);
/// Quelllaenge, read as its low 32 bits.
SInt32 getDocJPEG2000SourceSize(ODDocumentData* document);
void setDocJPEG2000SourceSize(ODDocumentData* document, SInt32 size);
UInt64 getDocCurrentLayerIndex(ODDocumentData* document);
void removeAllDocUndoSteps(ODDocumentData* document);
void dumpDocData(ODDocumentData* document);

/// A new image of the current layer (the caller releases it): with alpha and an alpha
/// context the layer masked by it; scaled to size when one is given (width > 0); the
/// transparent colour masked out with maskTransparent; converted to the document's
/// colour space with useProfile.
CGImageRef copyDocCGImage(ODDocumentData* document, bool withAlpha, bool maskTransparent, bool useProfile,
                          CGSize size, bool colorSyncMatching);
/// A new image of the given layers (or all with the canvas variant) composited.
CGImageRef copyDocLayersCGImage(ODBContextManager* context, ODDocumentData* document, const ODLayerList& layers,
                                bool withAlpha, bool maskTransparent, bool useProfile, bool drawTexts);
CGImageRef copyDocCanvasCGImage(ODBContextManager* context, ODDocumentData* document, bool withAlpha,
                                bool maskTransparent, bool useProfile, bool drawTexts);
/// Pixels kept from one picture for the next of the same size (a preview redrawn at every
/// slider step). A picture made over them holds them while it lives.
struct ODPixelBlock {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
};
using ODPixelBlockPtr = std::shared_ptr<ODPixelBlock>;
/// copyDocCanvasCGImage made over *kept when it has the size needed and no picture holds
/// it any more, else over fresh pixels that *kept then holds: the same picture, without a
/// new allocation while the size stays.
CGImageRef copyDocCanvasCGImageReusing(ODBContextManager* context, ODDocumentData* document, bool withAlpha,
                                       bool maskTransparent, bool useProfile, bool drawTexts, ODPixelBlockPtr* kept);
/// A colour space from the document's profile; null without a valid one.
CGColorSpaceRef copyDocColorSpace(ODDocumentData* document);
/// The last component of the document's file location.
std::string getDocFileName(ODDocumentData* document);
/// Replaces the last component of the document's file location.
void renameDocFile(ODDocumentData* document, const std::string& name);
/// The document's file exists and is not a folder.
bool canChangeDocFileLabel(ODDocumentData* document);

/// The initial display factors for a view of the given size by the user default
/// "ODDefaultEditorZoomKind" (1 ... 7; other kinds change nothing).
void adjustDocumentForImageViewSize(ODBContextManager* context, ODDocumentData* document, double viewWidth,
                                    double viewHeight);

}  // namespace od
