// The XMP layer: the core's only road to the XMP toolkit (exempi). It makes, parses and
// releases XMP objects, reads and writes single values, maps the IPTC record to and from
// XMP properties, sets the resolution, removes Camera Raw mask settings and serialises an
// object into a packet handle.
//
// No toolkit error leaves the layer: each operation catches it, writes one line to
// standard output ("The XMP toolkit returned an error (<operation>): " and the
// toolkit's message) and returns its failure value; within the IPTC mappings one bad
// property skips only the rest of its group.
//
// Packets are handles holding the serialised bytes without terminator. Whenever the
// layer serialises it disposes the caller's old handle and stores a new one.
#pragma once

#include <functional>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// The toolkit's parsed metadata object; only this layer looks inside.
struct XMPMetaObject;

// Namespace URIs of the schemas the toolkit does not know by itself, registered at
// the toolkit's start by xmpInitialize under the prefixes "mediapro", "MP" and "od". The first two are
// the URIs their publishers give (the MediaPro catalogue schema and the Microsoft Photo
// schema 1.2, as other tools write them); "od" is our own schema of stored adjustments.
inline constexpr const char* kXMPNamespaceMediaPro = "http://ns.iview-multimedia.com/mediapro/1.0/";
inline constexpr const char* kXMPNamespaceMicrosoftPhoto = "http://ns.microsoft.com/photo/1.2/";
inline constexpr const char* kXMPNamespaceOrdalith = "http://ns.ordalith.org/xmp/od/1.0/";

/// Initialises the toolkit (metadata and file parts) and registers the namespaces
/// above; once, at the toolkit's first use (every call into it starts it first), so
/// that a start without metadata work does not load it. Later calls do nothing. False
/// when the toolkit could not start.
bool xmpInitialize();
/// Registers the three namespaces above with the started toolkit (xmpInitialize does;
/// a caller that restarted the toolkit itself calls it again).
void registerXMPNamespaces();

// ---- Objects -----------------------------------------------------------------------

/// A new empty object; null on a toolkit error.
XMPMetaObject* XMPInitEmpty();
/// A new object parsed from the packet bytes; null on a toolkit error.
XMPMetaObject* createXMPMetaFromBuffer(const void* bytes, std::size_t length);
/// The XMP of a file: opened for reading with the format's handler, else by packet
/// scanning; null when neither open succeeded.
XMPMetaObject* XMPInitAtPath(const char* path);
/// Deletes the object and sets *ref to null; null references are allowed.
void deleteXMPMeta(XMPMetaObject** ref);

// ---- Single values -----------------------------------------------------------------

/// The longest value XMPGetValAsCString hands back, with its NUL.
inline constexpr std::size_t kXMPValueBufferSize = 256;

/// 1 when the simple property exists: its value, cut to bufferSize - 1 bytes between
/// whole characters, and a NUL in buffer; 0 when it does not or on a toolkit error.
int XMPGetValAsCString(XMPMetaObject* xmp, const char* namespaceURI, const char* name, char* buffer,
                       std::size_t bufferSize = kXMPValueBufferSize);
/// Sets the simple property to the text.
void XMPSetValAsCString(XMPMetaObject* xmp, const char* namespaceURI, const char* name, const char* text);

// ---- IPTC mapping ------------------------------------------------------------------

/// Reads the IPTC properties of the object into the record (created when missing)
/// through storeXMPTextInIPTCField, in eight groups; face regions come from the raw
/// packet bytes when they are given.
void XMPReadIPTC(ODBContextManager* context, XMPMetaObject* xmp, T_IPTCRecS** rec, SInt32 overwriteMode,
                 SInt32 passThrough, const void* packet, std::size_t packetLength);
/// Writes the record into the object (created when *xmp is null) and serialises it
/// into a new packet handle in *packet. A null record deletes every mapped property.
/// With asked, only the properties that mirror a field it answers true for (by the
/// record's field index, kIPTCCaption...) are written; every other property stays as the
/// object holds it, so that a write of one field leaves the rest of the XMP as it was
/// where it says other than the record.
void UpdateXMP(XMPMetaObject** xmp, const T_IPTCRecS* rec, Handle* packet,
               const std::function<bool(int field)>& asked = nullptr);
/// Deletes crs:CorrectionMasks and crs:PaintBasedCorrections.
void XMPRemoveRAWSettings(XMPMetaObject** xmp);
/// Sets tiff:XResolution and tiff:YResolution to "<dpi>/1" and tiff:ResolutionUnit to
/// 2 and serialises into a new packet handle.
void ChangeXMPResolution(XMPMetaObject* xmp, Handle* packet, long dotsPerInch);

/// From position, finds marker at an offset i with i + marker length < length and
/// moves position behind the next '>' at or after i (or to the end); false when absent.
bool findXMPTextAfterTag(const char* marker, const char* bytes, std::size_t length, std::size_t* position);
/// Four numbers of a region rectangle text ("0.25, 0.5, 0.1, 0.2"): runs of digits and
/// '.' separated by anything else; missing ones are 0.
void parseRegionNumbers(const char* text, double numbers[4]);

// ---- Extended XMP --------------------------------------------------------------------

/// The GUID that the packet's xmpNote:HasExtendedXMP names (32 characters); empty when
/// the packet does not parse or names none.
std::string extendedXMPGUIDOfPacket(const void* bytes, std::size_t length);
/// One packet holding the properties of a standard packet and of the extended packet it
/// names, without xmpNote:HasExtendedXMP (the pair is no longer split); nullopt when
/// either does not parse. A toolkit error writes its line ("MergeExtendedXMP").
std::optional<std::string> mergeExtendedXMPPacket(const void* standard, std::size_t standardLength,
                                                  const void* extended, std::size_t extendedLength);

/// Why the bytes are no XMP packet the toolkit can take, in words ("nests too deeply",
/// "holds too many elements", "is no XMP packet"); empty for a packet that parses and
/// holds an RDF element. The nesting is checked before the toolkit parses; nothing is
/// reported.
std::string xmpPacketProblem(const void* bytes, std::size_t length);

// ---- Core entry points -------------------------------------------------------------

XMPMetaObject* makeEmptyXMPObject();
XMPMetaObject* makeXMPObjectFromPacket(const void* bytes, std::size_t length);
/// The XMP of the file named by the reference; null when the path cannot be had.
XMPMetaObject* makeXMPObjectFromFile(const FSRef* file);
void fillIPTCRecordFromXMP(ODBContextManager* context, XMPMetaObject* xmp, T_IPTCRecS** rec, SInt32 overwriteMode,
                           SInt32 passThrough, const void* packet, std::size_t packetLength);
void storeIPTCRecordInXMP(XMPMetaObject** xmp, const T_IPTCRecS* rec, Handle* packet,
                          const std::function<bool(int field)>& asked = nullptr);
/// The XMP packet a file gets: the picture's own packet as it stands, with each IPTC
/// field the record holds and the packet says nothing of mirrored into it (the way the
/// IPTC goes into a format without an IPTC block). A field the packet holds keeps the
/// packet's value; a packet the toolkit cannot read goes as it was. A comment given
/// becomes the packet's dc:description when the result holds none, and *commentPlaced
/// tells whether it did (the caller puts the comment elsewhere when not).
std::string xmpPacketWithIPTC(const void* packet, std::size_t length, const T_IPTCRecS* iptc,
                              std::string_view comment = {}, bool* commentPlaced = nullptr);
/// Where a picture's comment goes in a file that has no comment block of its own: the
/// XMP description or the EXIF user comment, whichever of them is free, in the order the
/// format prefers; a comment is never put over a text the picture holds there.
struct ContainerComment {
  std::string packet;            // the XMP packet to write (xmpPacketWithIPTC's); empty for none
  bool inXMP = false;            // the packet holds the comment as its description
  std::string_view userComment;  // the comment for the EXIF user comment; empty for none
  bool noPlace = false;          // written with both places, and both hold another text
};
/// xmp and exif say whether the file is written with each block; iptc is mirrored into
/// the packet as xmpPacketWithIPTC does (null where the file has its own IPTC block).
/// A picture without an EXIF record takes the comment as the user comment of a new one.
ContainerComment placeContainerComment(std::string_view comment, const void* packet, std::size_t length,
                                       const T_IPTCRecS* iptc, bool xmp, const EXIFStructRec* exif, bool exifWritten,
                                       bool userCommentFirst = false);
void removeCameraRawMasksFromXMP(XMPMetaObject** xmp);
void setXMPObjectResolution(XMPMetaObject* xmp, Handle* packet, long dotsPerInch);
void releaseXMPObject(XMPMetaObject** xmp);
/// The base packet with every top-level property of the packet laid over it put in its
/// place: what only the base holds stays. None when either does not parse.
std::optional<std::string> xmpPacketWithPropertiesOver(const void* base, std::size_t baseLength, const void* over,
                                                       std::size_t overLength);
/// The packet made from an object (after), with each property of the packet it was read
/// from (before) that the toolkit takes for another name of a property it holds put
/// back as it was (exif:DateTimeDigitized beside xmp:CreateDate, say).
std::string packetKeepingAliasedProperties(std::string_view before, std::string_view after);

}  // namespace od
