/* The parameter records, procedure tables and suites of the published Photoshop
 * plug-in interface, as this host lays them out for modules built for it (x86-64
 * Linux, the C calling convention). Plain C, so that modules written in C include it
 * as it is. Handles are the host's relocatable handles: a module reaches their bytes
 * only through the handle procedures. */
#ifndef OD_PLUGIN_INTERFACE_H
#define OD_PLUGIN_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The host and a module talk through these layouts: the host fills a record and passes it with a
   selector to the module's entry, and the module answers by writing fields back and setting a
   16-bit result. In filter and export runs the module requests pixels by setting a rectangle and
   planes, which an advance call turns into a data pointer and strides; an acquire module supplies
   the pointer itself. Rectangles come in 16-bit and 32-bit forms, chosen by a flag the module
   sets. Moving or resizing a field shifts those after it for modules already built. */
typedef int16_t PIErr;
/* 16.16 fixed point: 72 dpi is stored as 72 × 65536 = 4718592, and dividing by 65536 gives the
   value back. */
typedef int32_t PIFixed;
typedef uint32_t PIType;
/* Must stay the same type as the memory manager's Handle: the host stores a NewHandle result in a
   record's profile field and later passes it to DisposeHandle. */
typedef char** PIHandle;
typedef void* PIBuffer;
typedef unsigned char PIBoolean;

/* Bottom and right are exclusive, and a rectangle with bottom <= top or right <= left counts as
   empty. The host initialises it by position, so the order of the four members matters. */
typedef struct PIRect { int16_t top, left, bottom, right; } PIRect;
typedef struct PIRect32 { int32_t top, left, bottom, right; } PIRect32;
/* Vertical comes first, so an image size is written {height, width}. */
typedef struct PIPoint { int16_t v, h; } PIPoint;
typedef struct PIPoint32 { int32_t v, h; } PIPoint32;
typedef struct PIColor { uint16_t red, green, blue; } PIColor;
typedef uint8_t PILookUpTable[256];

enum {
  piNoErr = 0,
  piParamErr = -50,
  piMemFullErr = -108,
  /* Ends a run without a message, and a cancelled filter's output is not written back. The advance
     procedures also return it once the host has given up on the run. */
  piUserCanceled = -128,
  /* A 16-bit PIErr keeps just the low half, 0x4D50 (19792), so a returned code never equals this
     full constant. */
  piNotImplemented = 0x21494D50 /* '!IMP' (stored truncated when 16 bits) */
};

/* Selectors. */
enum { filterSelectorAbout = 0, filterSelectorParameters = 1, filterSelectorPrepare = 2, filterSelectorStart = 3,
       /* Continue repeats while the advance succeeds and a requested rectangle is not empty.
          Finish follows whenever Start returned 0, even if Continue failed. */
       filterSelectorContinue = 4, filterSelectorFinish = 5 };
/* The numbers are not the call order: Prepare (4) runs first, then Start, Continue and Finish for
   each image, then Finalize if the module asked for it. */
enum { acquireSelectorAbout = 0, acquireSelectorStart = 1, acquireSelectorContinue = 2, acquireSelectorFinish = 3,
       acquireSelectorPrepare = 4, acquireSelectorFinalize = 5 };
enum { exportSelectorAbout = 0, exportSelectorStart = 1, exportSelectorContinue = 2, exportSelectorFinish = 3,
       exportSelectorPrepare = 4 };

/* Image modes. */
enum { plugInModeBitmap = 0, plugInModeGrayScale = 1, plugInModeIndexedColor = 2, plugInModeRGBColor = 3,
       /* 16-bit components run from 0 to 32768 in filter and export runs, so a full 65535 reaches
          the module as 32768. */
       plugInModeCMYKColor = 4, plugInModeGray16 = 10, plugInModeRGB48 = 11 };

/* The entry of a module: selector, parameter record, the run's data word, result. */
typedef void (*PIEntryProc)(int16_t selector, void* record, intptr_t* data, int16_t* result);

typedef PIBoolean (*TestAbortProc)(void);
typedef void (*ProgressProc)(int32_t done, int32_t total);
typedef PIErr (*ProcessEventProc)(void* event);
typedef PIErr (*HostProc)(int16_t selector, intptr_t* data);
/* It takes no record because the host works on the record of the run under way; rectangles and
   planes must be set there before the call. */
typedef PIErr (*AdvanceStateProc)(void);
typedef PIErr (*ColorServicesProc)(void* info);
typedef int32_t (*SpaceProc)(void);

/* A pixel map as displayPixels takes it. */
typedef struct PSPixelMap {
  int32_t version;
  PIRect bounds;
  int32_t imageMode;
  int32_t rowBytes;
  int32_t colBytes;
  int32_t planeBytes;
  void* baseAddr;
  void* mat;
  void* masks;
  int32_t maskPhaseRow;
  int32_t maskPhaseCol;
} PSPixelMap;
typedef PIErr (*DisplayPixelsProc)(const PSPixelMap* source, const PIRect* srcRect, int32_t dstRow, int32_t dstCol,
                                   void* platformContext);

typedef struct BufferProcs {
  int16_t bufferProcsVersion;
  int16_t numBufferProcs;
  PIErr (*allocateProc)(int32_t size, PIBuffer* buffer);
  void* (*lockProc)(PIBuffer buffer, PIBoolean moveHigh);
  void (*unlockProc)(PIBuffer buffer);
  void (*freeProc)(PIBuffer buffer);
  int32_t (*spaceProc)(void);
  PIErr (*reserveProc)(int32_t size);
  /* For sizes past 2147483647 bytes, the most the 32-bit form can express. */
  PIErr (*allocateProc64)(int64_t size, PIBuffer* buffer);
  int64_t (*spaceProc64)(void);
} BufferProcs;

typedef struct ResourceProcs {
  int16_t resourceProcsVersion;
  int16_t numResourceProcs;
  int16_t (*countProc)(PIType type);
  PIHandle (*getProc)(PIType type, int16_t index);
  void (*deleteProc)(PIType type, int16_t index);
  PIErr (*addProc)(PIType type, PIHandle data);
} ResourceProcs;

typedef struct HandleProcs {
  int16_t handleProcsVersion;
  int16_t numHandleProcs;
  PIHandle (*newProc)(int32_t size);
  void (*disposeProc)(PIHandle handle);
  int32_t (*getSizeProc)(PIHandle handle);
  PIErr (*setSizeProc)(PIHandle handle, int32_t size);
  void* (*lockProc)(PIHandle handle, PIBoolean moveHigh);
  void (*unlockProc)(PIHandle handle);
  void (*recoverSpaceProc)(int32_t size);
  void (*disposeRegularHandleProc)(PIHandle handle);
} HandleProcs;

/* A simple value is pointer-sized, so the caller must pass an 8-byte variable; storing through the
   address of a 32-bit one would overwrite what lies beside it. */
typedef PIErr (*GetPropertyProc)(PIType signature, PIType key, int32_t index, intptr_t* simpleProperty,
                                 PIHandle* complexProperty);
typedef PIErr (*SetPropertyProc)(PIType signature, PIType key, int32_t index, intptr_t simpleProperty,
                                 PIHandle complexProperty);
typedef struct PropertyProcs {
  int16_t propertyProcsVersion;
  int16_t numPropertyProcs;
  GetPropertyProc getPropertyProc;
  SetPropertyProc setPropertyProc;
} PropertyProcs;

typedef PIErr (*PIInterpolateProc)(void* source, void* destination, void* area, void* coords, int16_t method);
typedef struct ImageServicesProcs {
  int16_t imageServicesProcsVersion;
  int16_t numImageServicesProcs;
  PIInterpolateProc interpolate1DProc;
  PIInterpolateProc interpolate2DProc;
  PIInterpolateProc interpolate1DMultiProc;
  PIInterpolateProc interpolate2DMultiProc;
  PIInterpolateProc interpolate1DProc32;
  PIInterpolateProc interpolate2DProc32;
} ImageServicesProcs;

typedef struct SPBasicSuite {
  int32_t (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  int32_t (*ReleaseSuite)(const char* name, int32_t version);
  PIBoolean (*IsEqual)(const char* token1, const char* token2);
  int32_t (*AllocateBlock)(size_t size, void** block);
  int32_t (*FreeBlock)(void* block);
  int32_t (*ReallocateBlock)(void* block, size_t newSize, void** newBlock);
  int32_t (*Undefined)(void);
} SPBasicSuite;

typedef int32_t (*PIUIHookProc)(void);
typedef struct PSUIHooksSuite {
  ProcessEventProc processEvent;
  DisplayPixelsProc displayPixels;
  ProgressProc progressBar;
  TestAbortProc testAbort;
  intptr_t (*MainAppWindow)(void);
  int32_t (*SetCursor)(int32_t cursor);
  uint32_t (*TickCount)(void);
  int32_t (*GetPluginName)(void* plugInRef, void** name);
  PIUIHookProc further1;
  PIUIHookProc further2;
} PSUIHooksSuite;

typedef int32_t (*PIColorSpaceProc)(void);
/* Each colour takes four components whatever its space, so three colours need 12 bytes here and 24
   in the 16-bit form. The results come back in the same array. */
typedef int32_t (*PIColorConvert8Proc)(int16_t inputSpace, int16_t outputSpace, uint8_t (*colors)[4], int16_t count);
typedef int32_t (*PIColorConvert16Proc)(int16_t inputSpace, int16_t outputSpace, uint16_t (*colors)[4],
                                        int16_t count);
typedef struct PSColorSpaceSuite {
  PIColorSpaceProc Make, Delete, StuffComponents, ExtractComponents, StuffXYZ, ExtractXYZ;
  PIColorConvert8Proc Convert8;
  PIColorConvert16Proc Convert16;
  PIColorSpaceProc GetNativeSpace, IsBookColor, ExtractColorName, PickColor, Convert8to16, Convert16to8,
      ConvertToMonitorRGB, further;
} PSColorSpaceSuite;

#define kPIPropertySuite "Photoshop Property Suite for Plug-ins"
#define kPIUIHooksSuite "Photoshop UIHooks Suite for Plug-ins"
#define kPIColorSpaceSuite "Photoshop ColorSpace Suite for Plug-ins"
enum { kPSColorSpaceRGB = 0, kPSColorSpaceGray = 4 };

typedef struct BigDocumentStruct {
  /* Zero at the start; once the module sets it, the host reads the 32-bit rectangles here instead
     of the record's. An image 40000 wide shows 32767 in the record's imageSize but 40000 here. */
  int32_t PluginUsing32BitCoordinates;
  PIPoint32 imageSize32;
  PIRect32 filterRect32;
  PIRect32 inRect32;
  PIRect32 outRect32;
  PIRect32 maskRect32;
  PIPoint32 floatCoord32;
  PIPoint32 wholeSize32;
} BigDocumentStruct;

typedef struct ReadImageDocumentDesc {
  int32_t minVersion;
  int32_t maxVersion;
  int32_t imageMode;
  int32_t depth;
  PIRect32 bounds;
  PIFixed hResolution;
  PIFixed vResolution;
  /* The same handle as in the filter record, which is where the host frees it; freeing it here too
     would release it twice. */
  PIHandle iCCprofileData;
  int32_t iCCprofileSize;
  int32_t layerPlanes;
  int32_t transparencyPlane;
} ReadImageDocumentDesc;

typedef struct FilterRecord {
  int32_t serialNumber;
  TestAbortProc abortProc;
  ProgressProc progressProc;
  PIHandle parameters;
  PIPoint imageSize;
  int16_t planes;
  PIRect filterRect;
  PIColor background;
  PIColor foreground;
  int32_t maxSpace;
  /* The module states its need here during Prepare; before Start the host copies it over maxSpace,
     even when it is still 0. */
  int32_t bufferSpace;
  PIRect inRect;
  int16_t inLoPlane;
  /* Inclusive: planes 0 to 2 are three planes. A range that is reversed or reaches past the
     image's planes makes the advance return -50. */
  int16_t inHiPlane;
  PIRect outRect;
  int16_t outLoPlane;
  int16_t outHiPlane;
  /* Valid until the next advance, and null for an empty inRect. Step through it with inRowBytes:
     in an 8-bit RGB image 1000 wide, a 100-wide request inside the image has rows 3000 bytes apart
     for all planes, but 100 for one plane. */
  void* inData;
  int32_t inRowBytes;
  /* Points into the output copy or, for some planes or a rectangle reaching outside the image,
     into a buffer merged into that copy at the next advance. Writing through an old pointer after
     that is lost or hits freed memory. */
  void* outData;
  int32_t outRowBytes;
  PIBoolean isFloating;
  PIBoolean haveMask;
  PIBoolean autoMask;
  PIRect maskRect;
  void* maskData;
  int32_t maskRowBytes;
  uint8_t backColor[4];
  uint8_t foreColor[4];
  PIType hostSig;
  HostProc hostProc;
  int16_t imageMode;
  PIFixed imageHRes;
  PIFixed imageVRes;
  PIPoint floatCoord;
  PIPoint wholeSize;
  int32_t monitor[8];
  void* platformData;
  BufferProcs* bufferProcs;
  ResourceProcs* resourceProcs;
  ProcessEventProc processEvent;
  DisplayPixelsProc displayPixels;
  HandleProcs* handleProcs;
  PIBoolean supportsDummyChannels;
  PIBoolean supportsAlternateLayouts;
  int16_t wantLayout;
  int16_t filterCase;
  int16_t dummyPlaneValue;
  void* premiereHook;
  AdvanceStateProc advanceState;
  PIBoolean supportsAbsolute;
  PIBoolean wantsAbsolute;
  GetPropertyProc getPropertyObsolete;
  PIBoolean cannotUndo;
  PIBoolean supportsPadding;
  int16_t inputPadding;
  int16_t outputPadding;
  int16_t maskPadding;
  char samplingSupport;
  char reservedByte;
  /* Rounded to a whole step from 1 to 100; a rate outside that range means 1. inRect then counts
     sampled pixels: at rate 2, left = 10 starts at image column 20. */
  PIFixed inputRate;
  PIFixed maskRate;
  ColorServicesProc colorServices;
  int16_t inLayerPlanes;
  int16_t inTransparencyMask;
  int16_t inLayerMasks;
  int16_t inInvertedLayerMasks;
  int16_t inNonLayerPlanes;
  int16_t outLayerPlanes;
  int16_t outTransparencyMask;
  int16_t outLayerMasks;
  int16_t outInvertedLayerMasks;
  int16_t outNonLayerPlanes;
  int16_t absLayerPlanes;
  int16_t absTransparencyMask;
  int16_t absLayerMasks;
  int16_t absInvertedLayerMasks;
  int16_t absNonLayerPlanes;
  int16_t inPreDummyPlanes;
  int16_t inPostDummyPlanes;
  int16_t outPreDummyPlanes;
  int16_t outPostDummyPlanes;
  int32_t inColumnBytes;
  int32_t inPlaneBytes;
  int32_t outColumnBytes;
  int32_t outPlaneBytes;
  ImageServicesProcs* imageServicesProcs;
  PropertyProcs* propertyProcs;
  /* Tiles shrink with the image's size in MiB: 4000 × 3000 in 8-bit RGB is 36000000 bytes, rounded
     up to 35 MiB, giving 3000 / 35 = 85 high and 4000 / 35 = 114 wide. */
  int16_t inTileHeight;
  int16_t inTileWidth;
  PIPoint inTileOrigin;
  int16_t absTileHeight;
  int16_t absTileWidth;
  PIPoint absTileOrigin;
  int16_t outTileHeight;
  int16_t outTileWidth;
  PIPoint outTileOrigin;
  int16_t maskTileHeight;
  int16_t maskTileWidth;
  PIPoint maskTileOrigin;
  void* descriptorParameters;
  /* Holds 256 bytes: a length byte, then up to 255 characters. The host reads it for result
     -30904. */
  char* errorString;
  void* channelPortProcs;
  ReadImageDocumentDesc* documentInfo;
  SPBasicSuite* sSPBasic;
  void* plugInRef;
  int32_t depth;
  PIHandle iCCprofileData;
  int32_t iCCprofileSize;
  int32_t canUseICCProfiles;
  int32_t hasImageScrap;
  BigDocumentStruct* bigDocumentData;
} FilterRecord;

typedef struct AcquireRecord {
  int32_t serialNumber;
  TestAbortProc abortProc;
  ProgressProc progressProc;
  int32_t maxData;
  int16_t imageMode;
  PIPoint imageSize;
  int16_t depth;
  int16_t planes;
  PIFixed imageHRes;
  PIFixed imageVRes;
  PILookUpTable redLUT;
  PILookUpTable greenLUT;
  PILookUpTable blueLUT;
  /* Set by the module to its own pixels in each Continue; the host clears it beforehand, and a
     null left here ends the image. */
  void* data;
  PIRect theRect;
  int16_t loPlane;
  int16_t hiPlane;
  int16_t colBytes;
  int32_t rowBytes;
  /* Above 1, with a colBytes that does not match whole pixels, it marks planar colour data: plane
     p of a pixel lies p × planeBytes further on. */
  int32_t planeBytes;
  int16_t vRefNum;
  /* Good for one more image: the host clears it before starting again, so the module must set it
     each time. */
  PIBoolean acquireAgain;
  PIBoolean wantFinalize;
  PIType hostSig;
  int32_t hostModes;
  PIBoolean canTranspose;
  PIBoolean needTranspose;
  int32_t diskSpace;
  SpaceProc spaceProc;
  PIBoolean canReadBack;
  PIBoolean wantReadBack;
  PIBoolean canFinalize;
  ProcessEventProc processEvent;
  DisplayPixelsProc displayPixels;
  BufferProcs* bufferProcs;
  ResourceProcs* resourceProcs;
  HandleProcs* handleProcs;
  ColorServicesProc colorServices;
  AdvanceStateProc advanceState;
  SPBasicSuite* sSPBasic;
  PIHandle iCCprofileData;
  int32_t iCCprofileSize;
  int32_t canUseICCProfiles;
  PIRect32 theRect32;
  PIPoint32 imageSize32;
  int32_t PluginUsing32BitCoordinates;
} AcquireRecord;

typedef struct ExportRecord {
  int32_t serialNumber;
  TestAbortProc abortProc;
  ProgressProc progressProc;
  int32_t maxData;
  int16_t imageMode;
  PIPoint imageSize;
  int16_t depth;
  int16_t planes;
  PIFixed imageHRes;
  PIFixed imageVRes;
  PIRect theRect;
  int16_t loPlane;
  int16_t hiPlane;
  void* data;
  int32_t rowBytes;
  PIType hostSig;
  ProcessEventProc processEvent;
  DisplayPixelsProc displayPixels;
  BufferProcs* bufferProcs;
  ResourceProcs* resourceProcs;
  HandleProcs* handleProcs;
  ColorServicesProc colorServices;
  AdvanceStateProc advanceState;
  SPBasicSuite* sSPBasic;
  PIHandle iCCprofileData;
  int32_t iCCprofileSize;
  int32_t canUseICCProfiles;
  int32_t HostSupports32BitCoordinates;
  int32_t PluginUsing32BitCoordinates;
  PIPoint32 imageSize32;
  PIRect32 theRect32;
  /* Width comes before height here, the reverse of the filter record's tile fields. */
  int16_t tileWidth;
  int16_t tileHeight;
} ExportRecord;

/* Passed to an acquire module's About; a filter's About gets a FilterRecord instead. */
typedef struct AboutRecord {
  void* platformData;
  SPBasicSuite* sSPBasic;
  void* plugInRef;
  char reserved[244];
} AboutRecord;

#ifdef __cplusplus
}
#endif

#endif
