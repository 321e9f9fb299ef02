#include "Backend/BrowserCommands/IPTCKeywordChanges.h"

#include <unicode/unistr.h>

#include <cctype>
#include <optional>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// One change of a file's metadata: read with the 'ANPA' fallback, a record made when
// the file had none, written back when the change says so, everything freed at the end.
class KeywordEdit {
 public:
  // The lock must come before the read; otherwise another writer could change the file in between
  // and its change would be overwritten. A null file leaves the record null. Whether the lock is
  // busy is looked at only in write(), so an edit that ends up changing nothing reports no error
  // for a busy file.
  explicit KeywordEdit(ODBContextManager* context, const FSRef* file) : context_(context), file_(file) {
    if (!file) return;
    // Held to the end: another writer of the file's metadata waits, then reads ours.
    lock_.emplace(POSIXPathOfFSRef(file));
    readFileIPTCAndXMP(context, file, &iptc_, &packet_, &xmp_, &container_, true, false);
    createIPTCRecordIfNeeded(&iptc_);
  }
  ~KeywordEdit() {
    freeIPTCRecord(&iptc_);
    if (packet_) DisposeHandle(packet_);
    releaseXMPObject(&xmp_);
  }
  KeywordEdit(const KeywordEdit&) = delete;
  KeywordEdit& operator=(const KeywordEdit&) = delete;

  T_IPTCRecS* record() const { return iptc_; }

  OSErr write() {
    if (!iptc_ || !file_) return paramErr;
    if (lock_ && lock_->busy()) return fBsyErr;  // another program holds the file
    // Must run before the file is written: it puts the edited record into the XMP and may replace
    // the packet, and packet_ is handed on below.
    storeIPTCRecordInXMP(&xmp_, iptc_, &packet_);
    std::string extension;
    const std::string path = POSIXPathOfFSRef(file_);
    // The folder part is cut off first so that a dot in a folder name doesn't count:
    // "/a.b/photo.jpeg" gives "photo.jpeg" and then "JPEG". A name whose only dot is its first
    // character, such as ".jpg", has no extension.
    const std::size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    if (dot != std::string::npos && dot > 0) extension = last.substr(dot + 1);
    // The cast matters for bytes above 127, as toupper is undefined for negative values other than
    // EOF.
    for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
    return writeMetadataToFile(context_, container_, extension.c_str(), iptc_, packet_, 1, file_);
  }

 private:
  ODBContextManager* context_;
  // Borrowed, not copied: the caller's FSRef must outlive the edit.
  const FSRef* file_;
  std::optional<FileEditLock> lock_;
  T_IPTCRecS* iptc_ = nullptr;
  Handle packet_ = nullptr;
  XMPMetaObject* xmp_ = nullptr;
  OSType container_ = 0;
};

std::string entryText(IPTCValue value) {
  return value ? std::string(value, std::size_t(getSizedBlockSize(value))) : std::string();
}

// Removes every entry equal to the keyword, later entries moving down; answers how many.
int removeEqualEntries(T_IPTCRecS* rec, const std::string& keyword) {
  int removed = 0;
  if (!rec->keywords) return 0;
  // Runs from the end, so the entries moved down have already been checked and none is skipped.
  // Removing "a" from "a", "b", "A" drops index 2, keeps "b", then drops index 0, which leaves "b"
  // and answers 2.
  for (SInt32 i = rec->keywordCount - 1; i >= 0; --i) {
    if (!iptcKeywordsEqual(entryText(rec->keywords[i]), keyword)) continue;
    freeSizedBlock(&rec->keywords[i]);
    for (SInt32 j = i; j + 1 < rec->keywordCount; ++j) rec->keywords[j] = rec->keywords[j + 1];
    // After the move the last slot still names the same block as the one before it; clearing it
    // leaves each block with one owner.
    rec->keywords[--rec->keywordCount] = nullptr;
    ++removed;
  }
  return removed;
}

bool hasEqualEntry(const T_IPTCRecS* rec, const std::string& keyword) {
  if (!rec->keywords) return false;
  for (SInt32 i = rec->keywordCount - 1; i >= 0; --i)
    if (iptcKeywordsEqual(entryText(rec->keywords[i]), keyword)) return true;
  return false;
}

// A list the file held longer than the record takes is told as such; a list the record
// holds whole but full refuses the keyword as a bad parameter.
OSErr fullListError(const T_IPTCRecS* rec) { return rec->listOverCapacity ? kListOverCapacityErr : OSErr(paramErr); }

bool fileRefOfPath(const std::string& path, FSRef* ref) { return FSRefFromPOSIXPath(path, ref) == noErr; }

}  // namespace

// Equal bytes settle it at once; otherwise both texts are compared after Unicode case folding.
// "Straße" thus equals "STRASSE", but a precomposed "é" and an "e" with a combining accent stay
// different, as nothing is normalized.
bool iptcKeywordsEqual(const std::string& a, const std::string& b) {
  if (a.size() == b.size() && a == b) return true;
  icu::UnicodeString ua = icu::UnicodeString::fromUTF8(a), ub = icu::UnicodeString::fromUTF8(b);
  return ua.foldCase() == ub.foldCase();
}

// Removes for add 0, adds for 1 and does nothing for other values. A keyword already there in
// another case counts as present, so its spelling stays.
OSErr addOrRemoveIPTCKeyword(ODBContextManager* context, const char* keyword, int add, const FSRef* file) {
  if (!keyword || !file) return noErr;
  const std::string text = keyword;
  KeywordEdit edit(context, file);
  T_IPTCRecS* rec = edit.record();
  if (!rec) return noErr;
  if (add == 0) return removeEqualEntries(rec, text) > 0 ? edit.write() : OSErr(noErr);
  if (add != 1 || hasEqualEntry(rec, text)) return noErr;
  // A full list refuses the keyword instead of dropping it unseen.
  if (!appendIPTCListEntry(&rec->keywords, &rec->keywordCount, text.data(), text.size())) return fullListError(rec);
  return edit.write();
}

OSErr addIPTCCopyrightToFile(ODBContextManager* context, const std::string& path, const char* copyright) {
  if (!copyright) return noErr;
  FSRef ref;
  if (!fileRefOfPath(path, &ref)) return fnfErr;
  // The edit keeps a pointer to ref, which is declared first and therefore destroyed after it.
  KeywordEdit edit(context, &ref);
  if (!edit.record()) return noErr;
  setIPTCValueFromString(&edit.record()->copyright, copyright);
  return edit.write();
}

OSErr changeIPTCKeywordsOfFile(ODBContextManager* context, const std::string& path,
                               const std::vector<std::string>& remove, const std::vector<std::string>& add) {
  FSRef ref;
  if (!fileRefOfPath(path, &ref)) return fnfErr;
  KeywordEdit edit(context, &ref);
  T_IPTCRecS* rec = edit.record();
  if (!rec) return noErr;
  bool changed = false;
  // The call stands left of the "||" on purpose: with changed first, the removals would stop after
  // the first hit.
  for (const std::string& keyword : remove) changed = removeEqualEntries(rec, keyword) > 0 || changed;
  // Additions follow the removals, so removing "cat" and adding "Cat" changes the spelling. The
  // check also sees entries added a moment ago, so a keyword given twice goes in once.
  for (const std::string& keyword : add) {
    if (hasEqualEntry(rec, keyword)) continue;
    // A refused keyword ends the whole change before write(), so the file keeps even the keywords
    // removed above.
    if (!appendIPTCListEntry(&rec->keywords, &rec->keywordCount, keyword.data(), keyword.size()))
      return fullListError(rec);
    changed = true;
  }
  return changed ? edit.write() : OSErr(noErr);
}

OSErr replaceIPTCKeywordOfFile(ODBContextManager* context, const FSRef* file, const char* oldKeyword,
                               const char* newKeyword) {
  if (!file || !oldKeyword) return noErr;
  KeywordEdit edit(context, file);
  T_IPTCRecS* rec = edit.record();
  if (!rec || !rec->keywords) return noErr;
  const std::string old = oldKeyword, replacement = newKeyword ? newKeyword : "";
  bool changed = false;
  // Matches are overwritten in place, so the order and number of entries stay the same.
  for (SInt32 i = rec->keywordCount - 1; i >= 0; --i) {
    if (!iptcKeywordsEqual(entryText(rec->keywords[i]), old)) continue;
    setIPTCValueFromBytes(&rec->keywords[i], replacement.data(), replacement.size());
    changed = true;
  }
  return changed ? edit.write() : OSErr(noErr);
}

std::optional<std::string> getIPTCCopyrightURLOfFile(ODBContextManager* context, const FSRef* file) {
  if (!file) return std::nullopt;
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(context, file, &iptc, &packet, &xmp, &container, false, false);
  std::optional<std::string> url;
  // Copied into a string before the record that holds it is freed.
  if (iptc && iptc->url) url = entryText(iptc->url);
  freeIPTCRecord(&iptc);
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  return url;
}

}  // namespace od
