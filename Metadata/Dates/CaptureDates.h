// A photo's capture date, wherever it lives (the EXIF dates of the file or of its
// thumbnail sidecar, an AVI header, a QuickTime movie's creation time, a Photo CD header
// read by ExifTool), file dates set from it, and EXIF dates written from the file's date,
// from a pattern in the file name, from the GPS time stamp or from a start date and a
// counter.
//
// A date text is the EXIF form "YYYY:MM:DD hh:mm:ss" (19 characters), optionally
// followed by ":" and up to three digits of sub-seconds. Its fields are read by
// position, so any single separator is accepted. Seconds are counted from 1904 in local
// time, as the file layer's dates are.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Utils/FoundationDates.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// At least one character other than a blank, "0" and ":".
bool isNonBlankDateText(const std::string& text);
/// DateTimeOriginal, else DateTimeDigitized, else DateTime (the first whose text is
/// valid), each looked for in all directories; with withSubSeconds ":" and up to three
/// characters of SubSecTimeOriginal (else SubSecTimeDigitized) follow.
bool readEXIFDateString(const EXIFStructRec* record, std::string* text, bool withSubSeconds);
/// The date text readEXIFDateString finds (without sub-seconds), and in *offset the
/// offset "+hh:mm" of that date (OffsetTimeOriginal, OffsetTimeDigitized or OffsetTime)
/// when the EXIF gives a valid one, else an empty text. False when there is no date.
bool readEXIFDateAndOffset(const EXIFStructRec* record, std::string* text, std::string* offset);
/// The local seconds of the date readEXIFDateString finds, at the moment its offset
/// (OffsetTimeOriginal, OffsetTimeDigitized or OffsetTime, "+hh:mm") names when the
/// EXIF gives one, else as the local wall clock. False when there is no date.
bool readEXIFDateSeconds(const EXIFStructRec* record, UInt32* seconds);
/// The same for the EXIF of an open document.
bool readEXIFDateStringOfDocument(const ODDocumentData* document, std::string* text);
/// The seconds of a date text; an empty text leaves *seconds alone.
void dateTextToSeconds(const std::string& text, UInt32* seconds);
/// A date text of seconds ("%04i:%02i:%02i %02i:%02i:%02i").
std::string dateTextFromSeconds(UInt32 seconds);
/// Missing dates (0) of a run of files filled in from the dated ones: before the first
/// dated file its date, after the last its date, between two dated files the straight
/// line between their dates, truncated toward zero (it stays between the two dates also
/// when the later file holds the earlier date). Fewer than two dated files: empty.
std::vector<UInt32> interpolateMissingDates(const std::vector<UInt32>& dates);
/// JPG, JPEG, TIF, TIFF (upper-cased extensions).
bool isJPEGOrTIFFExtension(const std::string& upperCaseExtension);
/// Appends the value with leading zeros up to width digits.
void appendZeroPaddedNumber(std::string* text, long value, int width);

/// The file's thumbnail sidecar: the same name with the extension THM (any case).
bool findThumbnailSidecarFile(const FSRef* file, FSRef* sidecar);

/// Sets the file's dates to the date text: the creation date cannot be set on this
/// system (it is only answered in *creation); the modification date unless onlyCreation.
/// 0 (an empty text changes nothing), -1 without a file, or the error of the date change.
SInt16 setFileDatesFromDateText(const std::string& text, UInt32* creation, UInt32* modification,
                                bool onlyCreation, const FSRef* file);

/// The "Create Date" of ExifTool's listing of a Photo CD file.
bool readPhotoCDCreateDate(const FSRef* file, UInt32* seconds);
/// The date of an AVI file's "IDIT" chunk (within its first 1024 bytes).
bool readAVIRecordingDate(const FSRef* file, UInt32* seconds);
/// A QuickTime movie's creation time as local seconds since 1904; with useUTC the time
/// zone's offset is added once more.
bool readMovieRecordingDate(const FSRef* file, bool useUTC, UInt32* seconds);

/// The capture date of a file (first match: sidecar or JPEG EXIF, Photo CD, AVI, movie,
/// the file's own EXIF). *subSeconds (when given) is 0 unless the EXIF has sub-seconds.
bool getCaptureDateOfFile(ODBContextManager* context, UInt32* seconds, SInt32* subSeconds, const FSRef* file);

/// The file's dates from its EXIF date (else its sidecar's, an AVI or movie date, or the
/// EXIF found when the file is read as an image). 0 when nothing was to be done, or an
/// error; *dated (when given) says whether a date was found and set.
OSErr setFileDatesFromEXIFDate(ODBContextManager* context, UInt32* creation, UInt32* modification,
                               bool onlyCreation, const FSRef* file, bool* dated = nullptr);
/// The refusal of a file whose dates were not set because no date was found: the file
/// named, and that its EXIF holds none.
std::string noEXIFDateText(const std::string& path);
/// The same, telling the user of a failure; true on success.
bool setFileDatesFromEXIFDateReporting(ODBContextManager* context, UInt32* creation, UInt32* modification,
                                       bool onlyCreation, const FSRef* file, bool* dated = nullptr);

/// The three EXIF dates from the file's creation date (its modification date when the
/// creation date is 0). The date goes to the run as a value: the shared user defaults
/// are never changed for it. Answers the tool's error; noErr when written or when the file
/// has no date.
SInt16 setEXIFDateFromFileDate(ODBContextManager* context, FSRef* file);
/// Make, model, software and file date from the user defaults "ODEXIFMake",
/// "ODEXIFModel", "ODEXIFSoftware" and "ODEXIFFileDate".
void setEXIFCameraInfoFromDefaults(ODBContextManager* context, FSRef* file);
/// The date that the tokens YYYY, MM, DD, hh, mm, ss of the pattern mark in the file
/// name (missing fields: day 1, 12:00:00); years 1800-2050 and months 1-12 only, JPEG
/// and TIFF files only.
bool setEXIFDateFromFileName(ODBContextManager* context, const std::string& fileName, const std::string& pattern,
                             FSRef* file);
/// The date text the pattern gives for a name, or none.
std::optional<std::string> dateTextFromFileName(const std::string& fileName, const std::string& pattern);
/// The GPS date stamp and time stamp (UTC, written as it is); a time-stamp rational whose
/// denominator is 0 writes nothing.
bool setEXIFDateFromGPSTimeStamp(ODBContextManager* context, FSRef* file);
/// The start date plus counter times the increment (seconds); failures are told to
/// the user.
bool setEXIFDateWithCounter(ODBContextManager* context, long counter, Date startDate, long incrementSeconds,
                            FSRef* file);
/// The date written straight into the EXIF of a JPEG (or of the thumbnail sidecar of an
/// AVI, MRW or MPG file), without ExifTool; the file is replaced whole.
bool writeEXIFDateIntoJPEG(ODBContextManager* context, const std::string& dateText, const FSRef* file);
/// For a raw or media file without EXIF: a record holding the DateTimeOriginal ExifTool
/// reports.
void addEXIFDateFromExifTool(const FSRef* file, EXIFStructRec** record);

}  // namespace od
