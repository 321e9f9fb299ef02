// The read-change-write of one file's descriptive metadata that the browser's file
// commands share: the IPTC record, XMP packet and object and container code read
// (aliases and links resolved first), the record changed in memory, stored in the XMP
// and written back into the file in its own format; everything freed at the end. The
// file's FileEditLock is held from the read to the end, so that another process (or
// thread) editing the file the same way waits and then reads what this one wrote. And
// the owner of an EXIF record read from a file.
#pragma once

#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Backend/BrowserCommands/RatingsAndSidecars.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

/// The characters after the last '.' of the path's last component, upper-cased; empty
/// without one (or for a name that starts with its only dot).
inline std::string upperExtensionOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  std::string extension = dot == std::string::npos || dot == 0 ? std::string() : last.substr(dot + 1);
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

/// One read-change-write of a file's IPTC record and XMP, everything freed at the end.
class MetadataEdit {
 public:
  /// anpa: a missing record is taken from the file's 'ANPA' resource; exifText: the
  /// EXIF description, artist and copyright fill the record's texts.
  MetadataEdit(ODBContextManager* context, FSRef file, bool anpa = false, bool exifText = false)
      : context_(context) {
    SInt64 folder = 0;
    file_ = file;
    resolveAliasOrSymlink(&file, &file_, &folder, 1);
    const std::string path = POSIXPathOfFSRef(&file_);
    extension_ = upperExtensionOfPath(path);
    lock_.emplace(path);
    // The file's IPTC block as it is, beside the record the commands change (the block
    // with what the XMP says read into it): where the two disagree, a write of some
    // fields keeps each block's other fields.
    {
      Handle packet = nullptr;
      XMPMetaObject* xmp = nullptr;
      OSType container = 0;
      readFileIPTCAndXMP(context, &file_, &asRead_.own, &packet, &xmp, &container, anpa, false, false);
      if (packet) DisposeHandle(packet);
      releaseXMPObject(&xmp);
    }
    readFileIPTCAndXMP(context, &file_, &iptc_, &packet_, &xmp_, &container_, anpa, exifText);
    T_IPTCRecS* empty = nullptr;
    if (!iptc_) createIPTCRecordIfNeeded(&empty);
    asRead_.states = iptcFieldStates(iptc_ ? iptc_ : empty);
    freeIPTCRecord(&empty);
  }
  ~MetadataEdit() {
    freeIPTCRecord(&iptc_);
    if (packet_) DisposeHandle(packet_);
    releaseXMPObject(&xmp_);
  }
  MetadataEdit(const MetadataEdit&) = delete;
  MetadataEdit& operator=(const MetadataEdit&) = delete;

  /// Another program holds the file past the wait: nothing may be written into it.
  bool heldElsewhere() const { return busy(); }
  bool isRawOrMedia() const { return isRawOrMediaExtension(extension_); }
  bool isJPEGOrTIFF() const { return container_ == FOUR_CHAR_CODE("JPEG") || container_ == FOUR_CHAR_CODE("TIFF"); }
  OSType container() const { return container_; }
  /// The record as read, null when the file has none.
  T_IPTCRecS* existing() const { return iptc_; }
  /// The record, made empty when the file has none.
  T_IPTCRecS* record() {
    createIPTCRecordIfNeeded(&iptc_);
    return iptc_;
  }
  /// The record stored in the XMP; a JPEG packet above the size limit loses its masks.
  /// Only the fields changed since the read are stored, in the XMP and in the record.
  void storeRecord(bool limitJPEGPacket = false) {
    if (!xmp_) xmp_ = makeEmptyXMPObject();
    const std::vector<bool> changed = settle();
    const auto asked = [&changed](int field) {
      return field >= 0 && std::size_t(field) < changed.size() && changed[std::size_t(field)];
    };
    const std::string before = packetText();
    storeIPTCRecordInXMP(&xmp_, iptc_, &packet_, asked);
    if (limitJPEGPacket && container_ == FOUR_CHAR_CODE("JPEG") && packet_ &&
        std::size_t(GetHandleSize(packet_)) > kLargestJPEGXMPWithMasks) {
      removeCameraRawMasksFromXMP(&xmp_);
      storeIPTCRecordInXMP(&xmp_, iptc_, &packet_, asked);
    }
    keepAliasedProperties(before);
  }
  /// The whole record stored in the XMP, every mirrored property written from it (the
  /// command that copies the IPTC into the XMP).
  /// The record as read (with what the XMP says) is then written whole to the IPTC block
  /// too, which is what that command copies to.
  void storeWholeRecord() {
    if (!xmp_) xmp_ = makeEmptyXMPObject();
    const std::string before = packetText();
    storeIPTCRecordInXMP(&xmp_, iptc_, &packet_);
    keepAliasedProperties(before);
    whole_ = true;
  }
  void replacePacket(Handle packet) {
    if (packet_) DisposeHandle(packet_);
    packet_ = packet;
  }
  /// Writes record and packet; an error is reported with the file's name in the mode.
  /// withExtension: the file's own upper-cased extension is handed on (else none).
  OSErr write(int reportMode = 1, bool withExtension = true) {
    if (busy()) return refuseBusy(reportMode);
    if (!whole_) settle();
    const OSErr err = writeMetadataToFile(context_, container_, withExtension ? extension_.c_str() : nullptr, iptc_,
                                          packet_, 1, &file_);
    if (err) report(err, reportMode);
    return err;
  }
  /// write, for the one-field writers (rating, label) every road of the program reaches:
  /// a JPEG, PNG or TIFF is rewritten whole, so one whose picture does not read whole is
  /// refused, named with the reason, and left as it was.
  OSErr writeIntoWholePicture(int reportMode = 1) {
    if (busy()) return refuseBusy(reportMode);
    const bool inPlace = (container_ == FOUR_CHAR_CODE("JPEG") || container_ == FOUR_CHAR_CODE("PNGf") ||
                          container_ == FOUR_CHAR_CODE("TIFF")) &&
                         !isRawOrMedia();
    if (inPlace && !selectionPictureIsWhole(context_, POSIXPathOfFSRef(&file_), nullptr)) {
      report(kPictureNotWholeErr, reportMode);
      return kPictureNotWholeErr;
    }
    return write(reportMode);
  }
  /// Writes the packet alone: the file's IPTC record stays the bytes it was (a record
  /// encoded again would lose what the encoder does not keep, its version among them).
  OSErr writeKeepingRecord(int reportMode = 1) {
    if (busy()) return refuseBusy(reportMode);
    const OSErr err = writeMetadataToFile(context_, container_, extension_.c_str(), nullptr, packet_, 1, &file_);
    if (err) report(err, reportMode);
    return err;
  }
  /// storeRecord, then write.
  OSErr storeAndWrite(int reportMode = 1, bool withExtension = true) {
    storeRecord();
    return write(reportMode, withExtension);
  }
  /// Another record stored in the XMP and written in place of the file's.
  OSErr storeAndWriteRecord(const T_IPTCRecS* rec, int reportMode, bool withExtension = true) {
    if (busy()) return refuseBusy(reportMode);
    if (!xmp_) xmp_ = makeEmptyXMPObject();
    storeIPTCRecordInXMP(&xmp_, rec, &packet_);
    const OSErr err = writeMetadataToFile(context_, container_, withExtension ? extension_.c_str() : nullptr, rec,
                                          packet_, 1, &file_);
    if (err) report(err, reportMode);
    return err;
  }
  const FSRef& file() const { return file_; }
  FSRef* fileRef() { return &file_; }
  XMPMetaObject** xmp() { return &xmp_; }
  Handle packet() const { return packet_; }
  const std::string& extension() const { return extension_; }

 private:
  std::string packetText() const {
    return packet_ ? std::string(*packet_, std::size_t(GetHandleSize(packet_))) : std::string();
  }
  /// The properties of the packet as read that the toolkit does not carry through an
  /// object go back into the packet made from it.
  void keepAliasedProperties(const std::string& before) {
    if (before.empty() || !packet_) return;
    const std::string kept = packetKeepingAliasedProperties(before, packetText());
    if (kept.size() == std::size_t(GetHandleSize(packet_))) return;
    if (Handle h = NewHandle(Size(kept.size()))) {
      std::memcpy(*h, kept.data(), kept.size());
      replacePacket(h);
    }
  }
  /// Another program held the file's lock for longer than it is waited for: nothing is
  /// written, and the failure says the file is in use.
  bool busy() const { return lock_ && lock_->busy(); }
  /// The fields changed since the read (or the last settle), by field index; the record
  /// becomes the file's own IPTC block with those fields changed, where it has one.
  std::vector<bool> settle() { return settleIPTCRecord(&iptc_, &asRead_); }
  OSErr refuseBusy(int reportMode) {
    if (context_ && context_->scriptResultStr.empty()) context_->setScriptResultStr(fileInUseText(POSIXPathOfFSRef(&file_)));
    report(fBsyErr, reportMode);
    return fBsyErr;
  }
  /// The error told with the file's name, the lock given up first: the report may show
  /// an alert, and no other writer waits on it.
  void report(OSErr err, int reportMode) {
    lock_.reset();
    reportFileError(context_, err, getNameStringOfFSRef(&file_), reportMode);
  }

  ODBContextManager* context_;
  FSRef file_{};
  std::string extension_;
  std::optional<FileEditLock> lock_;
  T_IPTCRecS* iptc_ = nullptr;
  bool whole_ = false;                    // the whole record goes to both blocks
  IPTCAsRead asRead_;                     // the file's IPTC block alone and the fields as read
  Handle packet_ = nullptr;
  XMPMetaObject* xmp_ = nullptr;
  OSType container_ = 0;
};

/// Owns a record read from a file.
struct EXIFRecordHolder {
  EXIFStructRec* record = nullptr;
  explicit EXIFRecordHolder(const FSRef* file) { readEXIFFromFile(file, &record); }
  ~EXIFRecordHolder() { freeEXIFStruct(&record); }
  EXIFRecordHolder(const EXIFRecordHolder&) = delete;
  EXIFRecordHolder& operator=(const EXIFRecordHolder&) = delete;
};

}  // namespace od
