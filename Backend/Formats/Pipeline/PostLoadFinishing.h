// The last step of every load: whatever a reader left in the image record is brought
// into the canonical in-memory form (a non-empty image of 8-bit grey, 16-bit grey,
// 32-bit or 64-bit RGB working pixels, sane resolutions, default tool settings, CMYK
// and Lab sources converted to RGB, the colour mode, the comment in UTF-8, the
// metadata records merged, the EXIF orientation applied to the pixels and the
// georeferencing of a world file).
//
// Report modes that select steps: 0 and 5 (interactive opens: world file and
// resource-fork XMP read), 2 (slide show: the profile is merged), 4 (browser preview:
// no XMP).
#pragma once

#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Finishes a freshly read document. False only for an empty image (numbered message
/// 61 is reported in the report mode and nothing is changed); the caller then drops
/// the document. sourceLength goes to Quelllaenge, specValid to SpecGueltig; merge asks
/// for the embedded profile to be merged into the pixels.
bool finishLoadedDocument(ODBContextManager* context, ODDocumentData* document, SInt64 sourceLength,
                          bool specValid, SInt32 reportMode, bool merge);

/// While one lives, documents opened on this thread keep their stored pixels: a picture
/// of half the vertical resolution (a fax) is not rescaled to square pixels, whatever
/// the preference says. For the commands that read a file only to write it back turned.
class KeepStoredPixelsOnOpen {
 public:
  KeepStoredPixelsOnOpen();
  ~KeepStoredPixelsOnOpen();
  KeepStoredPixelsOnOpen(const KeepStoredPixelsOnOpen&) = delete;
  KeepStoredPixelsOnOpen& operator=(const KeepStoredPixelsOnOpen&) = delete;
  static bool active();

 private:
  bool previous_;
};

/// Parses a reader's XMP packet into the record's XMP object and fills the IPTC record from
/// it (while XMP support is on and not in a browser preview); the EXIF is left as read.
void applyXMPPacketToRecord(ODBContextManager* context, T_BildRecS* record, SInt32 reportMode);

/// Turns and mirrors the pixels by the EXIF orientation (Orientierung) and resets the
/// orientation to 1 in the record and its EXIF data.
void applyEXIFOrientationToDocument(ODBContextManager* context, ODDocumentData* document, SInt32 reportMode);

/// Reads the world file beside the image (extension "tif" -> "tfw": second letter
/// moved to third, third replaced by w) into the record's worldMap fields. A missing
/// or unreadable world file is ignored; numbers it lacks stay 1.0.
void readWorldFileForDocument(const FSRef* file, T_BildRecS* record);

/// Removes the current layer's alpha context when it is uniform (all opaque or all
/// transparent).
void removeUnusedAlphaContext(ODBContextManager* context, ODDocumentData* document);

/// FarbModus from BitsProPixel and whether the image is grey: 1 bit 1; 2 to 8 bits 3
/// (grey) or 2; 16 bits 3 or 4; 32 and 64 bits 5 for CMYK sources, else 4.
void setColorModeFromDepth(ODDocumentData* document);

/// The notices shown once an opened document has its window: the Freehand 10 note and
/// the offer to assign a colour profile (at most once per document).
void showPostOpenNotices(ODBContextManager* context, ODDocumentData* document);

}  // namespace od
