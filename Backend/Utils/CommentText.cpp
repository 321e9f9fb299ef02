#include "Backend/Utils/CommentText.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr std::string_view kDescription = "DESCRIPTION";

std::string_view textOf(const void* block) {
  return {static_cast<const char*>(block), size_t(getSizedBlockSize(block))};
}

// Replaces the holder's block by new contents; on allocation failure the holder is
// left as resizeSizedBlock leaves it and no text is written.
void replaceText(void** holder, std::string_view text) {
  resizeSizedBlock(holder, text.size());
  if (*holder && getSizedBlockSize(*holder) == text.size() && !text.empty())
    std::memcpy(*holder, text.data(), text.size());
}

}  // namespace

namespace {

void appendNormalisedText(const void* bytes, std::int64_t count, std::string* add) {
  const auto* in = static_cast<const char*>(bytes);
  add->reserve(add->size() + size_t(count) + 2);
  for (std::int64_t i = 0; i < count; ++i) {
    char c = in[i];
    if (c == 0) continue;
    if (c == kCR || c == kLF) {
      // A pair of different line-end bytes counts as one line end.
      if (i + 1 < count && (in[i + 1] == kCR || in[i + 1] == kLF) && in[i + 1] != c) ++i;
      *add += kCR;
    } else {
      *add += c;
    }
  }
}

}  // namespace

void appendBytesToCommentText(const void* bytes, std::int64_t count, bool separator, bool hasText, std::string* text) {
  if (count <= 0 || !bytes || !text) return;
  if (separator && hasText) *text += kCR;
  appendNormalisedText(bytes, count, text);
}

std::string_view commentTextOf(const void* comment) {
  if (!comment) return {};
  const std::string_view text = textOf(comment);
  return text.substr(0, std::min(text.size(), text.find('\0')));
}

void appendBytesToComment(const void* bytes, std::int64_t count, bool separator, void** holder, bool prepend) {
  if (count <= 0 || !bytes) return;
  const bool hasText = *holder != nullptr;
  std::string add;
  if (separator && !prepend && hasText) add += kCR;
  appendNormalisedText(bytes, count, &add);
  if (separator && prepend && hasText) add += kCR;

  std::string_view old = textOf(*holder);
  std::string joined;
  joined.reserve(old.size() + add.size());
  if (prepend) {
    joined.append(add).append(old);
  } else {
    joined.append(old).append(add);
  }
  replaceText(holder, joined);
}

void appendStringToComment(std::string_view text, bool separator, void** holder, bool prepend) {
  appendBytesToComment(text.data(), std::int64_t(text.size()), separator, holder, prepend);
}

void appendCommentLine(std::string_view text, void** holder) { appendStringToComment(text, true, holder, false); }

namespace {

// Offset of "KEY:" at the start of a line, the pattern ending before limit; -1 when
// there is none.
std::int64_t findKeyLine(std::string_view text, std::string_view key, size_t limit) {
  std::string pattern = std::string(key) + ":";
  for (size_t pos = 0; pos + pattern.size() < limit; ++pos) {
    if ((pos == 0 || text[pos - 1] == kCR) && text.compare(pos, pattern.size(), pattern) == 0)
      return std::int64_t(pos);
  }
  return -1;
}

}  // namespace

std::int64_t findCommentKey(const void* comment, std::string_view key) {
  std::string_view text = textOf(comment);
  if (!comment || text.size() <= key.size() + 1) return -1;
  // A key counts only at the start of an entry: a line of its own, so that DATE does
  // not find the CREATIONDATE line, and in front of the DESCRIPTION entry, whose value
  // runs over line ends to the end of the text: a line inside a description that
  // looks like "KEY:" is description text, and setting that key must not rewrite it.
  std::int64_t description = findKeyLine(text, kDescription, text.size());
  if (key == kDescription) return description;
  return findKeyLine(text, key, description < 0 ? text.size() : size_t(description));
}

void getCommentKeyValue(const void* comment, std::string_view key, unsigned char* value255) {
  value255[0] = 0;
  std::int64_t at = findCommentKey(comment, key);
  if (at < 0) return;
  std::string_view text = textOf(comment);
  size_t pos = size_t(at) + key.size() + 1;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const bool toEnd = key == kDescription;
  size_t n = 0;
  while (pos + n < text.size() && n < 255 && (toEnd || text[pos + n] != kCR)) ++n;
  value255[0] = static_cast<unsigned char>(n);
  if (n) std::memcpy(value255 + 1, text.data() + pos, n);
}

void setCommentKeyValue(void** holder, std::string_view key, std::string_view value) {
  if (value.empty()) return;
  std::string line = std::string(key) + ": " + std::string(value);
  std::int64_t keyAt = findCommentKey(*holder, key);
  std::int64_t descAt = findCommentKey(*holder, kDescription);
  const bool isDescription = key == kDescription;
  std::string_view text = textOf(*holder);

  if (!*holder || (keyAt < 0 && descAt < 0)) {
    appendStringToComment(line, !isDescription, holder, false);
    return;
  }
  if (isDescription) {
    // The old description and everything after it give way to the new one.
    std::string kept(text.substr(0, size_t(descAt)));
    kept += line;
    replaceText(holder, kept);
    return;
  }
  line += kCR;
  std::string result;
  if (keyAt >= 0) {
    size_t end = text.find(kCR, size_t(keyAt));
    end = end == std::string_view::npos ? text.size() : end + 1;
    result.append(text.substr(0, size_t(keyAt))).append(line).append(text.substr(end));
  } else {
    result.append(text.substr(0, size_t(descAt))).append(line).append(text.substr(size_t(descAt)));
  }
  replaceText(holder, result);
}

void setCommentKeyInteger(void** holder, std::string_view key, int value) {
  setCommentKeyValue(holder, key, std::to_string(value));
}

void appendFileToBlock(void** holder, const FSRef* file) {
  if (!holder || !file) return;
  HFSUniStr255 dataFork;
  FSGetDataForkName(&dataFork);
  FSIORefNum fork = 0;
  if (FSOpenFork(file, dataFork.length, dataFork.unicode, fsRdPerm, &fork) != noErr) return;
  // Read to the end in pieces: the bytes that arrive decide the size.
  std::string bytes;
  std::vector<char> buffer(65536);
  OSErr e = noErr;
  for (;;) {
    UInt32 got = 0;
    e = FSReadFork(fork, fsAtMark, 0, UInt32(buffer.size()), buffer.data(), &got);
    bytes.append(buffer.data(), got);
    if (e != noErr || got == 0) break;
  }
  FSCloseFork(fork);
  // A fork that failed part way adds nothing rather than a cut text.
  if (e != noErr && e != eofErr) return;
  std::string joined(textOf(*holder));
  joined += bytes;
  replaceText(holder, joined);
  removeLineFeedsFromBlock(holder);
}

void removeLineFeedsFromBlock(void** holder) {
  std::string_view text = textOf(*holder);
  if (text.find(kLF) == std::string_view::npos) return;
  std::string kept;
  kept.reserve(text.size());
  for (char c : text)
    if (c != kLF) kept += c;
  replaceText(holder, kept);
}

}  // namespace od
