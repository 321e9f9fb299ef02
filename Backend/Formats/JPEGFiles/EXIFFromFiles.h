// The EXIF metadata of an image file read into a new EXIF record without loading the
// picture: TIFF and TIFF-based camera raw files, JPEG (the "Exif" APP1 segment, or a
// capture time in an APP12 segment), Photoshop documents (resource 1058), WebP (the
// "EXIF" chunk), PNG (its XMP packet converted into EXIF entries) and QuickTime movies
// (a JPEG stream in a "CNDA" atom). Also the file-name extension rules the metadata
// readers share.
//
// Files are mapped read-only or read segment by segment; every length and offset in
// them is hostile. No error is reported: a file that yields nothing leaves the record
// reference null (the reference is set to null first; an earlier record behind it is
// not freed). The caller frees a result with freeEXIFStruct.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct EXIFStructRec;

/// By the file's first bytes. The result of opening the data fork when that failed,
/// else that of closing it. A file that yields nothing and has a raw camera or movie
/// extension gets the capture date ExifTool reports (fillEXIFWithCaptureDate).
OSErr readEXIFFromFile(const FSRef* file, EXIFStructRec** record);
/// By the file name's extension.
void readEXIFFromPath(const std::string& path, EXIFStructRec** record);

/// A JPEG read segment by segment from an open data fork (from offset 2 on).
void readEXIFFromJPEGFork(FSIORefNum fork, EXIFStructRec** record);
/// A JPEG stream in memory.
void readEXIFFromJPEGStream(const UInt8* bytes, SInt64 length, EXIFStructRec** record);
/// A whole Photoshop document (version 1) in memory.
void readEXIFFromPhotoshopData(const UInt8* bytes, SInt64 length, EXIFStructRec** record);
/// A whole WebP file in memory, through libwebp's mux.
void readEXIFFromWebPData(const UInt8* bytes, SInt64 length, EXIFStructRec** record);
/// The first part of a QuickTime movie.
void readEXIFFromQuickTimeAtoms(const UInt8* bytes, SInt64 length, EXIFStructRec** record);
/// The XMP packet of a PNG file's "XML:com.adobe.xmp" iTXt chunk into a new handle when
/// it is longer than 100 bytes; *packet is left as it was otherwise.
void findPNGXMPPacket(const UInt8* bytes, SInt64 length, Handle* packet);
/// Two bytes from the fork's position as a big-endian number: the second read's error.
OSErr readBigEndianShortFromFork(FSIORefNum fork, UInt16* value);

/// For a raw camera or movie file: the DateTimeOriginal ExifTool reports, stored as
/// DateTime (306), DateTimeOriginal (36867) and DateTimeDigitized (36868) in a new
/// record, with ExifVersion "0220". Otherwise the reference stays null.
void fillEXIFWithCaptureDate(const FSRef* file, EXIFStructRec** record);

/// The characters after the last '.' of the path's file name, upper-cased; empty when
/// the name has no '.' or only a leading one. Folder names never supply it.
std::string getUpperCaseExtension(const std::string& path);
/// The 24 upper-case extensions of camera raw files.
bool isRawCameraExtension(const std::string& upperCaseExtension);
/// JPG, JPEG, TIF, TIFF, PSD, PNG, PNS, JPS, WEBP.
bool isMetadataContainerExtension(const std::string& upperCaseExtension);

}  // namespace od
