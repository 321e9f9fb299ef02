#include "Backend/Formats/Metadata/IPTCFieldStore.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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

// The entries of a list text as the XMP layer joins array items: separated by ',' or
// ';', blanks around an entry dropped, and an entry that holds a separator or doubled
// blanks enclosed in double quotes (a quote inside doubled). Blanks inside an entry
// belong to it: "two words" is one keyword.
std::vector<std::string> splitListText(std::string_view text) {
  std::vector<std::string> items;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size()) break;
    std::string item;
    if (text[at] == '"') {
      ++at;
      while (at < text.size()) {
        if (text[at] == '"') {
          if (at + 1 < text.size() && text[at + 1] == '"') {
            item += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        item += text[at++];
      }
      // Anything between the closing quote and the separator is not part of the entry.
      at = std::min(text.find_first_of(",;", at), text.size());
    } else {
      const std::size_t end = std::min(text.find_first_of(",;", at), text.size());
      item = std::string(text.substr(at, end - at));
      while (!item.empty() && item.back() == ' ') item.pop_back();
      at = end;
    }
    if (!item.empty()) items.push_back(std::move(item));
    ++at;  // behind the separator
  }
  return items;
}

// The keywords of both places: cameras' and editors' tools often write only one of IPTC
// Keywords and XMP dc:subject, so neither replaces the other. Each keyword is kept once;
// the XMP entries come first, so that an IPTC list already at its capacity still shows
// them. The new list is complete before the old one is freed: a failed allocation keeps
// what the record held.
void storeKeywordUnion(T_IPTCRecS* r, std::string_view text) {
  std::vector<std::string> merged;
  std::unordered_set<std::string> seen;
  auto take = [&](std::string keyword) {
    if (!seen.insert(keyword).second) return;
    if (merged.size() >= std::size_t(kIPTCListCapacity)) r->listOverCapacity = true;
    else merged.push_back(std::move(keyword));
  };
  for (std::string& item : splitListText(text)) take(std::move(item));
  const SInt32 held = r->keywords ? std::clamp<SInt32>(r->keywordCount, 0, kIPTCListCapacity) : 0;
  for (SInt32 i = 0; i < held; ++i)
    if (const IPTCValue entry = r->keywords[i]) take(std::string(entry, std::size_t(getSizedBlockSize(entry))));
  IPTCValue* list = nullptr;
  SInt32 count = 0;
  for (const std::string& keyword : merged) {
    if (!appendIPTCListEntry(&list, &count, keyword.data(), keyword.size())) {
      freeIPTCList(&list, &count);
      return;
    }
  }
  freeIPTCList(&r->keywords, &r->keywordCount);
  r->keywords = list;
  r->keywordCount = count;
}

void storeList(T_IPTCRecS* r, int index, std::string_view text) {
  IPTCValue** list = nullptr;
  SInt32* count = nullptr;
  if (!iptcListFieldForIndex(r, index, &list, &count)) return;
  freeIPTCList(list, count);
  const std::vector<std::string> items = splitListText(text);
  if (items.size() > std::size_t(kIPTCListCapacity)) r->listOverCapacity = true;
  for (const std::string& item : items)
    if (!appendIPTCListEntry(list, count, item.data(), item.size())) return;
}

}  // namespace

void storeXMPTextInIPTCField(ODBContextManager* /*context*/, T_IPTCRecS** rec, int index, const char* text,
                             std::size_t length, SInt32 overwriteMode, SInt32 /*passThrough*/) {
  createIPTCRecordIfNeeded(rec);
  if (!rec || !*rec) return;
  T_IPTCRecS* r = *rec;
  const std::string_view raw(text ? text : "", text ? length : 0);
  if (index == kIPTCSubCategories || index == kIPTCKeywords || index == kIPTCPeople) {
    // Each entry carries its own quotes; the whole text is not unquoted first.
    if (raw.empty()) return;
    if (index == kIPTCKeywords)
      storeKeywordUnion(r, raw);
    else
      storeList(r, index, raw);
    return;
  }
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
