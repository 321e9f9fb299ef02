// The metadata members of the data bridge: each forwards to its core entry with the
// bridge's document (and the shared context where the entry needs one).
#include <string>

#include <filesystem>

#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Metadata/GPS/MapServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Metadata/Utilities/ODExifHelper.h"

namespace od {

using Bridge = ODImageDocumentDataBridge;

std::optional<std::string> Bridge::comment() { return copyDocComment(_docData.get()); }
void Bridge::setComment(const std::optional<std::string>& text) {
  // Observers (the information palette, the document's edited state) follow the
  // comment through its notices.
  willChangeValueForKey("comment");
  setDocComment(_docData.get(), text);
  didChangeValueForKey("comment");
  sendChangePair("changeCount");
}
bool Bridge::hasSpotlightComment() { return hasDocSpotlightComment(_docData.get()); }
std::int64_t Bridge::EXIFCount() { return getDocEXIFCount(_docData.get()); }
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

bool Bridge::getGPSLatitude(double* latitude, double* longitude) {
  double lat = 0, lon = 0;
  if (!getEXIFGPSLatLong(exifDataPtr(), &lat, &lon)) return false;
  if (latitude) *latitude = lat;
  if (longitude) *longitude = lon;
  return true;
}

bool Bridge::getGPSLatitude(double* latitude, double* longitude, std::int32_t* direction1, std::int32_t* direction2) {
  double lat = 0, lon = 0;
  SInt32 code1 = kGPSNorthOrEast, code2 = kGPSNorthOrEast;
  const bool own = getGPSPositionOrLastUsed(sharedContext(), exifDataPtr(), &lat, &lon, &code1, &code2);
  if (latitude) *latitude = lat;
  if (longitude) *longitude = lon;
  if (direction1) *direction1 = code1;
  if (direction2) *direction2 = code2;
  return own;
}

bool Bridge::isLocationDataAvailable() {
  for (int field : {kIPTCCity, kIPTCState, kIPTCCountry})
    if (!getDocIPTCField(_docData.get(), field).value_or("").empty()) return true;
  return false;
}

std::string Bridge::getLocationData() {
  if (!isLocationDataAvailable()) return {};
  const auto field = [this](int index) { return getDocIPTCField(_docData.get(), index).value_or(""); };
  return field(kIPTCCity) + ";" + field(kIPTCState) + ";" + field(kIPTCCountry);
}

std::string Bridge::imageFileName() {
  const std::string url = fileURL();
  return url.empty() ? std::string() : std::filesystem::path(url).filename().string();
}

void Bridge::showInGoogleMaps() {
  if (const EXIFStructRec* exif = exifDataPtr()) showDocumentGPSInGoogleMaps(exif, 0);
}
void Bridge::showInOpenStreetMap() {
  if (const EXIFStructRec* exif = exifDataPtr()) showDocumentGPSInOpenStreetMap(exif, 0);
}
void Bridge::showInOpenStreetBrowser() {
  if (const EXIFStructRec* exif = exifDataPtr()) showDocumentGPSInOpenStreetBrowser(exif, 0);
}
void Bridge::showInGoogleEarth() {
  if (const EXIFStructRec* exif = exifDataPtr()) showDocumentGPSInGoogleEarth(exif, 1.0);
}
void Bridge::showInAppleMaps() {
  if (const EXIFStructRec* exif = exifDataPtr()) showDocumentGPSInAppleMaps(exif);
}

bool Bridge::getGPSExtended(double* latitude, double* longitude, bool* altitudeValid, double* altitude,
                            bool* googleExtensionsValid, double* distance, double* bearing, double* direction,
                            double* pitch, double* roll) {
  double values[8] = {};
  bool altitudeFlag = false, extendedFlag = false;
  const bool found = readEXIFGPSDetails(exifDataPtr(), &values[0], &values[1], &altitudeFlag, &values[2],
                                        &extendedFlag, &values[3], &values[4], &values[5], &values[6], &values[7]);
  if (!found) {
    for (double& v : values) v = 0;
    altitudeFlag = extendedFlag = false;
  }
  double* out[8] = {latitude, longitude, altitude, distance, bearing, direction, pitch, roll};
  for (int i = 0; i < 8; ++i)
    if (out[i]) *out[i] = values[i];
  if (altitudeValid) *altitudeValid = altitudeFlag;
  if (googleExtensionsValid) *googleExtensionsValid = extendedFlag;
  return found;
}

bool Bridge::setGPSExtended(double latitude, double longitude, bool altitudeValid, double altitude, double distance,
                            double bearing, double direction, double pitch, double roll, bool shouldSetExtendedInfo) {
  T_BildRecS* record = _docData ? _docData->bildPtr() : nullptr;
  if (!record || !isLocation2DValid(latitude, longitude)) return false;
  willChangeValueForKey("exifDataPtr");
  const bool written = setDocumentGPSExtended(sharedContext(), &record->EXIFDataPtr, altitudeValid,
                                              shouldSetExtendedInfo, latitude, longitude, altitude, distance,
                                              bearing, direction, pitch, roll);
  invalidateEXIFToolInfo();
  didChangeValueForKey("exifDataPtr");
  return written;
}

bool Bridge::removeGPSPosition() {
  T_BildRecS* record = _docData ? _docData->bildPtr() : nullptr;
  if (!record || !record->EXIFDataPtr) return false;
  willChangeValueForKey("exifDataPtr");
  const bool removed = removeDocumentGPS(record->EXIFDataPtr);
  invalidateEXIFToolInfo();
  didChangeValueForKey("exifDataPtr");
  return removed;
}

void Bridge::invalidateEXIFToolInfo() { invalidateDocExifToolInfo(_docData.get()); }

std::string Bridge::fullInfoForKey(std::int64_t key, bool nameFlag) {
  return getDocFullInfoForKey(sharedContext(), _docData.get(), int(key), nameFlag);
}
std::int64_t Bridge::rating() { return getDocRating(_docData.get()); }
std::string Bridge::getIPTCPtrUrgencyAsString() { return ODExifHelper::urgencyString(getIPTCPtrUrgency()); }
std::string Bridge::getIPTCPtrCopyrightStatusAsString() {
  return ODExifHelper::copyrightStatusString(getIPTCPtrCopyrightStatus());
}

// ---- IPTC record ---------------------------------------------------------------------

T_IPTCRecS* Bridge::iptcPtr() { return getDocIPTCRecord(_docData.get()); }
void Bridge::createIPTCPtr() { createDocIPTCRecord(_docData.get()); }
void Bridge::disposeBildIPTCPtr() { disposeDocIPTCRecord(_docData.get()); }
void Bridge::iptcLoad(const std::string& path) {
  FSRef file;
  if (!path.empty() && FSRefFromPOSIXPath(path, &file) == noErr) loadDocIPTCFromFile(sharedContext(), _docData.get(), &file);
}
std::int32_t Bridge::iptcSave(const std::string& path, bool withFormat) {
  // The file may not exist yet: its reference names the place to write.
  FSRef file;
  if (path.empty() || FSRefFromPOSIXPath(path, &file) != noErr) return paramErr;
  return saveDocIPTCToFile(sharedContext(), _docData.get(), &file, withFormat);
}
void Bridge::pasteIPTCData(const std::vector<std::uint8_t>& data) {
  pasteDocIPTCData(sharedContext(), _docData.get(), data);
}
std::optional<std::vector<std::uint8_t>> Bridge::dataFromIPTCData() {
  return copyDocIPTCData(sharedContext(), _docData.get());
}

// One getter and one setter per field, in the editor's order.
#define OD_IPTC_TEXT_FIELD(name, index)                                                          \
  std::optional<std::string> Bridge::getIPTCPtr##name() { return getDocIPTCField(_docData.get(), index); } \
  void Bridge::setIPTCPtr##name(const std::string& text) {                                          \
    setDocIPTCField(sharedContext(), _docData.get(), index, text);                                 \
  }
OD_IPTC_TEXT_FIELD(CaptionUTF8, kIPTCCaption)
OD_IPTC_TEXT_FIELD(CaptionWriterUTF8, kIPTCCaptionWriter)
OD_IPTC_TEXT_FIELD(HeadlineUTF8, kIPTCHeadline)
OD_IPTC_TEXT_FIELD(ObjectNameUTF8, kIPTCObjectName)
OD_IPTC_TEXT_FIELD(EventUTF8, kIPTCEvent)
OD_IPTC_TEXT_FIELD(Keywords, kIPTCKeywords)
OD_IPTC_TEXT_FIELD(People, kIPTCPeople)
OD_IPTC_TEXT_FIELD(Category, kIPTCCategory)
OD_IPTC_TEXT_FIELD(SubCategory, kIPTCSubCategories)
OD_IPTC_TEXT_FIELD(ByLine, kIPTCByLine)
OD_IPTC_TEXT_FIELD(ByLineTitle, kIPTCByLineTitle)
OD_IPTC_TEXT_FIELD(Credit, kIPTCCredit)
OD_IPTC_TEXT_FIELD(Source, kIPTCSource)
OD_IPTC_TEXT_FIELD(Status, kIPTCStatus)
OD_IPTC_TEXT_FIELD(SpecialInstructions, kIPTCSpecialInstructions)
OD_IPTC_TEXT_FIELD(DateCreated, kIPTCDateCreated)
OD_IPTC_TEXT_FIELD(City, kIPTCCity)
OD_IPTC_TEXT_FIELD(State, kIPTCState)
OD_IPTC_TEXT_FIELD(Country, kIPTCCountry)
OD_IPTC_TEXT_FIELD(Reference, kIPTCReference)
OD_IPTC_TEXT_FIELD(Location, kIPTCLocation)
OD_IPTC_TEXT_FIELD(Copyright, kIPTCCopyright)
OD_IPTC_TEXT_FIELD(URL, kIPTCURL)
OD_IPTC_TEXT_FIELD(RightsUsageTerms, kIPTCRightsUsageTerms)
OD_IPTC_TEXT_FIELD(ContactCity, kIPTCContactCity)
OD_IPTC_TEXT_FIELD(ContactCountry, kIPTCContactCountry)
OD_IPTC_TEXT_FIELD(ContactExtendedAddress, kIPTCContactExtendedAddress)
OD_IPTC_TEXT_FIELD(ContactPostalCode, kIPTCContactPostalCode)
OD_IPTC_TEXT_FIELD(ContactRegion, kIPTCContactRegion)
OD_IPTC_TEXT_FIELD(ContactEMail, kIPTCContactEMail)
OD_IPTC_TEXT_FIELD(ContactPhone, kIPTCContactPhone)
OD_IPTC_TEXT_FIELD(ContactURL, kIPTCContactURL)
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

// ---- Organiser crop and faces, the image as text ----------------------------------------

bool Bridge::hasUnappliedLightroomXMP() { return hasUnappliedOrganiserXMP(_docData.get()); }
bool Bridge::hasUnappliedLightroomCrop() { return hasUnappliedOrganiserCrop(_docData.get()); }
void Bridge::iptcGetCrop(std::int64_t* left, std::int64_t* top, std::int64_t* right, std::int64_t* bottom) {
  SInt64 l = 0, t = 0, r = 0, b = 0;
  getOrganiserCrop(_docData.get(), &l, &t, &r, &b);
  if (left) *left = l;
  if (top) *top = t;
  if (right) *right = r;
  if (bottom) *bottom = b;
}
std::int64_t Bridge::iptcFacesCount() { return getOrganiserFaceCount(_docData.get()); }
bool Bridge::iptcGetFaceAtIndex(std::int64_t index, double* left, double* top, double* width, double* height,
                                std::optional<std::string>* name) {
  return getOrganiserFace(_docData.get(), index, left, top, width, height, name);
}
std::optional<std::string> Bridge::textDataFromEXIF() { return getEXIFText(_docData.get()); }
std::string Bridge::fileInfoForComparePicturesAddFilename(bool addFilename) {
  Str255 text = {0};
  getCompareFileInfo(_docData.get(), text, addFilename);
  return stringWithPascalString(text);
}
std::string Bridge::textDataFromFilePathMac(std::int64_t style) { return getDocFilePathText(_docData.get(), style != 0); }
std::string Bridge::SMPTETimeCode() {
  Str255 text = {0};
  getSMPTETimeCode(_docData.get(), text);
  return stringWithPascalString(text);
}
std::string Bridge::SMPTEUserBits() {
  Str255 text = {0};
  getSMPTEUserBits(_docData.get(), text);
  return stringWithPascalString(text);
}
std::optional<std::string> Bridge::textDataForXFace() { return getXFaceText(sharedContext(), _docData.get()); }
std::optional<std::string> Bridge::textDataForURIJPEG() { return getDataURLForJPEG(sharedContext(), _docData.get()); }
std::optional<std::string> Bridge::textDataForURIPNG() { return getDataURLForPNG(sharedContext(), _docData.get()); }
std::optional<std::string> Bridge::textDataForURIGIF() { return getDataURLForGIF(sharedContext(), _docData.get()); }

}  // namespace od
