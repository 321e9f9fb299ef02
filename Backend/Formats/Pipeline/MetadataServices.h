// What the load pipeline asks of the metadata engine. The engine sits beside the
// pipeline and installs its operations here at start; until it does, every member is
// empty and the steps that need it are skipped, as for a file without metadata.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// One formatted line of an EXIF record: the entry's name and its value as text.
struct EXIFTextLine {
  std::string name;
  std::string value;
};

struct MetadataServices {
  /// The formatted lines of the record, in order.
  std::function<std::vector<EXIFTextLine>(const EXIFStructRec* exif)> exifTextLines;
  /// Copies the EXIF text tags into the IPTC record (creating it when missing).
  std::function<void(ODBContextManager* context, T_BildRecS* record, SInt32 reportMode, bool overwriteNever,
                     bool overwriteAlways, const std::string& fileName)>
      copyEXIFTextToIPTCRecord;
  /// Re-encodes the record's comment as UTF-8.
  std::function<void(T_BildRecS* record)> convertCommentToUTF8;
  /// The XMP sidecar of the file into XMPHdl (restricted to raw and media extensions).
  std::function<void(const std::string& filePath, T_BildRecS* record)> readXMPSidecarFile;
  /// The '8BIM' resource 1060 of the file's resource fork into XMPHdl.
  std::function<void(const std::string& filePath, T_BildRecS* record)> readXMPFromResourceFork;
  /// XMPHdl parsed into XMPClassPtr; false when it does not parse.
  std::function<bool(T_BildRecS* record)> makeXMPObjectFromPacket;
  /// The IPTC record filled from XMPClassPtr (with the packet bytes when given).
  std::function<void(ODBContextManager* context, T_BildRecS* record, SInt32 overwriteKind, SInt32 reportMode,
                     bool withPacket)>
      fillIPTCRecordFromXMP;
  /// The EXIF record filled from XMPClassPtr (creating it when missing).
  std::function<void(T_BildRecS* record)> fillEXIFRecordFromXMP;
  /// The EXIF record's text lines rebuilt.
  std::function<void(T_BildRecS* record)> formatEXIFTextRecords;
  /// The XMP embedded in a file read through the XMP toolkit into XMPClassPtr.
  std::function<bool(const std::string& filePath, T_BildRecS* record)> readXMPFromFileWithToolkit;
  /// The IPTC record written into XMPClassPtr and serialised into XMPHdl.
  std::function<void(T_BildRecS* record)> storeIPTCRecordInXMP;
  /// The record's IPTC block as the file holds it kept with the document, before anything
  /// else (the EXIF texts, the XMP) fills the record.
  std::function<void(ODDocumentData* document)> keepFileIPTCBlock;
  /// The record's fields noted as read, once everything read has filled it: a later edit
  /// of the document's IPTC changes only the fields that differ from these.
  std::function<void(ODDocumentData* document)> noteIPTCFieldsAsRead;
  /// What every save of a document writes of its IPTC: *toWrite a new record, the IPTC
  /// block as the file held it with the fields changed since (null for none), the XMP
  /// with only those mirrored. False for a document that keeps no IPTC as read.
  std::function<bool(ODDocumentData* document, T_IPTCRecS** toWrite)> documentIPTCToSave;
  /// Removes a second Orientation tag (274) in IFD0 and in IFD1; true when any went.
  std::function<bool(EXIFStructRec* exif)> removeDuplicateOrientationTags;
  /// Sets the Orientation tags of IFD0 and IFD1 to 1.
  std::function<void(T_BildRecS* record)> resetEXIFOrientation;
  /// Removes the first entry of the tag wherever it stands; true when one was removed.
  std::function<bool(EXIFStructRec* exif, UInt16 tag)> removeEXIFTag;
};

/// Installs the operations (once at start, before other threads run).
void installMetadataServices(MetadataServices services);
const MetadataServices& metadataServices();

}  // namespace od
