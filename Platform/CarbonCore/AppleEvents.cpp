/*
 * Builds and reads Apple-event descriptors in memory, plus aliases that are just path bytes in a
 * handle. Containers have no live structure: entriesOf unpacks the handle's bytes into a vector,
 * the caller edits that copy, and storeEntries packs it into a new handle, so a put costs time in
 * proportion to the whole container. Every getter hands out a fresh copy passed through
 * AECoerceDesc, which the caller disposes with AEDisposeDesc. Entry headers are big-endian, while
 * numeric values stay in the host's byte order.
 */
#include "Platform/CarbonCore/AppleEvents.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// Returns a copy, so callers may dispose or replace the handle afterwards. A null descriptor, a
// missing handle and a zero size all give an empty vector.
std::vector<UInt8> bytesOf(const AEDesc* desc) {
  std::vector<UInt8> bytes;
  if (!desc || !desc->dataHandle) return bytes;
  const Size size = GetHandleSize(desc->dataHandle);
  if (size > 0 && *desc->dataHandle) bytes.assign(*desc->dataHandle, *desc->dataHandle + size);
  return bytes;
}

OSErr setBytes(AEDesc* desc, DescType type, const std::vector<UInt8>& bytes) {
  return AECreateDesc(type, bytes.data(), Size(bytes.size()), desc);
}

// Entries of a list, record or event: keyword, type, size (each 4 bytes, big-endian),
// then the bytes.
struct AEEntry {
  // Zero for items that AEPutDesc stores by index.
  AEKeyword keyword;
  DescType type;
  std::vector<UInt8> data;
};

void putWord(std::vector<UInt8>& out, UInt32 v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(UInt8(v >> s));
}

// Needs at + 4 <= in.size(), which the loop in entriesOf ensures. The casts come before the shifts
// because a byte of 0x80 or more shifted by 24 would not fit a signed int.
UInt32 wordAt(const std::vector<UInt8>& in, std::size_t at) {
  return (UInt32(in[at]) << 24) | (UInt32(in[at + 1]) << 16) | (UInt32(in[at + 2]) << 8) | in[at + 3];
}

std::vector<AEEntry> entriesOf(const AEDesc* desc) {
  std::vector<AEEntry> entries;
  const std::vector<UInt8> bytes = bytesOf(desc);
  std::size_t at = 0;
  while (at + 12 <= bytes.size()) {
    const UInt32 size = wordAt(bytes, at + 8);
    // The loop condition keeps this subtraction from wrapping below zero. With 20 bytes left, 12
    // are header, so a size of 8 is accepted and 9 ends the reading.
    if (size > bytes.size() - at - 12) break;  // damaged: the rest is dropped
    entries.push_back({wordAt(bytes, at), wordAt(bytes, at + 4),
                       std::vector<UInt8>(bytes.begin() + long(at + 12), bytes.begin() + long(at + 12 + size))});
    at += 12 + size;
  }
  return entries;
}

// The bytes are packed and the type saved before the disposal, since AEDisposeDesc frees the
// handle and resets the type to typeNull.
OSErr storeEntries(AEDesc* desc, const std::vector<AEEntry>& entries) {
  std::vector<UInt8> out;
  for (const AEEntry& e : entries) {
    putWord(out, e.keyword);
    putWord(out, e.type);
    putWord(out, UInt32(e.data.size()));
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  const DescType type = desc->descriptorType;
  AEDisposeDesc(desc);
  return setBytes(desc, type, out);
}

bool isNumericType(DescType t) {
  return t == typeBoolean || t == typeSInt16 || t == typeSInt32 || t == typeIEEE64BitFloatingPoint;
}

// Reads the value as a double, the common form between numberOf and numberAs; it holds every
// 32-bit integer exactly. A size that doesn't match the type is refused before the memcpy.
bool numberOf(DescType type, const std::vector<UInt8>& data, double* value) {
  switch (type) {
    case typeBoolean:
      if (data.size() != 1) return false;
      *value = data[0] ? 1 : 0;
      return true;
    case typeSInt16: {
      if (data.size() != 2) return false;
      SInt16 v;
      std::memcpy(&v, data.data(), 2);
      *value = v;
      return true;
    }
    case typeSInt32: {
      if (data.size() != 4) return false;
      SInt32 v;
      std::memcpy(&v, data.data(), 4);
      *value = v;
      return true;
    }
    case typeIEEE64BitFloatingPoint:
      if (data.size() != 8) return false;
      std::memcpy(value, data.data(), 8);
      return true;
    case typeChar: {
      const std::string text(data.begin(), data.end());
      char* end = nullptr;
      *value = std::strtod(text.c_str(), &end);
      // The whole text must be a number: "12" gives 12, while "12px" stops strtod early and is
      // refused.
      return !text.empty() && end && *end == '\0';
    }
    default:
      return false;
  }
}

bool numberAs(double value, DescType type, std::vector<UInt8>* out) {
  // NaN and the infinities have no integer, boolean or text form here, so they pass only to a
  // double.
  if (!std::isfinite(value) && type != typeIEEE64BitFloatingPoint) return false;
  switch (type) {
    case typeBoolean:
      *out = {UInt8(value != 0)};
      return true;
    case typeSInt16: {
      // The range is checked before rounding, so 32767.4 is refused rather than rounded down.
      // Within it lround takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
      if (value < -32768 || value > 32767) return false;
      const SInt16 v = SInt16(std::lround(value));
      out->resize(2);
      std::memcpy(out->data(), &v, 2);
      return true;
    }
    case typeSInt32: {
      if (value < -2147483648.0 || value > 2147483647.0) return false;
      const SInt32 v = SInt32(std::lround(value));
      out->resize(4);
      std::memcpy(out->data(), &v, 4);
      return true;
    }
    case typeIEEE64BitFloatingPoint:
      out->resize(8);
      std::memcpy(out->data(), &value, 8);
      return true;
    case typeChar: {
      char text[64];
      // Seventeen significant digits let a double survive the trip to text and back; 0.1 becomes
      // 0.10000000000000001. The terminating zero is not stored.
      std::snprintf(text, sizeof text, "%.17g", value);
      out->assign(text, text + std::strlen(text));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// A handle already in result is overwritten, not freed, so pass a descriptor that owns nothing.
// data may be null when size is 0.
OSErr AECreateDesc(DescType type, const void* data, Size size, AEDesc* result) {
  if (!result || size < 0) return paramErr;
  // Set before the allocation, so that after memFullErr the result has a null handle and can still
  // be disposed.
  result->descriptorType = type;
  result->dataHandle = nullptr;
  if (type == typeNull && size == 0) return noErr;
  Handle h = NewHandle(size);
  if (!h) return memFullErr;
  if (size > 0) std::memcpy(*h, data, std::size_t(size));
  result->dataHandle = h;
  return noErr;
}

OSErr AEDisposeDesc(AEDesc* desc) {
  if (!desc) return paramErr;
  if (desc->dataHandle) DisposeHandle(desc->dataHandle);
  desc->descriptorType = typeNull;
  desc->dataHandle = nullptr;
  return noErr;
}

OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result) {
  if (!desc) return paramErr;
  return setBytes(result, desc->descriptorType, bytesOf(desc));
}

OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result) {
  if (!desc || !result) return paramErr;
  const std::vector<UInt8> data = bytesOf(desc);
  const DescType from = desc->descriptorType;
  // A wildcard keeps the source's own type. This test comes first, so equal types are copied byte
  // for byte without a check of their contents.
  if (from == toType || toType == typeWildCard) return setBytes(result, from, data);
  double value;
  std::vector<UInt8> converted;
  // Text "300" becomes the 16-bit integer 300; "70000" is out of range for it and falls through to
  // errAECoercionFail.
  if ((isNumericType(from) || from == typeChar) && (isNumericType(toType) || toType == typeChar) &&
      numberOf(from, data, &value) && numberAs(value, toType, &converted))
    return setBytes(result, toType, converted);
  // Both types hold a four-byte code, so only the label changes.
  if ((from == typeType || from == typeEnumerated) && (toType == typeType || toType == typeEnumerated) &&
      data.size() == 4)
    return setBytes(result, toType, data);
  if (from == typeAppleEvent && toType == typeAppParameters) return setBytes(result, toType, data);
  return errAECoercionFail;
}

Size AEGetDescDataSize(const AEDesc* desc) {
  return desc && desc->dataHandle ? GetHandleSize(desc->dataHandle) : 0;
}

// A short buffer is no error: the data is cut to maximumSize and noErr returned. Compare with
// AEGetDescDataSize to notice it.
OSErr AEGetDescData(const AEDesc* desc, void* data, Size maximumSize) {
  if (!desc || !data || maximumSize < 0) return paramErr;
  const std::vector<UInt8> bytes = bytesOf(desc);
  std::memcpy(data, bytes.data(), std::min<std::size_t>(bytes.size(), std::size_t(maximumSize)));
  return noErr;
}

OSErr AECreateList(const void*, Size, Boolean isRecord, AEDescList* result) {
  return AECreateDesc(isRecord ? typeAERecord : typeAEList, nullptr, 0, result);
}

OSErr AECountItems(const AEDescList* list, long* count) {
  if (!list || !count) return paramErr;
  *count = long(entriesOf(list).size());
  return noErr;
}

OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc) {
  if (!list || !desc || index < 0) return paramErr;
  std::vector<AEEntry> entries = entriesOf(list);
  AEEntry entry{0, desc->descriptorType, bytesOf(desc)};
  // In a list of three, index 0 or 4 appends, 2 replaces the second item, and 5 gives paramErr
  // with the list unchanged.
  if (index == 0 || std::size_t(index) == entries.size() + 1)
    entries.push_back(std::move(entry));
  else if (std::size_t(index) <= entries.size())
    entries[std::size_t(index - 1)] = std::move(entry);
  else
    return paramErr;
  return storeEntries(list, entries);
}

OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword, AEDesc* result) {
  if (!list || !result) return paramErr;
  const std::vector<AEEntry> entries = entriesOf(list);
  if (index < 1 || std::size_t(index) > entries.size()) return errAEDescNotFound;
  const AEEntry& e = entries[std::size_t(index - 1)];
  // Written before the coercion, so the keyword is known even when the item can't be converted.
  if (keyword) *keyword = e.keyword;
  AEDesc item;
  if (OSErr err = setBytes(&item, e.type, e.data)) return err;
  const OSErr err = AECoerceDesc(&item, desiredType, result);
  AEDisposeDesc(&item);
  return err;
}

OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc* target, AEReturnID,
                         AETransactionID, AppleEvent* result) {
  if (!result) return paramErr;
  if (OSErr e = AECreateDesc(typeAppleEvent, nullptr, 0, result)) return e;
  UInt8 cls[4], id[4];
  for (int i = 0; i < 4; ++i) {
    // The most significant byte goes first, so the code 'aevt' is stored as the letters a, e, v, t
    // on any host.
    cls[i] = UInt8(eventClass >> (24 - 8 * i));
    id[i] = UInt8(eventID >> (24 - 8 * i));
  }
  std::vector<AEEntry> entries = {{keyEventClassAttr, typeType, {cls, cls + 4}}, {keyEventIDAttr, typeType, {id, id + 4}}};
  if (target) entries.push_back({keyAddressAttr, target->descriptorType, bytesOf(target)});
  return storeEntries(result, entries);
}

OSErr AEPutParamDesc(AppleEvent* event, AEKeyword keyword, const AEDesc* desc) {
  if (!event || !desc) return paramErr;
  std::vector<AEEntry> entries = entriesOf(event);
  // Removing the old entry keeps one value per keyword; the new one goes to the end. Attributes
  // live among the same entries, so using an attribute's keyword here replaces that attribute.
  std::erase_if(entries, [&](const AEEntry& e) { return e.keyword == keyword; });
  entries.push_back({keyword, desc->descriptorType, bytesOf(desc)});
  return storeEntries(event, entries);
}

OSErr AEPutParamPtr(AppleEvent* event, AEKeyword keyword, DescType type, const void* data, Size size) {
  AEDesc desc;
  if (OSErr e = AECreateDesc(type, data, size, &desc)) return e;
  const OSErr e = AEPutParamDesc(event, keyword, &desc);
  AEDisposeDesc(&desc);
  return e;
}

OSErr AEGetParamDesc(const AppleEvent* event, AEKeyword keyword, DescType desiredType, AEDesc* result) {
  if (!event || !result) return paramErr;
  for (const AEEntry& e : entriesOf(event)) {
    if (e.keyword != keyword) continue;
    AEDesc item;
    if (OSErr err = setBytes(&item, e.type, e.data)) return err;
    const OSErr err = AECoerceDesc(&item, desiredType, result);
    AEDisposeDesc(&item);
    return err;
  }
  return errAEDescNotFound;
}

OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType, DescType* actualType, void* data,
                    Size maximumSize, Size* actualSize) {
  AEDesc value;
  if (OSErr e = AEGetParamDesc(event, keyword, desiredType, &value)) return e;
  if (actualType) *actualType = value.descriptorType;
  // The full size after coercion, even when less is copied: ten characters read into a four-byte
  // buffer give 4 bytes, an actualSize of 10 and noErr. With null data only the type and size are
  // answered.
  if (actualSize) *actualSize = AEGetDescDataSize(&value);
  const OSErr e = data ? AEGetDescData(&value, data, maximumSize) : OSErr(noErr);
  AEDisposeDesc(&value);
  return e;
}

OSErr AESend(const AppleEvent*, AppleEvent* reply, AESendMode, AESendPriority, SInt32, AEIdleUPP, void*) {
  if (reply) AECreateDesc(typeNull, nullptr, 0, reply);
  return procNotFound;
}

OSErr FSNewAlias(const FSRef*, const FSRef* target, AliasHandle* alias) {
  if (!alias) return paramErr;
  *alias = nullptr;
  const std::string path = POSIXPathOfFSRef(target);
  if (path.empty()) return fnfErr;
  // The path is stored without a terminating zero; aliasPath takes its length from the handle's
  // size.
  Handle h = NewHandle(Size(path.size()));
  if (!h) return memFullErr;
  std::memcpy(*h, path.data(), path.size());
  *alias = h;
  return noErr;
}

std::string aliasPath(AliasHandle alias) {
  if (!alias || !*alias) return std::string();
  return std::string(*alias, *alias + GetHandleSize(alias));
}

}  // namespace od
