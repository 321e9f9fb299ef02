// The metadata members of the data bridge: each forwards to its core entry with the
// bridge's document (and the shared context where the entry needs one).
#include <filesystem>
#include <functional>
#include <string>

#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Metadata/GPS/MapServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Metadata/Utilities/ODExifHelper.h"

namespace od {

using Bridge = ODImageDocumentDataBridge;

// The result is optional, so a document without a comment can be told from one whose comment is
// empty.
std::optional<std::string> Bridge::comment() { return copyDocComment(_docData.get()); }
void Bridge::setComment(const std::optional<std::string>& text) {
  // Observers (the information palette, the document's edited state) follow the
  // comment through its notices.
  willChangeValueForKey("comment");
  setDocComment(_docData.get(), text);
  didChangeValueForKey("comment");
  // Sent after the comment's own pair, when the new text is already in place, so whoever reacts to
  // the edited state finds it.
  sendChangePair("changeCount");
}
bool Bridge::hasSpotlightComment() { return hasDocSpotlightComment(_docData.get()); }
std::int64_t Bridge::EXIFCount() { return getDocEXIFCount(_docData.get()); }
// The members ending in AtIndex take a position in the list that EXIFCount measures, while those
// ending in ForTag take the tag number itself; the two must not be mixed up.
bool Bridge::isEXIFSectionAtIndex(std::int64_t index) { return isDocEXIFSectionAtIndex(_docData.get(), index); }
std::int64_t Bridge::EXIFTagAtIndex(std::int64_t index) { return getDocEXIFTagAtIndex(_docData.get(), index); }
std::int64_t Bridge::EXIFSectionTagAtIndex(std::int64_t index) {
  return getDocEXIFSectionTagAtIndex(_docData.get(), index);
}
std::optional<std::string> Bridge::EXIFValueAtIndex(std::int64_t index) {
  return copyDocEXIFValueAtIndex(_docData.get(), index);
}
std::optional<std::string> Bridge::EXIFDescriptionAtIndex(std::int64_t index) {
  return copyDocEXIFDescriptionAtIndex(_docData.get(), index);
}
// Tags have 16 bits and the conversion keeps only the low ones: 0x1010F would be looked up as
// 0x010F. Callers should pass 0 to 65535.
std::optional<std::string> Bridge::EXIFNameForTag(std::int64_t tag) {
  return copyDocEXIFNameForTag(_docData.get(), UInt16(tag));
}
std::optional<std::string> Bridge::EXIFValueForTag(std::int64_t tag) {
  return copyDocEXIFValueForTag(_docData.get(), UInt16(tag));
}
std::optional<std::string> Bridge::XMP() { return copyDocXMPString(_docData.get()); }
std::optional<std::string> Bridge::EXIFToolInfo() { return copyDocExifToolInfo(_docData.get()); }
std::string Bridge::infoForKey(std::int64_t key) { return getDocInfoForKey(sharedContext(), _docData.get(), int(key)); }
bool Bridge::isGPSAvailable() { return hasEXIFGPSPosition(exifDataPtr()); }

// Reads into local values first, so on false the caller's variables keep what they held. Either
// output may be null.
bool Bridge::getGPSLatitude(double* latitude, double* longitude) {
  double lat = 0, lon = 0;
  if (!getEXIFGPSLatitudeLongitude(exifDataPtr(), &lat, &lon)) return false;
  if (latitude) *latitude = lat;
  if (longitude) *longitude = lon;
  return true;
}

// Differs from the two-value form: the outputs are written even when it returns false, and then
// hold the last used position. The result says whether the position is the image's own, so a
// caller must test it before treating the values as the image's data.
bool Bridge::getGPSLatitude(double* latitude, double* longitude, std::int32_t* direction1, std::int32_t* direction2) {
  double lat = 0, lon = 0;
  // Both directions start as north and east, so the outputs are defined whatever the call below
  // fills in.
  SInt32 code1 = kGPSNorthOrEast, code2 = kGPSNorthOrEast;
  const bool own = getGPSPositionOrLastUsed(sharedContext(), exifDataPtr(), &lat, &lon, &code1, &code2);
  if (latitude) *latitude = lat;
  if (longitude) *longitude = lon;
  if (direction1) *direction1 = code1;
  if (direction2) *direction2 = code2;
  return own;
}

// A missing field and an empty one count the same, and one filled field is enough.
bool Bridge::isLocationDataAvailable() {
  return !getIPTCPtrCity().value_or("").empty() || !getIPTCPtrState().value_or("").empty() ||
         !getIPTCPtrCountry().value_or("").empty();
}

// Both semicolons are written as soon as one field is filled, so each part keeps its place: city
// "Bonn" without a state in "Germany" gives "Bonn;;Germany". With all three empty the result is an
// empty string and not ";;".
std::string Bridge::getLocationData() {
  if (!isLocationDataAvailable()) return {};
  return getIPTCPtrCity().value_or("") + ";" + getIPTCPtrState().value_or("") + ";" +
         getIPTCPtrCountry().value_or("");
}

// Takes the last path component, so "/a/b.png" gives "b.png". A document without a file gives an
// empty name.
std::string Bridge::imageFileName() {
  const std::string url = fileURL();
  return url.empty() ? std::string() : std::filesystem::path(url).filename().string();
}

// Without a position of its own the image shows the last used one.
void Bridge::showInGoogleMaps() { showDocGPSInGoogleMaps(sharedContext(), exifDataPtr(), 1.0); }
void Bridge::showInOpenStreetMap() { showDocGPSInOpenStreetMap(sharedContext(), exifDataPtr(), 1.0); }
void Bridge::showInOpenStreetBrowser() { showDocGPSInOpenStreetBrowser(sharedContext(), exifDataPtr(), 1.0); }
void Bridge::showInGoogleEarth() { showDocGPSInGoogleEarth(sharedContext(), exifDataPtr(), 1.0); }
void Bridge::showInAppleMaps() { showDocGPSInAppleMaps(sharedContext(), exifDataPtr(), 1.0); }

// Gives the position with altitude, distance, bearing, direction, pitch and roll. Any output may
// be null. Unlike the two-value getGPSLatitude it writes the outputs on failure too, as zeros and
// false flags.
bool Bridge::getGPSExtended(double* latitude, double* longitude, bool* altitudeValid, double* altitude,
                            bool* googleExtensionsValid, double* distance, double* bearing, double* direction,
                            double* pitch, double* roll) {
  double values[8] = {};
  bool altitudeFlag = false, extendedFlag = false;
  const bool found = readEXIFGPSDetails(exifDataPtr(), &values[0], &values[1], &altitudeFlag, &values[2],
                                        &extendedFlag, &values[3], &values[4], &values[5], &values[6], &values[7]);
  // The reader may have filled some values before giving up; resetting them all keeps a half-read
  // position from reaching the caller.
  if (!found) {
    for (double& v : values) v = 0;
    altitudeFlag = extendedFlag = false;
  }
  // The order must match the slots handed to the reader above: 0 and 1 are the position, 2 the
  // altitude, 3 to 7 distance, bearing, direction, pitch and roll. Moving one entry would silently
  // swap two results.
  double* out[8] = {latitude, longitude, altitude, distance, bearing, direction, pitch, roll};
  for (int i = 0; i < 8; ++i)
    if (out[i]) *out[i] = values[i];
  if (altitudeValid) *altitudeValid = altitudeFlag;
  if (googleExtensionsValid) *googleExtensionsValid = extendedFlag;
  return found;
}

// The common path of the GPS setters: the caller supplies the writing, and this method sees to the
// document, the notices and the cached text. False means that there is no image record or that the
// writer declined.
bool Bridge::storeWrittenGPS(const std::function<bool(EXIFStructRec**)>& write) {
  T_BildRecS* record = _docData ? _docData->bildPtr() : nullptr;
  if (!record) return false;
  // The writer may put a new record in place of a missing one; the document takes it
  // only when the writing succeeded (a declined replacement leaves everything as it was).
  EXIFStructRec* exif = record->EXIFDataPtr;
  // The writer works on a local copy of the pointer, so on false the document still points at its
  // old record and no notice has gone out.
  if (!write(&exif)) return false;
  willChangeValueForKey("exifDataPtr");
  setDocEXIFData(_docData.get(), exif);
  // Must come before the closing notice: an observer that fetches the ExifTool text on hearing it
  // would otherwise get the text from before the change.
  invalidateEXIFToolInfo();
  didChangeValueForKey("exifDataPtr");
  return true;
}

// The writer takes the directions before the coordinates, the reverse of this method's order. Both
// pairs are plain numbers, so the compiler may not report a mix-up.
bool Bridge::setGPSLatitude(double latitude, double longitude, std::int32_t direction1, std::int32_t direction2) {
  return storeWrittenGPS([&](EXIFStructRec** exif) {
    return writeGPSPositionToEXIF(sharedContext(), exif, direction1, direction2, latitude, longitude);
  });
}

// A latitude or longitude out of range is refused before anything is written or announced. The two
// flags tell the writer whether the altitude and the extended values apply.
bool Bridge::setGPSExtended(double latitude, double longitude, bool altitudeValid, double altitude, double distance,
                            double bearing, double direction, double pitch, double roll, bool shouldSetExtendedInfo) {
  if (!isLocation2DValid(latitude, longitude)) return false;
  return storeWrittenGPS([&](EXIFStructRec** exif) {
    return writeGPSDetailsToEXIF(sharedContext(), exif, altitudeValid, shouldSetExtendedInfo, latitude, longitude,
                                 altitude, distance, bearing, direction, pitch, roll);
  });
}

// The position comes from Google Earth inside the writer, so if none can be had, storeWrittenGPS
// stops before the document is touched.
bool Bridge::setGPSPositionFromCurrentPositionInGoogleEarth() {
  return storeWrittenGPS([&](EXIFStructRec** exif) { return setGPSFromGoogleEarthView(sharedContext(), exif); });
}

// Returns early without a record, without EXIF data or without a position, so observers hear of a
// change only when there is something to remove.
bool Bridge::removeGPSPosition() {
  T_BildRecS* record = _docData ? _docData->bildPtr() : nullptr;
  if (!record || !record->EXIFDataPtr) return false;
  if (!hasEXIFGPSPosition(record->EXIFDataPtr)) return false;
  willChangeValueForKey("exifDataPtr");
  // The EXIF record is edited in place and the document keeps the same pointer. That is why
  // setDocEXIFData isn't needed here, and why the opening notice has to come before this line.
  const bool removed = removeEXIFGPSPosition(record->EXIFDataPtr);
  invalidateEXIFToolInfo();
  didChangeValueForKey("exifDataPtr");
  return removed;
}

void Bridge::invalidateEXIFToolInfo() { invalidateDocExifToolInfo(_docData.get()); }

std::string Bridge::fullInfoForKey(std::int64_t key, bool nameFlag) {
  return getDocFullInfoForKey(sharedContext(), _docData.get(), int(key), nameFlag);
}
std::int64_t Bridge::rating() { return getDocRating(_docData.get()); }
// Without an IPTC record the urgency is -1, so the helper has to be able to name that value as
// well.
std::string Bridge::getIPTCPtrUrgencyAsString() { return ODExifHelper::urgencyString(getIPTCPtrUrgency()); }
std::string Bridge::getIPTCPtrCopyrightStatusAsString() {
  return ODExifHelper::copyrightStatusString(getIPTCPtrCopyrightStatus());
}

// ---- IPTC record ---------------------------------------------------------------------

T_IPTCRecS* Bridge::iptcPtr() { return getDocIPTCRecord(_docData.get()); }
// Callers that write straight into the record, such as setIPTCDateCreatedStored, use this first
// when iptcPtr gives null.
void Bridge::createIPTCPtr() { createDocIPTCRecord(_docData.get()); }
void Bridge::disposeBildIPTCPtr() { disposeDocIPTCRecord(_docData.get()); }
// An empty path or one that can't be turned into a file reference is ignored without a word; a
// caller that needs to know must check for itself.
void Bridge::iptcLoad(const std::string& path) {
  FSRef file;
  if (!path.empty() && FSRefFromPOSIXPath(path, &file) == noErr) loadDocIPTCFromFile(sharedContext(), _docData.get(), &file);
}
std::int32_t Bridge::iptcSave(const std::string& path, bool withFormat) {
  // The file may not exist yet: its reference names the place to write.
  FSRef file;
  // Unlike iptcLoad this reports a bad path, as paramErr; otherwise the result is that of the
  // saving itself.
  if (path.empty() || FSRefFromPOSIXPath(path, &file) != noErr) return paramErr;
  return saveDocIPTCToFile(sharedContext(), _docData.get(), &file, withFormat);
}
void Bridge::pasteIPTCData(const std::vector<std::uint8_t>& data) {
  pasteIPTCDataIntoDoc(sharedContext(), _docData.get(), data);
}
// Together with pasteIPTCData this carries the record as plain bytes; no value means there was
// nothing to copy.
std::optional<std::vector<std::uint8_t>> Bridge::dataFromIPTCData() {
  return copyDocIPTCData(sharedContext(), _docData.get());
}

// One getter and one setter per field, in the editor's order.
#define OD_IPTC_TEXT_FIELD(name, getter, setter)                                                       \
  std::optional<std::string> Bridge::getIPTCPtr##name() { return getter(_docData.get()); }              \
  void Bridge::setIPTCPtr##name(const std::string& text) { setter(sharedContext(), _docData.get(), text); }
// Each line makes a pair of members: City gives getIPTCPtrCity and setIPTCPtrCity. The first name
// must match the class declaration, but the entries behind it can be called differently, as with
// State and its ProvinceState functions. Only the setters pass the shared context. They send no
// notice themselves; iptcEdited does that.
OD_IPTC_TEXT_FIELD(CaptionUTF8, getDocIPTCCaption, setDocIPTCCaption)
OD_IPTC_TEXT_FIELD(CaptionWriterUTF8, getDocIPTCCaptionWriter, setDocIPTCCaptionWriter)
OD_IPTC_TEXT_FIELD(HeadlineUTF8, getDocIPTCHeadline, setDocIPTCHeadline)
OD_IPTC_TEXT_FIELD(ObjectNameUTF8, getDocIPTCObjectName, setDocIPTCObjectName)
OD_IPTC_TEXT_FIELD(EventUTF8, getDocIPTCEvent, setDocIPTCEvent)
OD_IPTC_TEXT_FIELD(Keywords, getDocIPTCKeywords, setDocIPTCKeywords)
OD_IPTC_TEXT_FIELD(People, getDocIPTCPeople, setDocIPTCPeople)
OD_IPTC_TEXT_FIELD(Category, getDocIPTCCategory, setDocIPTCCategory)
OD_IPTC_TEXT_FIELD(SubCategory, getDocIPTCSupplementalCategories, setDocIPTCSupplementalCategories)
OD_IPTC_TEXT_FIELD(ByLine, getDocIPTCByline, setDocIPTCByline)
OD_IPTC_TEXT_FIELD(ByLineTitle, getDocIPTCBylineTitle, setDocIPTCBylineTitle)
OD_IPTC_TEXT_FIELD(Credit, getDocIPTCCredit, setDocIPTCCredit)
OD_IPTC_TEXT_FIELD(Source, getDocIPTCSource, setDocIPTCSource)
OD_IPTC_TEXT_FIELD(Status, getDocIPTCEditStatus, setDocIPTCEditStatus)
OD_IPTC_TEXT_FIELD(SpecialInstructions, getDocIPTCSpecialInstructions, setDocIPTCSpecialInstructions)
OD_IPTC_TEXT_FIELD(DateCreated, getDocIPTCDateCreated, setDocIPTCDateCreated)
OD_IPTC_TEXT_FIELD(City, getDocIPTCCity, setDocIPTCCity)
OD_IPTC_TEXT_FIELD(State, getDocIPTCProvinceState, setDocIPTCProvinceState)
OD_IPTC_TEXT_FIELD(Country, getDocIPTCCountry, setDocIPTCCountry)
OD_IPTC_TEXT_FIELD(Reference, getDocIPTCReference, setDocIPTCReference)
OD_IPTC_TEXT_FIELD(Location, getDocIPTCLocation, setDocIPTCLocation)
OD_IPTC_TEXT_FIELD(Copyright, getDocIPTCCopyright, setDocIPTCCopyright)
OD_IPTC_TEXT_FIELD(URL, getDocIPTCURL, setDocIPTCURL)
OD_IPTC_TEXT_FIELD(RightsUsageTerms, getDocIPTCRightsUsageTerms, setDocIPTCRightsUsageTerms)
OD_IPTC_TEXT_FIELD(ContactCity, getDocIPTCContactCity, setDocIPTCContactCity)
OD_IPTC_TEXT_FIELD(ContactCountry, getDocIPTCContactCountry, setDocIPTCContactCountry)
OD_IPTC_TEXT_FIELD(ContactExtendedAddress, getDocIPTCContactExtendedAddress, setDocIPTCContactExtendedAddress)
OD_IPTC_TEXT_FIELD(ContactPostalCode, getDocIPTCContactPostalCode, setDocIPTCContactPostalCode)
OD_IPTC_TEXT_FIELD(ContactRegion, getDocIPTCContactRegion, setDocIPTCContactRegion)
OD_IPTC_TEXT_FIELD(ContactEMail, getDocIPTCContactEMail, setDocIPTCContactEMail)
OD_IPTC_TEXT_FIELD(ContactPhone, getDocIPTCContactPhone, setDocIPTCContactPhone)
OD_IPTC_TEXT_FIELD(ContactURL, getDocIPTCContactURL, setDocIPTCContactURL)
#undef OD_IPTC_TEXT_FIELD

#define OD_IPTC_NUMBER_FIELD(name)                                                                      \
  std::int32_t Bridge::getIPTCPtr##name() { return getDocIPTC##name(_docData.get()); }                 \
  void Bridge::setIPTCPtr##name(std::int32_t value) { setDocIPTC##name(_docData.get(), value); }
OD_IPTC_NUMBER_FIELD(CopyrightStatus)
#undef OD_IPTC_NUMBER_FIELD
// The urgency is -1 (none) without a record; the editors' 10 ("No") is stored as -1, as
// the record's one digit has no 10.
std::int32_t Bridge::getIPTCPtrUrgency() { return iptcPtr() ? getDocIPTCUrgency(_docData.get()) : -1; }
void Bridge::setIPTCPtrUrgency(std::int32_t value) { setDocIPTCUrgency(_docData.get(), value == 10 ? -1 : value); }

// A missing list comes back as an empty one, so the caller can loop over the result without
// testing it.
std::vector<std::string> Bridge::iptcListEntries(int index) {
  return getDocIPTCListEntries(_docData.get(), index).value_or(std::vector<std::string>());
}
bool Bridge::setIPTCListEntries(int index, const std::vector<std::string>& entries) {
  return setDocIPTCListEntries(_docData.get(), index, entries);
}
// Writes the eight date characters straight into the record and so goes round the text setter
// setIPTCPtrDateCreated, which takes the date as the editor shows it.
void Bridge::setIPTCDateCreatedStored(const std::string& yyyymmdd) {
  if (!iptcPtr()) createIPTCPtr();
  // The record is fetched again because creating it may have failed, for instance without a
  // document; the date is then dropped. The length is passed along, so no closing zero is needed
  // or stored.
  if (T_IPTCRecS* record = iptcPtr()) setIPTCValueFromBytes(&record->dateCreated, yyyymmdd.data(), yyyymmdd.size());
}
// Called after IPTC fields were edited. The XMP is brought into line first, so an observer that
// reads it on the notice finds the new values.
void Bridge::iptcEdited() {
  syncDocIPTCToXMP(_docData.get());
  sendChangePair("changeCount");
}

// ---- Organiser crop and faces, the image as text ----------------------------------------

bool Bridge::hasUnappliedLightroomXMP() { return iptcPtr() && hasDocUnappliedCameraRawSettings(_docData.get()); }
// Needs no IPTC record, unlike hasUnappliedLightroomXMP, so the two can answer differently for the
// same image.
bool Bridge::hasUnappliedLightroomCrop() { return hasDocUnappliedCameraRawCrop(_docData.get()); }
// The local values are needed because SInt64 and std::int64_t may be different types of the same
// size, whose pointers don't convert. They start at 0, which is the answer if no crop is filled
// in, and they let any output be null.
void Bridge::iptcGetCrop(std::int64_t* left, std::int64_t* top, std::int64_t* right, std::int64_t* bottom) {
  SInt64 l = 0, t = 0, r = 0, b = 0;
  getDocCameraRawCropRect(_docData.get(), &l, &t, &r, &b);
  if (left) *left = l;
  if (top) *top = t;
  if (right) *right = r;
  if (bottom) *bottom = b;
}
std::int64_t Bridge::iptcFacesCount() { return getDocFaceCount(_docData.get()); }
// The output pointers go straight to the core entry, without the local copies that iptcGetCrop
// makes.
bool Bridge::iptcGetFaceAtIndex(std::int64_t index, double* left, double* top, double* width, double* height,
                                std::optional<std::string>* name) {
  return getDocFaceAtIndex(_docData.get(), index, left, top, width, height, name);
}
std::optional<std::string> Bridge::textDataFromEXIF() { return copyDocEXIFText(_docData.get()); }
std::string Bridge::fileInfoForComparePicturesAddFilename(bool addFilename) {
  // A Pascal string keeps its length in the first byte, so the zero makes it empty and an
  // untouched buffer gives an empty result. The format also limits the text to 255 bytes.
  Str255 text = {0};
  compareInfoText(_docData.get(), text, addFilename);
  return stringWithPascalString(text);
}
std::string Bridge::textDataFromFilePathMac(std::int64_t style) { return copyDocFilePathText(_docData.get(), style); }
// Goes through a Pascal string as the comparison text does; if no time code is written into the
// buffer, the result is empty.
std::string Bridge::SMPTETimeCode() {
  Str255 text = {0};
  getDocSMPTETimeCode(_docData.get(), text);
  return stringWithPascalString(text);
}
std::string Bridge::SMPTEUserBits() {
  Str255 text = {0};
  getDocSMPTEUserBits(_docData.get(), text);
  return stringWithPascalString(text);
}
std::optional<std::string> Bridge::textDataForXFace() { return copyDocXFaceText(sharedContext(), _docData.get()); }
std::optional<std::string> Bridge::textDataForURIJPEG() { return copyDocDataURIJPEG(sharedContext(), _docData.get()); }
std::optional<std::string> Bridge::textDataForURIPNG() { return copyDocDataURIPNG(sharedContext(), _docData.get()); }
std::optional<std::string> Bridge::textDataForURIGIF() { return copyDocDataURIGIF(sharedContext(), _docData.get()); }
// The preview is calculated even when outLen is null, because the call stands first in the
// condition. The length is stored only on success; on failure the caller's variable keeps its old
// value, so it should be set beforehand.
void Bridge::wwwCalculateFromContext(CGContextRef context, CGImageRef* outImage, std::int64_t* outLen) {
  SInt64 length = 0;
  if (calculateWebPreview(sharedContext(), _docData.get(), context, outImage, &length) && outLen)
    *outLen = length;
}
// The result is a Mac error code in which noErr, 0, means success, so it must not be tested like a
// bool.
OSErr Bridge::saveForWWW(CGContextRef context) { return saveImageForWeb(sharedContext(), _docData.get(), context); }

}  // namespace od
