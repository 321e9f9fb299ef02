/*
 * Connects the IPTC and XMP code to the image record and to the hook tables through which the
 * pipeline and the TIFF reader call it. installIPTCXMPServices fills those tables; the helpers
 * above it adapt record fields to the typed XMP calls. For a document, the IPTC state as read is
 * kept first, then the field states are noted against it, and settling or saving later compares
 * the record with that snapshot. Only fields found changed are then carried into the XMP object
 * and its packet.
 */
#include "Backend/Formats/Metadata/XMPServices.h"

#include <algorithm>
#include <vector>

#include "Backend/Formats/TIFF/TIFFTagsMetadataHooks.h"

#include "Backend/Formats/Metadata/EXIFXMPMapping.h"
#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// The image record keeps its XMP object untyped.
XMPMetaObject** xmpObjectOf(T_BildRecS* record) { return reinterpret_cast<XMPMetaObject**>(&record->XMPClassPtr); }

// Matches the untyped releaser signature: the pointer is released through a typed local, so the
// caller's own slot has to be cleared separately or it would keep the old address.
void releaseRecordXMPObject(void** object) {
  auto* xmp = static_cast<XMPMetaObject*>(*object);
  releaseXMPObject(&xmp);
  *object = nullptr;
}

// The old object goes before the packet is looked at, so a record with no packet or an empty one
// ends up with no XMP object and a false result.
bool parseRecordPacket(T_BildRecS* record) {
  if (!record) return false;
  releaseXMPObject(xmpObjectOf(record));
  const Size length = record->XMPHdl ? GetHandleSize(record->XMPHdl) : 0;
  // Size is signed, so this test has to come before the cast to size_t, where a negative length
  // would turn into a huge one.
  if (length <= 0) return false;
  *xmpObjectOf(record) = makeXMPObjectFromPacket(*record->XMPHdl, std::size_t(length));
  return record->XMPClassPtr != nullptr;
}

// Hands over the parsed object and, if asked, the raw packet too. Without withPacket, or with an
// empty handle, the packet arrives as null with length 0, never as a pointer without a length.
void fillRecordIPTC(ODBContextManager* context, T_BildRecS* record, SInt32 overwriteKind, SInt32 reportMode,
                    bool withPacket) {
  if (!record) return;
  const Size length = withPacket && record->XMPHdl ? GetHandleSize(record->XMPHdl) : 0;
  fillIPTCRecordFromXMP(context, *xmpObjectOf(record), &record->IPTCPtr, overwriteKind, reportMode,
                        length > 0 ? *record->XMPHdl : nullptr, length > 0 ? std::size_t(length) : 0);
}

bool readRecordXMPFromFile(const std::string& path, T_BildRecS* record) {
  if (!record) return false;
  FSRef file;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &file, nullptr) != noErr) return false;
  // Released only once the path has resolved: a bad path leaves the record's present object in
  // place, while a file that yields no XMP leaves the record without one.
  releaseXMPObject(xmpObjectOf(record));
  *xmpObjectOf(record) = makeXMPObjectFromFile(&file);
  return record->XMPClassPtr != nullptr;
}

void storeRecordIPTC(T_BildRecS* record) {
  if (record) storeIPTCRecordInXMP(xmpObjectOf(record), record->IPTCPtr, &record->XMPHdl);
}

}  // namespace

namespace {

/// The changed fields of the record mirrored into the XMP and no others: the XMP keeps
/// what it says of every other field (where it disagreed with the IPTC too). With none
/// changed the packet stays as the file held it.
void mirrorChangedIPTCFields(T_BildRecS* r, const std::vector<bool>& changed) {
  if (std::find(changed.begin(), changed.end(), true) == changed.end()) return;
  XMPMetaObject** xmp = xmpObjectOf(r);
  // The existing packet is parsed before an empty object is considered; starting from an empty one
  // would lose what the packet says of the unchanged fields.
  if (!*xmp && r->XMPHdl) parseRecordPacket(r);
  if (!*xmp) *xmp = makeEmptyXMPObject();
  storeIPTCRecordInXMP(xmp, r->IPTCPtr, &r->XMPHdl, [&changed](int field) {
    // Field numbers index the flags directly, and a number outside them counts as unchanged: with
    // 3 flags, field 5 and field -1 are both left alone.
    return field >= 0 && std::size_t(field) < changed.size() && changed[std::size_t(field)];
  });
}

}  // namespace

// False means no snapshot was kept for the document, and nothing is touched. Settling takes the
// address of the record pointer, so the mirroring reads r->IPTCPtr only after it has returned.
bool settleDocumentIPTC(ODDocumentData* document) {
  IPTCAsRead* asRead = document ? document->iptcAsRead().get() : nullptr;
  if (!asRead) return false;
  T_BildRecS* r = document->bildPtr();
  mirrorChangedIPTCFields(r, settleIPTCRecord(&r->IPTCPtr, asRead));
  return true;
}

// The saving counterpart of settleDocumentIPTC: the record to write comes back through toWrite and
// the document's own record pointer stays as it is, though its XMP still receives the changed
// fields. On false, *toWrite is not set.
bool documentIPTCToSave(ODDocumentData* document, T_IPTCRecS** toWrite) {
  IPTCAsRead* asRead = document ? document->iptcAsRead().get() : nullptr;
  if (!asRead || !toWrite) return false;
  T_BildRecS* r = document->bildPtr();
  std::vector<bool> changed;
  *toWrite = iptcRecordToWrite(r->IPTCPtr, *asRead, &changed);
  mirrorChangedIPTCFields(r, changed);
  return true;
}

void installIPTCXMPServices() {
  // Starts from the releasers already set, so that entries not assigned here survive; the services
  // and TIFF hooks below are extended the same way.
  ImageRecordMetadataReleasers releasers = imageRecordMetadataReleasers();
  releasers.freeIPTCRecord = &freeIPTCRecord;
  releasers.releaseXMPObject = &releaseRecordXMPObject;
  setImageRecordMetadataReleasers(releasers);

  MetadataServices services = metadataServices();
  services.makeXMPObjectFromPacket = parseRecordPacket;
  services.fillIPTCRecordFromXMP = fillRecordIPTC;
  services.readXMPFromFileWithToolkit = readRecordXMPFromFile;
  services.storeIPTCRecordInXMP = storeRecordIPTC;
  services.documentIPTCToSave = documentIPTCToSave;
  services.keepFileIPTCBlock = [](ODDocumentData* document) {
    if (!document) return;
    auto asRead = std::make_shared<IPTCAsRead>();
    cloneIPTCRecord(&asRead->own, document->bildPtr()->IPTCPtr);
    // No block: the empty record a change starts from.
    if (!asRead->own) {
      createIPTCRecordIfNeeded(&asRead->own);
      asRead->fileHadNone = true;
    }
    document->setIPTCAsRead(std::move(asRead));
  };
  // Needs the snapshot made by keepFileIPTCBlock and does nothing without it.
  services.noteIPTCFieldsAsRead = [](ODDocumentData* document) {
    if (!document || !document->iptcAsRead()) return;
    // A record not there yet is noted as the empty one an edit starts from.
    T_IPTCRecS* empty = nullptr;
    const T_IPTCRecS* record = document->bildPtr()->IPTCPtr;
    if (!record) createIPTCRecordIfNeeded(&empty);
    document->iptcAsRead()->states = iptcFieldStates(record ? record : empty);
    freeIPTCRecord(&empty);
  };
  services.fillEXIFRecordFromXMP = [](T_BildRecS* record) {
    if (record) fillEXIFRecordFromXMP(*xmpObjectOf(record), &record->EXIFDataPtr);
  };
  installMetadataServices(std::move(services));

  // What the TIFF directory and the Photoshop resources hand over of the IPTC record.
  TIFFMetadataHooks hooks = tiffMetadataHooks();
  // The caption is merely offered: shouldFillIPTCField decides whether it goes in, whereas the URL
  // hook below sets its value unconditionally.
  hooks.offerIPTCCaption = [](ODBContextManager*, T_IPTCRecS** record, const UInt8* bytes, SInt64 length) {
    if (!record || !bytes || length <= 0) return;
    createIPTCRecordIfNeeded(record);
    if (*record && shouldFillIPTCField((*record)->caption, bytes, std::size_t(length)))
      setIPTCValueFromBytes(&(*record)->caption, bytes, std::size_t(length));
  };
  hooks.setIPTCURL = [](ODBContextManager*, T_IPTCRecS** record, const UInt8* bytes, SInt64 length) {
    if (!record || !bytes || length <= 0) return;
    createIPTCRecordIfNeeded(record);
    if (*record) setIPTCValueFromBytes(&(*record)->url, bytes, std::size_t(length));
  };
  hooks.addCarriedImageResource = [](ODBContextManager*, SInt16 id, const unsigned char* name, const void* data,
                                     SInt64 length, T_IPTCRecS** record) {
    // A length of 0 is let through here, unlike in the caption and URL hooks, so a resource
    // without data is still carried.
    if (!record || length < 0) return;
    createIPTCRecordIfNeeded(record);
    if (*record) addCarriedImageResource(id, name, data, length, record);
  };
  // The IIM reader; the callers' two flags are the fill-empty and overwrite flags.
  hooks.parseIPTCDatasetsIntoRecord = [](ODBContextManager* context, const UInt8* bytes, SInt64 length,
                                         T_IPTCRecS** record, SInt16, const std::string& fileName, SInt32 fillEmpty,
                                         SInt32 overwrite, SInt32 overwriteKind) {
    parseIPTCDatasetsIntoRecord(context, bytes, length, record, fileName.c_str(), fillEmpty, overwrite,
                                overwriteKind);
  };
  hooks.parseIPTCData = parseIPTCData;
  installTIFFMetadataHooks(std::move(hooks));
}

}  // namespace od
