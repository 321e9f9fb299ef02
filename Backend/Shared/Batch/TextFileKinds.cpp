/*
 * Converts text files for the batch run and rewrites names and HTML values in a chosen case. Files
 * are loaded whole by readWholeFile and written by replaceFileContents; the work between is done
 * on bytes in memory. convertTextFile hands the bytes to one of two converters and writes the
 * result into the destination, while convertFileNameCase renames a file in place and then has its
 * HTML values changed under the new name. A request to stop travels through the context's
 * abortValue.
 */
#include "Backend/Shared/Batch/TextFileKinds.h"

#include <array>
#include <fstream>

#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

constexpr unsigned char CR = 0x0D, LF = 0x0A;
/// The largest text file a text kind reads whole.
constexpr std::uint64_t kMaximumTextFile = 512ull << 20;

/// Code page 437 byte -> Mac OS Roman byte, 0 for none (0x00 to 0xA5).
const std::array<unsigned char, 0xA6>& codePageTable() {
  // Built once, on the first call. A slot left at 0 has no counterpart, so the value must be
  // tested for 0 before use; 0x60 and 0x7F are such gaps and pass through convertTextBytes
  // unchanged.
  static const std::array<unsigned char, 0xA6> table = [] {
    std::array<unsigned char, 0xA6> t{};
    t[0x15] = 0xA4;
    for (int c = 0x20; c <= 0x5F; ++c) t[std::size_t(c)] = static_cast<unsigned char>(c);
    for (int c = 0x61; c <= 0x7E; ++c) t[std::size_t(c)] = static_cast<unsigned char>(c);
    const unsigned char pairs[][2] = {{0x80, 0x82}, {0x81, 0x9F}, {0x82, 0x8E}, {0x83, 0x89}, {0x84, 0x8A},
                                      {0x85, 0x88}, {0x86, 0x8C}, {0x87, 0x8D}, {0x88, 0x90}, {0x8A, 0x8F},
                                      {0x8C, 0x94}, {0x8D, 0x93}, {0x8E, 0x80}, {0x8F, 0x81}, {0x90, 0x83},
                                      {0x93, 0x99}, {0x94, 0x9A}, {0x95, 0x98}, {0x96, 0x9E}, {0x97, 0x9D},
                                      {0x99, 0x85}, {0x9A, 0x86}, {0xA0, 0x87}, {0xA1, 0x92}, {0xA2, 0x97},
                                      {0xA3, 0x9C}, {0xA4, 0x96}, {0xA5, 0x84}};
    for (const auto& p : pairs) t[p[0]] = p[1];
    return t;
  }();
  return table;
}

/// Mac OS Roman byte -> the first code page 437 byte mapping to it; -1 for none.
int codePageByteOf(unsigned char c) {
  // Searches from value to index, so 0x8E answers 0x82. Empty slots hold 0 as well, so a zero byte
  // matches at index 0 and stays zero.
  const auto& t = codePageTable();
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] == c) return int(i);
  return -1;
}

// Opening at the end makes tellg the file's size, so the limit is tested before memory is taken.
// An empty file succeeds with an empty vector; after a short read the vector is already resized
// and must not be used.
bool readWholeFile(const FSRef* file, std::vector<unsigned char>* out) {
  UserFileInput in(POSIXPathOfFSRef(file), std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0 || std::uint64_t(size) > kMaximumTextFile) return false;
  out->resize(std::size_t(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out->data()), size);
  return in.gcount() == size;
}

bool hasHTMLExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return extension == "HTM" || extension == "HTML";
}

}  // namespace

// Each input byte takes two steps: the first switch brings it to a middle form, Mac OS Roman with
// CR as the line break, and the second writes that form in the destination kind. From kind 1 to
// kind 3 the bytes 0x82 0x0D 0x0A become 0x8E 0x0A 0x0D.
std::vector<unsigned char> convertTextBytes(const std::vector<unsigned char>& in, int sourceKind, int destKind) {
  std::vector<unsigned char> out;
  out.reserve(in.size() + in.size() / 8);
  for (std::size_t i = 0; i < in.size(); ++i) {
    unsigned char c = in[i];
    const bool next = i + 1 < in.size();
    switch (sourceKind) {
      case 1:
        if (c == CR) {
          if (next && in[i + 1] == LF) ++i;
        } else if (c <= 0xA5 && codePageTable()[c] != 0) {
          c = codePageTable()[c];
        }
        break;
      case 2: if (c == LF) c = CR; break;
      case 3:
        if (c == LF) {
          if (next && in[i + 1] == CR) ++i;
          c = CR;
        }
        break;
      case 4:
        // A lone CR is a break too, but a lone LF passes through as it is, unlike in kind 3, where
        // it becomes CR.
        if (c == CR && next && in[i + 1] == LF) ++i;
        break;
      default: break;
    }
    switch (destKind) {
      case 0: out.push_back(c); break;
      case 1:
      case 4:
        // Kind 4 shares the CR LF output but skips the character lookup. A byte without a
        // counterpart is written unchanged.
        if (destKind == 1 && c != CR)
          if (const int mapped = codePageByteOf(c); mapped >= 0) c = static_cast<unsigned char>(mapped);
        out.push_back(c);
        if (c == CR) out.push_back(LF);
        break;
      case 2: out.push_back(c == CR ? LF : c); break;
      case 3:
        if (c == CR) {
          out.push_back(LF);
          out.push_back(CR);
        } else {
          out.push_back(c);
        }
        break;
      // An unknown destination kind gives an empty result, whereas an unknown source kind is read
      // like kind 0.
      default: break;
    }
  }
  return out;
}

std::vector<unsigned char> convertLineEndingBytes(const std::vector<unsigned char>& in, int setting) {
  std::vector<unsigned char> out;
  out.reserve(in.size() + in.size() / 8);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const unsigned char c = in[i];
    if (c != CR && c != LF) {
      out.push_back(c);
      continue;
    }
    // Two bytes form one break only when they differ: CR LF is one break, LF LF two. In LF LF CR
    // the first LF stands alone and the second joins the CR.
    if (i + 1 < in.size() && (in[i + 1] == CR || in[i + 1] == LF) && in[i + 1] != c) ++i;
    if (setting == 0) out.push_back(CR);
    if (setting == 1) out.push_back(LF);
    if (setting == 2) out.insert(out.end(), {CR, LF});
  }
  return out;
}

bool findTagInText(const std::string& tag, const std::string& text, std::size_t* position) {
  // The sizes are compared first because the subtraction is unsigned and would wrap for a tag
  // longer than the text. When nothing is found, *position keeps its value.
  for (std::size_t at = *position; tag.size() <= text.size() && at <= text.size() - tag.size(); ++at) {
    std::size_t k = 0;
    while (k < tag.size()) {
      char c = text[at + k];
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      if (c != tag[k]) break;
      ++k;
    }
    if (k == tag.size()) {
      *position = at;
      return true;
    }
  }
  return false;
}

void convertAttributeValueCase(std::string& text, bool upperCase, const std::string& tag) {
  std::size_t at = 0;
  while (findTagInText(tag, text, &at)) {
    // The next search starts behind this value. The tag must not be empty, or the position could
    // stand still on a stop character.
    at += tag.size();
    if (at < text.size() && text[at] == '"') ++at;
    for (; at < text.size() && text[at] != ' ' && text[at] != '"' && text[at] != '>'; ++at) {
      char& c = text[at];
      if (upperCase && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      if (!upperCase && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
  }
}

void convertHTMLLinkCase(ODBContextManager* context, const FSRef* file, bool upperCase) {
  if (!hasHTMLExtension(getNameStringOfFSRef(file))) return;
  std::vector<unsigned char> bytes;
  if (!readWholeFile(file, &bytes)) return;
  std::string text(bytes.begin(), bytes.end());
  // The copy decides whether to write: a file whose values already have the wanted case is left
  // untouched. An unreadable file is passed over without a message.
  const std::string before = text;
  for (const char* tag : {"<A HREF=", "<IMG SRC=", "<A NAME="}) convertAttributeValueCase(text, upperCase, tag);
  if (text != before && !replaceFileContents(POSIXPathOfFSRef(file), text.data(), text.size()) && context)
    reportFileError(context, wrPermErr, "", kReportToBatch);
}

bool convertTextFile(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                     bool lineEndingsOnly, const FSRef* destination) {
  FSRef source{};
  if (!context || !destination || makeFSRefOfBatchEntry(entry, &source) != noErr || entry->dataSize == 0) return false;
  std::vector<unsigned char> input;
  if (!readWholeFile(&source, &input)) {
    reportFileError(context, ioErr, "", kReportToBatch);
    return false;
  }
  if (input.empty()) return false;
  std::string name = stringWithPascalString(entry->targetName);
  if (name.empty()) name = stringWithPascalString(entry->sourceName);
  SInt64 uniFlag = 0;
  HFSUniStr255 uniName{};
  UInt8 stop = 0;
  // May change the name, either directly or through uniName, which counts when uniFlag is 1. A
  // refusal skips this file; with stop set it also raises abortValue.
  if (!resolveExistingTargetFile(context, destination, &name, &uniFlag, &uniName, &stop, record)) {
    if (stop) context->abortValue = true;
    return false;
  }
  if (uniFlag == 1) name = createCFStringFromHFSUniStr(&uniName);
  // The name is appended to the destination path, so it must be a single path component; "a/b"
  // would land in another folder. The test has to follow the last change of the name.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  const T_ParameterRec* p = context->paramPtr();
  ODUserDefaultsStore* d = context->stdUserDefaults();
  // Without parameters the breaks become LF (setting 1); without stored defaults both kinds are 0
  // and the bytes come out unchanged.
  const std::vector<unsigned char> output =
      lineEndingsOnly ? convertLineEndingBytes(input, p ? int(getParamConvertAndModifyConvertLineEndings(p)) : 1)
                      : convertTextBytes(input, d ? int(d->integerForKey("ODConvertAndModifySourceTextKind")) : 0,
                                         d ? int(d->integerForKey("ODConvertAndModifyDestTextKind")) : 0);
  const std::string path = POSIXPathOfFSRef(destination) + "/" + name;
  if (!replaceFileContents(path, output.data(), output.size())) {
    reportFileError(context, wrPermErr, "", kReportToBatch);
    return false;
  }
  // The file must exist before a reference to it can be made. Failing here still counts as
  // written.
  FSRef written{};
  if (FSRefFromPOSIXPath(path, &written) == noErr) changeFileTypeAndCreator(&written, entry->creator, entry->fileType);
  return true;
}

bool convertFileNameCase(ODBContextManager* context, const T_BatchFileRecS* entry, bool upperCase) {
  if (!context) return false;
  // Cleared first, so that a value left by an earlier file cannot end the run after a failed
  // rename below.
  context->abortValue = false;
  FSRef file{};
  if (makeFSRefOfBatchEntry(entry, &file) != noErr) return true;
  const std::string current = getNameStringOfFSRef(&file);
  std::string wanted = current;
  for (char& c : wanted) {
    if (upperCase && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (!upperCase && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  if (wanted != current) {
    HFSUniStr255 uni{};
    copyCFStringToHFSUniStr(wanted, &uni);
    if (const OSErr err = renameFSRef(&file, &uni, false); err != noErr) {
      reportFileError(context, err, current, kReportToBatch);
      // Leaves before the HTML step, so a file that could not be renamed keeps its contents too.
      return !context->abortValue;
    }
  }
  convertHTMLLinkCase(context, &file, upperCase);
  return true;
}

}  // namespace od
