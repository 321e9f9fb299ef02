// The image record of one open image and the records it holds: frames of a film,
// slices, Photoshop paths and polygon points.
//
// The record is a plain, trivially copyable struct with fixed capacities, so that it can
// be zero-filled and copied byte for byte. Its pointer fields own what they point to
// (see ODDocumentData.h for who frees what and how a working copy shares them):
//   - bitmap contexts hold one reference each (CGContextRetain / CGContextRelease);
//   - SizedBlock fields (void*) are blocks of allocateSizedBlock, freed by freeSizedBlock;
//   - Handle fields are disposed with freeHandleAndClearRef;
//   - the metadata records (IPTCPtr, EXIFDataPtr, XMPClassPtr) are freed by the
//     releasers that the metadata engine installs (ImageRecordMetadata.h).
#pragma once

#include <cstddef>
#include <type_traits>

#include "Backend/Utils/LongRectangleS.h"
#include "Backend/Utils/ODGWorld.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct T_IPTCRecS;     // the IPTC record of the metadata engine
struct EXIFStructRec;  // the parsed EXIF record of the metadata engine

// ---- Capacities -----------------------------------------------------------------------

inline constexpr int kMaxSlices = 401;             // SliceArr
inline constexpr int kMaxPaths = 100;              // PathArr
inline constexpr int kMaxSpecialPoints = 10;       // SonderArr
inline constexpr int kMaxPolygonPoints = 1024;     // PolygonPktArr
inline constexpr int kFilmFrameCapacity = 4097;    // frame records in one T_FilmRecS
inline constexpr int kMaxFilmFrames = 4096;        // frames a film may hold
inline constexpr int kPaletteEntries = 256;        // Palette, FramePalettePtr

/// Four blanks: the "none" of four-character codes (FilmTyp, Format, Sender).
inline constexpr OSType kBlankFourCharCode = FOUR_CHAR_CODE("    ");

// ---- Sub-records --------------------------------------------------------------------

/// A point of two 32-bit coordinates.
struct T_LongPunktRecS {
  SInt32 x;
  SInt32 y;
};

/// One web-export slice. The two Handles hold Pascal strings and are owned.
struct T_SliceRecS {
  Rect FrameRect;  // top, left, bottom, right
  Handle URLStr;
  Handle NameStr;
};

/// One Photoshop path read with the image. Both Handles are owned.
struct T_PSResPathRecS {
  Handle NameHdl;  // Pascal string
  Handle DataHdl;  // the path resource's bytes
  SInt32 DataLen;
  SInt32 ResIndex;
};

/// One frame of a film or animation.
struct T_FrameRecS {
  LongRectangleS FrameRect;
  SInt32 FrameBitsProPixel;
  ODGWorld* FrameODGWorldPtr;
  CGContextRef frameContext;   // owned (one reference)
  RGBColor* FramePalettePtr;   // SizedBlock of 256 colours, or null for the record's Palette; owned
  UInt8 FrameCustomColorTable;
  UInt8 Gueltig;
  SInt32 DelayZeit;            // milliseconds after this frame
  UInt8 UserInput;
  UInt8 FrameTransparentAktiv;
  SInt32 FrameTransparentIndex;
  RGBColor FrameTransparentRGB;
  SInt32 DisposalMethod;
  LongRectangleS OrgFrameRect;
};

/// The frame table behind FilmPtr: always one SizedBlock of this whole size.
struct T_FilmRecS {
  SInt16 Tempo;
  alignas(8) T_FrameRecS BildArr[kFilmFrameCapacity];
};

// ---- The image record -----------------------------------------------------------------

struct T_BildRecS {
  UInt64 currentLayer;
  SInt8 useLayers;
  SInt64 editedTextIndex;
  CGContextRef ImageReadyToDraw;  // owned
  UInt8 ImageReadyAllocated;
  SInt16 Werkzeug;
  SInt16 FuellMuster;
  SInt16 StiftBreite;
  SInt16 ZoomBreite;
  RGBColor VFarbe;
  RGBColor HFarbe;
  ODGWorld* BildODGWorldPtr;
  SInt64 Breite;
  SInt64 Hoehe;
  SInt64 BitsProPixel;
  SInt32 VolleBreite;
  SInt32 VolleHoehe;
  CGContextRef CMYKContext;           // owned
  CGContextRef selectionContext;      // owned
  CGContextRef selectionMaskContext;  // owned, inverted alpha
  SInt16 MarkierungMusterPos;
  UInt8 MarkierungMoved;
  T_FilmRecS* FilmPtr;  // SizedBlock, owned
  OSType FilmTyp;
  SInt32 FilmBilderAnz;
  SInt32 DelayZeit;
  UInt8 FilmLoop;
  SInt32 FilmLoopAnz;
  SInt32 FilmOff;
  FSRef FilmRef;
  SInt16 FilmAktBild;
  SInt32 FilmTicks;
  void* KommentarPtr;  // SizedBlock, zero-terminated text; owned
  double displayXFak;
  double displayYFak;
  RGBColor Palette[kPaletteEntries];
  Str255 Verfahren;
  SInt64 Quelllaenge;
  SInt32 Zeit;
  double Xdpi;
  double Ydpi;
  UInt8 SpecGueltig;
  HFSUniStr255 UniStr;
  SInt64 UniValid;
  OSType Format;
  SInt32 blendMode;
  UInt8 Geaendert;
  UInt8 FrameGeaendert;
  UInt8 CMYKtoRGBWandlung;
  UInt8 LabtoRGBWandlung;
  SInt32 QuellDatenSindCMYK;
  SInt32 QuellDatenSindLab;
  SInt32 FarbModus;
  SInt32 JPEG2000Qualitaet;
  SInt64 JPEGSourceQuality;
  SInt32 TransparentIndex;
  RGBColor TransparentRGB;
  UInt8 TransparentAktiv;
  SInt64 Orientierung;
  SInt32 AktSeite;
  SInt32 Seiten;
  SInt64 FinderLen;
  SInt8 FinderComment[256];
  UInt8 FinderCommentValid;
  RGBColor SuchRGB;
  SInt16 SuchIndex;
  RGBColor ErsetzRGB;
  SInt16 ErsetzIndex;
  SInt16 CopyTransparentIndex;
  RGBColor CopyTransparentRGB;
  SInt16 CopyTransparentAktiv;
  SInt16 ToolKind;
  T_IPTCRecS* IPTCPtr;  // owned
  T_SliceRecS SliceArr[kMaxSlices];
  SInt32 SliceAnz;
  SInt32 ActiveSlice;
  UInt8 OrgNameStr[32];
  SInt32 OrgIndex;
  SInt64 AnchorX;
  SInt64 AnchorY;
  UInt8 AnchorValid;
  FSRef masterRef;
  FSRef originalRef;
  SInt16 MNC;
  SInt16 MCC;
  SInt32 JPEGProgressive;
  OSType Sender;
  SInt16 ResourceID;
  OSType ResourceTyp;
  Str255 ResourceNameStr;
  UInt8 ResourceValid;
  UInt8 ProfileValid;
  UInt8 CMYKProfileValid;
  UInt8 Sonderfunktion;
  SInt32 SonderID;
  SInt32 Freehand10Hinweis;
  void* ProfilPtr;  // SizedBlock, ICC data
  SInt32 ProfilLen;
  void* OrgProfilPtr;  // SizedBlock
  SInt32 OrgProfilLen;
  SInt32 ProfilGeaendert;
  void* OrgDateiProfilPtr;  // SizedBlock
  SInt32 OrgDateiProfilLen;
  Str255 LayerName;
  SInt32 TransparenzNote;
  EXIFStructRec* EXIFDataPtr;  // owned
  double StampX;
  double StampY;
  SInt32 SonderPktAnz;
  Point SonderArr[kMaxSpecialPoints];
  Handle XMPHdl;      // owned
  void* XMPClassPtr;  // parsed XMP object; owned
  SInt64 h_rate;
  SInt64 v_rate;
  UInt8 LossLessSaveMoeglich;
  SInt32 PathAnz;
  T_PSResPathRecS PathArr[kMaxPaths];
  SInt32 GeoValid;
  double GeoScaleX;
  double GeoScaleY;
  double GeoX0;
  double GeoY0;
  double GeoX1;
  double GeoY1;
  SInt32 curVal[7];
  double curShadows;
  double curHighlights;
  UInt8 showGrid;
  UInt32 fileCreationDate;
  UInt32 fileModificationDate;
  UInt8 fileCreationDateValid;
  Str255 SMPTE_time_code;
  Str255 SMPTE_user_bits;
  SInt64 fileLabel;
  SInt32 ProfilDialogWarDa;
  UInt8 JPEGWarProgressive;
  SInt32 LetztesWerkzeug;
  SInt32 sourceChannelBits;
  SInt32 MessenModus;
  double MessenFak;
  SInt32 MessenUnit;
  SInt32 PolygonPktAnz;
  T_LongPunktRecS PolygonPktArr[kMaxPolygonPoints];
  SInt32 ChannelIndex;
  SInt32 ChannelKind;
  void* orgEXIFPtr;  // SizedBlock, owned
  SInt32 Goniometer[8];
  UInt8 EXIFTOOLValid;
  void* EXIFTOOLPtr;  // SizedBlock, zero-terminated text; owned
  SInt32 TIFFOrientierung;
  Str255 RSRC_NameTypStr;
  SInt32 _is3D;
  SInt32 _3DMode;
  Str255 usedProfileStr;
  void* flirDataPtr;  // SizedBlock, owned
  SInt32 flirDataLen;
  void* mp3DataPtr;  // SizedBlock, owned
  void* gifDataPtr;  // SizedBlock, owned
  UInt8 _velcronApplied;
  UInt8 worldMapValid;
  double worldMapA;
  double worldMapD;
  double worldMapB;
  double worldMapE;
  double worldMapC;
  double worldMapF;
  SInt64 colorMeasurementIndex;
  RGBColor colorMeasurementColor0;
  RGBColor colorMeasurementColor1;
};

static_assert(std::is_trivially_copyable_v<T_BildRecS>, "the record is zero-filled and copied byte for byte");
static_assert(std::is_trivially_copyable_v<T_FilmRecS>);
static_assert(offsetof(T_FilmRecS, BildArr) == 8, "frames start at the next 8-byte boundary");

/// A frame count or index from a record, clamped to what a frame table can hold.
inline int clampFilmFrameCount(SInt64 count) {
  return count < 0 ? 0 : count > kFilmFrameCapacity ? kFilmFrameCapacity : int(count);
}

}  // namespace od
