#include "Backend/Formats/Metadata/IPTCFieldStore.h"

#include <cstring>
#include <string>
#include <string_view>

#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

// Toolkits quote list items that hold separators ("a; b" -> "\"a; b\"") and double
// the quotes inside them; the record wants the plain text back.
std::string unquote(std::string_view text) {
  std::string s(text);
  const bool tripled = s.find("\"\"\"") != std::string::npos;
  const bool enclosed = s.size() >= 2 && s.front() == '"' && s.back() == '"';
  if (!tripled && !enclosed) return s;
  std::string collapsed;
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, 3, "\"\"\"") == 0) {
      collapsed += '"';
      i += 3;
    } else {
      collapsed += s[i++];
    }
  }
  if (collapsed.size() >= 2 && collapsed.front() == '"' && collapsed.back() == '"')
    return collapsed.substr(1, collapsed.size() - 2);
  return collapsed;
}

// YYYYMMDD of an XMP date: "YYYY-MM-DD" and longer dashed dates lose their dashes and
// the time; other texts longer than ten characters are cut to eight.
std::string iptcDateOfXMPDate(const std::string& t) {
  if (t.size() == 10 || (t.size() > 10 && t[4] == '-')) return t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2);
  if (t.size() > 10) return t.substr(0, 8);
  return t;
}

void storeList(T_IPTCRecS* r, int index, const std::string& text) {
  IPTCValue** list = nullptr;
  SInt32* count = nullptr;
  if (!iptcListFieldForIndex(r, index, &list, &count)) return;
  freeIPTCList(list, count);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of(" ,;", start), text.size());
    if (end > start && !appendIPTCListEntry(list, count, text.data() + start, end - start)) return;
    start = end + 1;
  }
}

}  // namespace

void storeXMPTextInIPTCField(ODBContextManager* /*context*/, T_IPTCRecS** rec, int index, const char* text,
                             std::size_t length, SInt32 overwriteMode, SInt32 /*passThrough*/) {
  createIPTCRecordIfNeeded(rec);
  if (!rec || !*rec) return;
  T_IPTCRecS* r = *rec;
  std::string s = unquote(std::string_view(text ? text : "", text ? length : 0));
  if (s.empty()) {
    if (index == kIPTCCopyrightStatus) r->copyrightStatus = 0;
    return;
  }
  if (IPTCValue* field = iptcTextFieldForIndex(r, index)) {
    if (index == kIPTCDateCreated) s = iptcDateOfXMPDate(s);
    if (*field && overwriteMode == 0 && !shouldFillIPTCField(*field, s.data(), s.size())) return;
    setIPTCValueFromBytes(field, s.data(), s.size());
    return;
  }
  const bool digit = s[0] >= '0' && s[0] <= '9';
  switch (index) {
    case kIPTCSubCategories:
    case kIPTCKeywords:
    case kIPTCPeople:
      storeList(r, index, s);
      break;
    case kIPTCUrgency:
      if (digit) r->urgency = s[0] - '0';
      break;
    case kIPTCRating:
      if (digit) r->rating = s[0] - '0';
      break;
    case kIPTCLabel:
      if (s.size() <= sizeof r->label - 1) {
        std::memset(r->label, 0, sizeof r->label);
        r->label[0] = UInt8(s.size());
        std::memcpy(r->label + 1, s.data(), s.size());
      }
      break;
    case kIPTCRawSettingsNotApplied:
      r->rawSettingsNotApplied = 1;
      break;
    case kIPTCCopyrightStatus:
      r->copyrightStatus = s.size() == 4 ? 2 : s.size() == 5 ? 1 : 0;
      break;
    default:
      break;
  }
}

void setIPTCCameraRawCrop(T_IPTCRecS** rec, double left, double top, double right, double bottom) {
  createIPTCRecordIfNeeded(rec);
  if (!rec || !*rec) return;
  T_IPTCRecS* r = *rec;
  r->hasCrop = 1;
  r->cropLeft = left;
  r->cropTop = top;
  r->cropRight = right;
  r->cropBottom = bottom;
}

void addIPTCFaceRegion(T_IPTCRecS** rec, const char* name, double left, double top, double width, double height) {
  createIPTCRecordIfNeeded(rec);
  if (!rec || !*rec) return;
  T_IPTCRecS* r = *rec;
  if (r->faceCount < 0 || r->faceCount >= kIPTCMaxFaces) return;
  const std::size_t n = name ? std::strlen(name) : 0;
  auto* copy = static_cast<char*>(allocateSizedBlock(n + 1));
  if (!copy) return;
  if (n) std::memcpy(copy, name, n);
  const SInt64 i = r->faceCount++;
  freeSizedBlock(&r->faceNames[i]);
  r->faceNames[i] = copy;
  r->faceLeft[i] = left;
  r->faceTop[i] = top;
  r->faceWidth[i] = width;
  r->faceHeight[i] = height;
}

}  // namespace od
