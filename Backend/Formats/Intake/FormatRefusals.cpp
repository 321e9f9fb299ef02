/*
 * Checks a file's first two bytes, its extension or both, and tells the user when it belongs to a
 * format that is not read. The notice is a side effect only: every path returns false, so a caller
 * cannot learn from the result whether anything was shown. The two request functions unpack a
 * DetectionRequest and pass its parts on to the plain versions.
 */
#include "Backend/Formats/Intake/FormatRefusals.h"

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

/// The first two bytes as a big-endian value; 0 for data shorter than that.
UInt32 leadingWord(const UInt8* bytes, SInt64 length) {
  // The 0 given for null or short data equals none of the words compared below, so such data never
  // matches by content.
  return bytes && length >= 2 ? UInt32(bytes[0] << 8 | bytes[1]) : 0;
}

bool hasExtension(const std::string& fileName, const char* upperExtension) {
  const std::size_t dot = fileName.rfind('.');
  // Only what follows the last dot counts: "a.ldf.bak" gives "BAK", and a name without a dot
  // matches nothing.
  if (dot == std::string::npos) return false;
  std::string extension = fileName.substr(dot + 1);
  for (char& c : extension) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return extension == upperExtension;
}

}  // namespace

bool refuseARTImage(const UInt8* bytes, SInt64 length, const std::string& fileName, int alertKind) {
  if (leadingWord(bytes, length) != 0x4A47 || alertKind != 0) return false;
  HostAlert alert;
  alert.message = "The document \"" + fileName +
                  "\" is in ART format. This is a proprietary format of AOL. Therefore, I can’t import the file.";
  alert.informative =
      "You can avoid the creation of ART files in the AOL software. \nPlease uncheck the option \"Use compressed "
      "images\" in the preferences of the AOL software.";
  alert.buttons = {"OK"};
  // The lambda holds the alert by reference, so it may run only while this call is still active.
  hostServices().runOnMain([&] { hostServices().alert(alert); });
  return false;
}

bool refuseLDFImage(ODBContextManager* context, const UInt8* bytes, SInt64 length, const std::string& fileName,
                    int alertKind) {
  if (context && leadingWord(bytes, length) == 0x4949 && hasExtension(fileName, "LDF"))
    reportNumberedMessage(*context, 268, fileName, "", SInt16(alertKind));
  return false;
}

bool rejectLWFImage(ODBContextManager* context, ODDocumentData*, const UInt8* bytes, SInt64 length,
                    const std::string& fileName, int alertKind) {
  // Either sign is enough here, whereas the LDF check needs both. A file named "x.lwf" is
  // therefore reported even when its data is empty.
  if (context && (leadingWord(bytes, length) == 0x5756 || hasExtension(fileName, "LWF")))
    reportNumberedMessage(*context, 268, fileName, "", SInt16(alertKind));
  return false;
}

bool rejectLWFImageRequest(DetectionRequest& request) {
  return rejectLWFImage(request.context, request.document, request.data ? *request.data : nullptr,
                        request.length ? *request.length : 0, request.name, request.reportMode);
}

bool probeZVIImage(const UInt8*, SInt64, const std::string&) { return false; }

bool probeZVIImageRequest(DetectionRequest& request) {
  return probeZVIImage(request.data ? *request.data : nullptr, request.length ? *request.length : 0, request.name);
}

}  // namespace od
