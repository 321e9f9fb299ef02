// Apple-event descriptors as the core builds and reads them, without the transport: a
// descriptor is a type and a data handle; lists, records and events keep their items
// in the handle as entries of keyword, type, size and bytes. Coercions convert between
// the numeric types (boolean, 16- and 32-bit integers, double), from and to text, and
// from an event to launch parameters; anything else fails with errAECoercionFail.
// There is no other application to send events to here: AESend answers procNotFound.
// An alias is the item's path, made by FSNewAlias and read back by FSResolveAlias.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

using DescType = OSType;
using AEKeyword = OSType;
using AEEventClass = OSType;
using AEEventID = OSType;
using AEReturnID = SInt16;
using AETransactionID = SInt32;
using AESendMode = SInt32;
using AESendPriority = SInt16;

struct AEDesc {
  DescType descriptorType;
  Handle dataHandle;
};
using AEDescList = AEDesc;
using AERecord = AEDesc;
using AEAddressDesc = AEDesc;
using AppleEvent = AEDesc;
using AliasHandle = Handle;

enum : DescType {
  typeNull = FOUR_CHAR_CODE("null"),
  typeBoolean = FOUR_CHAR_CODE("bool"),
  typeSInt16 = FOUR_CHAR_CODE("shor"),
  typeSInt32 = FOUR_CHAR_CODE("long"),
  typeIEEE64BitFloatingPoint = FOUR_CHAR_CODE("doub"),
  typeType = FOUR_CHAR_CODE("type"),
  typeEnumerated = FOUR_CHAR_CODE("enum"),
  typeQDRectangle = FOUR_CHAR_CODE("qdrt"),
  typeRGBColor = FOUR_CHAR_CODE("cRGB"),
  typeChar = FOUR_CHAR_CODE("TEXT"),
  typeAlias = FOUR_CHAR_CODE("alis"),
  typeProcessSerialNumber = FOUR_CHAR_CODE("psn "),
  typeApplSignature = FOUR_CHAR_CODE("sign"),
  typeAppParameters = FOUR_CHAR_CODE("appa"),
  typeAEList = FOUR_CHAR_CODE("list"),
  typeAERecord = FOUR_CHAR_CODE("reco"),
  typeAppleEvent = FOUR_CHAR_CODE("aevt"),
  typeWildCard = FOUR_CHAR_CODE("****"),
};

enum : AEKeyword {
  keyDirectObject = FOUR_CHAR_CODE("----"),
  keyErrorNumber = FOUR_CHAR_CODE("errn"),
  keyEventClassAttr = FOUR_CHAR_CODE("evcl"),
  keyEventIDAttr = FOUR_CHAR_CODE("evid"),
  keyAddressAttr = FOUR_CHAR_CODE("addr"),
};

enum : AESendMode { kAENoReply = 1, kAEWaitReply = 3 };
enum : AESendPriority { kAENormalPriority = 0 };
enum : SInt32 { kNoTimeOut = -2, kAutoGenerateReturnID = -1, kAnyTransactionID = 0 };

/// A descriptor of the type holding a copy of the bytes.
OSErr AECreateDesc(DescType type, const void* data, Size size, AEDesc* result);
/// Frees the data; the descriptor becomes a null descriptor.
OSErr AEDisposeDesc(AEDesc* desc);
OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result);
OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result);
Size AEGetDescDataSize(const AEDesc* desc);
/// Copies at most maximumSize bytes of the data.
OSErr AEGetDescData(const AEDesc* desc, void* data, Size maximumSize);

OSErr AECreateList(const void* factoring, Size factoredSize, Boolean isRecord, AEDescList* result);
OSErr AECountItems(const AEDescList* list, long* count);
/// Puts the item at the 1-based index (0 or one past the end appends).
OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc);
OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword, AEDesc* result);

OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc* target, AEReturnID returnID,
                         AETransactionID transactionID, AppleEvent* result);
OSErr AEPutParamDesc(AppleEvent* event, AEKeyword keyword, const AEDesc* desc);
OSErr AEPutParamPtr(AppleEvent* event, AEKeyword keyword, DescType type, const void* data, Size size);
/// errAEDescNotFound when the event has no such parameter.
OSErr AEGetParamDesc(const AppleEvent* event, AEKeyword keyword, DescType desiredType, AEDesc* result);
OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType, DescType* actualType, void* data,
                    Size maximumSize, Size* actualSize);
using AEIdleUPP = Boolean (*)(void* event, long* sleepTime, void** mouseRgn);
/// No application receives events here: procNotFound, and a null reply.
OSErr AESend(const AppleEvent* event, AppleEvent* reply, AESendMode mode, AESendPriority priority, SInt32 timeOut,
             AEIdleUPP idle, void* filter);

/// An alias of the item: its path. A reference that names nothing gives a null alias.
OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* alias);
/// The path an alias holds.
std::string aliasPath(AliasHandle alias);

}  // namespace od
