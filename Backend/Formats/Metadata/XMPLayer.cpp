#include "Backend/Formats/Metadata/XMPLayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <exempi/xmp.h>
#include <exempi/xmpconsts.h>
#include <exempi/xmperrors.h>

#include "Backend/Formats/Metadata/ExempiApi.h"

#include "Backend/Formats/Metadata/IPTCFieldStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/Foundation/NestingScan.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

XmpPtr toolkitObject(XMPMetaObject* xmp) { return reinterpret_cast<XmpPtr>(xmp); }
XMPMetaObject* layerObject(XmpPtr xmp) { return reinterpret_cast<XMPMetaObject*>(xmp); }

// ---- Toolkit errors ----------------------------------------------------------------

// A toolkit failure inside the layer. It never leaves the layer: every operation
// catches it at the end of its group and reports it.
struct ToolkitError : std::exception {
  explicit ToolkitError(std::string m) : message(std::move(m)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

// The toolkit hands back an error code only; its text is ours.
std::string toolkitErrorText(int code) {
  switch (code) {
    case XMPErr_Unavailable: return "Unavailable";
    case XMPErr_BadObject: return "Bad object";
    case XMPErr_BadParam: return "Bad parameter";
    case XMPErr_BadValue: return "Bad value";
    case XMPErr_AssertFailure: return "Assertion failure";
    case XMPErr_EnforceFailure: return "Enforcement failure";
    case XMPErr_Unimplemented: return "Unimplemented";
    case XMPErr_InternalFailure: return "Internal failure";
    case XMPErr_Deprecated: return "Deprecated";
    case XMPErr_ExternalFailure: return "External failure";
    case XMPErr_UserAbort: return "User abort";
    case XMPErr_StdException: return "Standard exception";
    case XMPErr_UnknownException: return "Unknown exception";
    case XMPErr_NoMemory: return "Out of memory";
    case XMPErr_BadSchema: return "Unregistered schema namespace URI";
    case XMPErr_BadXPath: return "Bad XMP path";
    case XMPErr_BadOptions: return "Bad options";
    case XMPErr_BadIndex: return "Bad index";
    case XMPErr_BadIterPosition: return "Bad iterator position";
    case XMPErr_BadParse: return "Parse failure";
    case XMPErr_BadSerialize: return "Serialization failure";
    case XMPErr_BadFileFormat: return "Bad file format";
    case XMPErr_NoFileHandler: return "No file handler";
    case XMPErr_TooLargeForJPEG: return "Too large for JPEG";
    case XMPErr_BadXML: return "XML parsing failure";
    case XMPErr_BadRDF: return "Bad RDF";
    case XMPErr_BadXMP: return "Bad XMP";
    case XMPErr_EmptyIterator: return "Empty iterator";
    case XMPErr_BadUnicode: return "Bad Unicode";
    case XMPErr_BadTIFF: return "Bad TIFF";
    case XMPErr_BadJPEG: return "Bad JPEG";
    case XMPErr_BadPSD: return "Bad PSD";
    case XMPErr_BadPSIR: return "Bad PSIR";
    case XMPErr_BadIPTC: return "Bad IPTC";
    case XMPErr_BadMPEG: return "Bad MPEG";
    default: return "Error " + std::to_string(code);
  }
}

// After a toolkit call answered false: a set error code is a failure, none means "not
// there".
void throwIfToolkitFailed() {
  if (const int code = xmp_get_error()) throw ToolkitError{toolkitErrorText(code)};
}

// Checks a call that has no "not there" answer.
void require(bool ok) {
  if (ok) return;
  const int code = xmp_get_error();
  throw ToolkitError{code ? toolkitErrorText(code) : toolkitErrorText(XMPErr_Unknown)};
}

void reportLine(const char* prefix, const std::string& message) {
  std::fprintf(stdout, "%s%s\n", prefix, message.c_str());
  std::fflush(stdout);
}

// The toolkit's parser recurses once an element: a packet that nests deeper than it can
// bear, or holds more elements than a packet's budget, is never handed to it. Its
// metadata is ignored with a line saying so.
// Markup the walk cannot follow (cut off, a close without an open) is left to the
// toolkit, which stops there with its own error; it refuses document types itself.
//
// The toolkit's tree takes some 350 bytes for each node it parses (an element, an
// attribute, a text): a packet of 900,000 flat items in a 40 KB compressed chunk took
// 600 MB. Each '<' and '=' of the packet counts as one node (closing tags and text make
// that an overestimate), and the packet's bytes count twice over (the text is copied
// into the tree): a packet whose tree would outgrow the budget is ignored too.
constexpr std::size_t kXMPTreeBytesPerNode = 384;
constexpr std::size_t kXMPTreeBudget = std::size_t(64) << 20;

std::size_t estimatedTreeBytes(const void* bytes, std::size_t length) {
  const auto* b = static_cast<const std::uint8_t*>(bytes);
  std::size_t nodes = 0;
  for (std::size_t i = 0; i < length; ++i) nodes += b[i] == '<' || b[i] == '=';
  return nodes * kXMPTreeBytesPerNode + 2 * length;
}

const char* packetProblemText(const void* bytes, std::size_t length) {
  const NestingVerdict v = scanXMLNesting(static_cast<const std::uint8_t*>(bytes), length, kXMPNestingBounds);
  if (v == NestingVerdict::tooDeep || v == NestingVerdict::tooMany) return nestingVerdictText(v);
  if (bytes && estimatedTreeBytes(bytes, length) > kXMPTreeBudget)
    return "would take more memory than a packet may (64 MB)";
  return nullptr;
}

bool packetFitsToolkit(const void* bytes, std::size_t length) {
  const char* problem = packetProblemText(bytes, length);
  if (!problem) return true;
  reportReaderNotice(std::string("The XMP packet is ignored: it ") + problem);
  return false;
}

void reportToolkitError(const char* operation, const ToolkitError& e) {
  const std::string prefix = std::string("The XMP toolkit returned an error (") + operation + "): ";
  reportLine(prefix.c_str(), e.message);
}

// Runs one group of toolkit calls; an error ends the group with its line.
template <class Body>
void runGroup(const char* operation, Body body) {
  try {
    body();
  } catch (const ToolkitError& e) {
    reportToolkitError(operation, e);
  } catch (const std::exception& e) {  // our own strings running out of memory
    reportToolkitError(operation, ToolkitError{e.what()});
  }
}

class ToolkitString {
 public:
  ToolkitString() : s_(xmp_string_new()) {}
  ~ToolkitString() { xmp_string_free(s_); }
  ToolkitString(const ToolkitString&) = delete;
  ToolkitString& operator=(const ToolkitString&) = delete;
  XmpStringPtr get() const { return s_; }
  std::string text() const { return std::string(xmp_string_cstr(s_), xmp_string_len(s_)); }

 private:
  XmpStringPtr s_;
};

// ---- Property access (throwing ToolkitError) ----------------------------------------

constexpr const char* kXDefault = "x-default";

std::optional<std::string> getSimple(XmpPtr x, const char* ns, const char* name, uint32_t* bits = nullptr) {
  ToolkitString value;
  uint32_t options = 0;
  if (!xmp_get_property(x, ns, name, value.get(), &options)) {
    throwIfToolkitFailed();
    return std::nullopt;
  }
  if (bits) *bits = options;
  return value.text();
}

std::optional<std::string> getXDefault(XmpPtr x, const char* ns, const char* name) {
  ToolkitString language, value;
  uint32_t options = 0;
  if (!xmp_get_localized_text(x, ns, name, kXDefault, kXDefault, language.get(), value.get(), &options)) {
    throwIfToolkitFailed();
    return std::nullopt;
  }
  return value.text();
}

// An array item as the catenation shows it: quoted in double quotes (inner quotes
// doubled) when it begins with a quote or holds a separator (a semicolon, a comma, a
// control character or two blanks in a row), so that the items can be told apart.
std::string quotedItem(const std::string& item) {
  bool quote = !item.empty() && item.front() == '"';
  for (std::size_t i = 0; i < item.size() && !quote; ++i) {
    const unsigned char c = static_cast<unsigned char>(item[i]);
    quote = c == ';' || c == ',' || c < 0x20 || c == 0x7F || (c == ' ' && i + 1 < item.size() && item[i + 1] == ' ');
  }
  if (!quote) return item;
  std::string out = "\"";
  for (char c : item) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// The items of an unordered or ordered array joined with "; ", each quoted where it
// must be; none for an absent or empty array.
std::optional<std::string> catenateArrayItems(XmpPtr x, const char* ns, const char* name) {
  uint32_t bits = 0;
  if (!getSimple(x, ns, name, &bits)) return std::nullopt;
  if (!XMP_IS_PROP_ARRAY(bits) || XMP_IS_ARRAY_ALT(bits)) throw ToolkitError{"Named property must be non-alternate array"};
  std::string joined;
  ToolkitString item;
  int32_t index = 1;
  for (;; ++index) {
    uint32_t itemBits = 0;
    if (!xmp_get_array_item(x, ns, name, index, item.get(), &itemBits)) {
      throwIfToolkitFailed();
      break;
    }
    if (!XMP_IS_PROP_SIMPLE(itemBits)) throw ToolkitError{"Array items must be simple"};
    if (index > 1) joined += "; ";
    joined += quotedItem(item.text());
  }
  if (index == 1) return std::nullopt;
  return joined;
}

void setSimple(XmpPtr x, const char* ns, const char* name, const char* text) {
  require(xmp_set_property(x, ns, name, text, 0));
}
void deleteProperty(XmpPtr x, const char* ns, const char* name) { require(xmp_delete_property(x, ns, name)); }
void setXDefault(XmpPtr x, const char* ns, const char* name, const char* text) {
  require(xmp_set_localized_text(x, ns, name, kXDefault, kXDefault, text, 0));
}
void appendOrderedItem(XmpPtr x, const char* ns, const char* name, const std::string& text) {
  require(xmp_append_array_item(x, ns, name, XMP_PROP_ARRAY_IS_ORDERED, text.c_str(), 0));
}
void appendUnorderedItem(XmpPtr x, const char* ns, const char* name, const std::string& text) {
  require(xmp_append_array_item(x, ns, name, XMP_PROP_VALUE_IS_ARRAY, text.c_str(), 0));
}

// The object serialised with the toolkit's defaults into a new handle that replaces
// the caller's; the old handle stays when anything fails.
void serializeIntoHandle(XmpPtr x, Handle* packet) {
  ToolkitString serialized;
  require(xmp_serialize_and_format(x, serialized.get(), 0, 0, "", "", 0));
  const std::string bytes = serialized.text();
  Handle h = NewHandle(Size(bytes.size()));
  if (!h) throw ToolkitError{toolkitErrorText(XMPErr_NoMemory)};
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  if (packet) {
    freeHandleAndClearRef(packet);
    *packet = h;
  } else {
    DisposeHandle(h);
  }
}

bool isOneOf(const std::optional<std::string>& v, std::initializer_list<std::string_view> texts) {
  if (!v) return false;
  for (std::string_view t : texts)
    if (*v == t) return true;
  return false;
}

double numberOrZero(const std::optional<std::string>& v) { return v ? std::strtod(v->c_str(), nullptr) : 0.0; }

// ---- Creator contact fields ----------------------------------------------------------

struct ContactField {
  int index;
  const char* path;
};
constexpr ContactField kContactFields[] = {
    {kIPTCContactCity, "CreatorContactInfo/Iptc4xmpCore:CiAdrCity"},
    {kIPTCContactCountry, "CreatorContactInfo/Iptc4xmpCore:CiAdrCtry"},
    {kIPTCContactExtendedAddress, "CreatorContactInfo/Iptc4xmpCore:CiAdrExtadr"},
    {kIPTCContactPostalCode, "CreatorContactInfo/Iptc4xmpCore:CiAdrPcode"},
    {kIPTCContactRegion, "CreatorContactInfo/Iptc4xmpCore:CiAdrRegion"},
    {kIPTCContactEMail, "CreatorContactInfo/Iptc4xmpCore:CiEmailWork"},
    {kIPTCContactPhone, "CreatorContactInfo/Iptc4xmpCore:CiTelWork"},
    {kIPTCContactURL, "CreatorContactInfo/Iptc4xmpCore:CiUrlWork"},
};

// ---- Reading into the IPTC record ----------------------------------------------------

struct IPTCReader {
  ODBContextManager* context;
  XmpPtr x;
  T_IPTCRecS** rec;
  SInt32 overwriteMode;
  SInt32 passThrough;

  void store(int index, const std::string& text) const {
    storeXMPTextInIPTCField(context, rec, index, text.data(), text.size(), overwriteMode, passThrough);
  }
  void simple(const char* ns, const char* name, int index) const {
    if (auto v = getSimple(x, ns, name)) store(index, *v);
  }
  void xDefault(const char* ns, const char* name, int index) const {
    if (auto v = getXDefault(x, ns, name)) store(index, *v);
  }
  void joined(const char* ns, const char* name, int index) const {
    if (auto v = catenateArrayItems(x, ns, name)) store(index, *v);
  }
};

// Face regions of the Microsoft Photo schema, found in the packet's text. A region's
// name is looked for behind its rectangle; when the region item (up to its
// "</rdf:li>") has none there, in front of the rectangle within the same item, since
// common writers put the name first. Looking further on would give the rectangle the
// next region's name. A rectangle whose item has no name ends the scan.
void readFaceRegions(T_IPTCRecS** rec, const char* bytes, std::size_t length) {
  auto textFrom = [&](std::size_t start) {
    std::size_t end = start;
    while (end < length && end - start < 255 && bytes[end] != '<') ++end;
    return std::string(bytes + start, end - start);
  };
  constexpr std::string_view kItemEnd = "</rdf:li>";
  const std::string_view all(bytes, length);
  std::size_t position = 0, itemStart = 0;
  while (findXMPTextAfterTag("MPReg:Rectangle", bytes, length, &position)) {
    const std::size_t rectangleStart = position;
    const std::size_t itemEnd = std::min(all.find(kItemEnd, rectangleStart), length);
    std::size_t nameStart = rectangleStart;
    if (!findXMPTextAfterTag("MPReg:PersonDisplayName", bytes, itemEnd, &nameStart)) {
      nameStart = itemStart;
      if (!findXMPTextAfterTag("MPReg:PersonDisplayName", bytes, rectangleStart, &nameStart)) break;
    }
    // The scan goes on behind the region's item (behind its name where there are no
    // items), never inside the rectangle's closing tag.
    position = itemEnd < length ? itemEnd : std::max(position, nameStart);
    itemStart = itemEnd;
    const std::string rectangle = textFrom(rectangleStart);
    const std::string name = textFrom(nameStart);
    if (rectangle.empty()) continue;
    double n[4];
    parseRegionNumbers(rectangle.c_str(), n);
    addIPTCFaceRegion(rec, name.c_str(), n[0], n[1], n[2], n[3]);
  }
}

// ---- Writing the IPTC record ----------------------------------------------------------

// A time of day as IIM writes it: six digits hhmmss and a zone of a sign and four
// digits (empty when not given).
struct IIMTime {
  bool valid = false;
  std::string clock;
  std::string zone;
};

bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The IIM time created "hhmmss+hhmm" (the zone may be missing).
IIMTime iimTimeOf(const char* value) {
  IIMTime t;
  if (!value) return t;
  const std::string_view v(value, std::size_t(getSizedBlockSize(value)));
  if (v.size() < 6 || !allDigits(v.substr(0, 6))) return t;
  t.clock = std::string(v.substr(0, 6));
  if (v.size() == 11 && (v[6] == '+' || v[6] == '-') && allDigits(v.substr(7))) t.zone = std::string(v.substr(6));
  else if (v.size() != 6) return t;
  t.valid = true;
  return t;
}

// The time of an XMP date "YYYY-MM-DDThh:mm[:ss[.s]][Z|+hh:mm]" in IIM's form.
IIMTime xmpTimeOf(std::string_view v) {
  IIMTime t;
  if (v.size() < 16 || v[10] != 'T') return t;
  std::string_view rest = v.substr(11);
  if (rest.size() < 5 || rest[2] != ':' || !allDigits(rest.substr(0, 2)) || !allDigits(rest.substr(3, 2))) return t;
  t.clock = std::string(rest.substr(0, 2)) + std::string(rest.substr(3, 2));
  rest.remove_prefix(5);
  if (rest.size() >= 3 && rest[0] == ':' && allDigits(rest.substr(1, 2))) {
    t.clock += rest.substr(1, 2);
    rest.remove_prefix(3);
    if (!rest.empty() && rest[0] == '.') {
      rest.remove_prefix(1);
      while (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') rest.remove_prefix(1);
    }
  } else {
    t.clock += "00";
  }
  if (rest == "Z") t.zone = "+0000";
  else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':' && allDigits(rest.substr(1, 2)) &&
           allDigits(rest.substr(4, 2)))
    t.zone = std::string(1, rest[0]) + std::string(rest.substr(1, 2)) + std::string(rest.substr(4, 2));
  else if (!rest.empty()) return t;
  t.valid = true;
  return t;
}

struct IPTCWriter {
  XmpPtr x;
  const T_IPTCRecS* rec;
  char* text;  // kIPTCFieldTextBufferSize bytes
  const std::function<bool(int)>& asked;  // null: every field

  bool wanted(int index) const { return !asked || asked(index); }

  bool present(int index) const { return getIPTCFieldText(rec, index, text, kIPTCFieldTextBufferSize) != 0; }
  // A value longer than a field of the record holds never came from the record (a long
  // description of extended XMP): the record's empty field does not delete it.
  bool beyondRecord(const char* ns, const char* name, bool alternative) const {
    const std::optional<std::string> v = alternative ? getXDefault(x, ns, name) : getSimple(x, ns, name);
    return v && v->size() + 1 >= kIPTCFieldTextBufferSize;
  }
  void simple(int index, const char* ns, const char* name) const {
    if (!wanted(index)) return;
    if (present(index)) setSimple(x, ns, name, text);
    else if (!beyondRecord(ns, name, false)) deleteProperty(x, ns, name);
  }
  void xDefault(int index, const char* ns, const char* name) const {
    if (!wanted(index)) return;
    if (present(index)) {
      deleteProperty(x, ns, name);
      setXDefault(x, ns, name, text);
    } else if (!beyondRecord(ns, name, true)) {
      deleteProperty(x, ns, name);
    }
  }
  // photoshop:DateCreated holds the IIM date created (2:55) and time created (2:60):
  // "YYYY-MM-DD", or with the time "YYYY-MM-DDThh:mm:ss+hh:mm". A value that already
  // says what the record says (the same day, and the same time where the record has
  // one) stays as it is, so that its time, zone and fractions are not lost when only
  // the date is in the record; a new day takes the record's time.
  void dateCreated() const {
    if (!wanted(kIPTCDateCreated)) return;
    if (!present(kIPTCDateCreated)) {
      if (!beyondRecord(NS_PHOTOSHOP, "DateCreated", false)) deleteProperty(x, NS_PHOTOSHOP, "DateCreated");
      return;
    }
    const std::string date(text);
    const IIMTime time = iimTimeOf(rec->otherDatasets[60]);
    // The held value's time as written (fractions and zone), where it says the record's.
    std::string heldClock;
    if (const std::optional<std::string> held = getSimple(x, NS_PHOTOSHOP, "DateCreated")) {
      const bool sameDay = held->size() >= 10 && held->compare(0, 10, date) == 0 && date.size() == 10;
      const IIMTime heldTime = xmpTimeOf(*held);
      // A value of the day alone stays too: the record's time was not asked to change.
      const bool sameTime = !time.valid || held->size() == 10 ||
                            (heldTime.valid && heldTime.clock == time.clock &&
                             (heldTime.zone.empty() || heldTime.zone == time.zone));
      if (sameDay && sameTime) return;
      if (time.valid && heldTime.valid && heldTime.clock == time.clock && heldTime.zone == time.zone)
        heldClock = held->substr(10);
    }
    std::string value = date;
    if (time.valid && date.size() == 10 && !heldClock.empty()) {
      value += heldClock;
    } else if (time.valid && date.size() == 10) {
      value += 'T' + time.clock.substr(0, 2) + ':' + time.clock.substr(2, 2) + ':' + time.clock.substr(4, 2);
      if (!time.zone.empty()) value += time.zone.substr(0, 3) + ':' + time.zone.substr(3, 2);
    }
    setSimple(x, NS_PHOTOSHOP, "DateCreated", value.c_str());
  }
  // The list's entries, each one item of an array (rdf:Seq when ordered, else rdf:Bag),
  // whatever commas or semicolons an entry holds; leading blanks of each item are
  // skipped unless keepBlanks, and blank items are left out.
  void list(int index, const char* ns, const char* name, bool keepBlanks, bool ordered) const {
    if (!wanted(index)) return;
    deleteProperty(x, ns, name);
    IPTCValue** entries = nullptr;
    SInt32* count = nullptr;
    if (!iptcListFieldForIndex(const_cast<T_IPTCRecS*>(rec), index, &entries, &count) || !entries || !*entries ||
        !count)
      return;
    const SInt32 n = std::clamp<SInt32>(*count, 0, kIPTCListCapacity);
    for (SInt32 i = 0; i < n; ++i) {
      const char* value = (*entries)[i];
      if (!value) continue;
      std::string_view item(value, std::size_t(getSizedBlockSize(value)));
      if (!keepBlanks) {
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        if (item.empty()) continue;
      }
      const std::string text(item);
      if (ordered) appendOrderedItem(x, ns, name, text);
      else appendUnorderedItem(x, ns, name, text);
    }
  }
};

}  // namespace

// ---- Start ----------------------------------------------------------------------------

bool xmpInitialize() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    started = xmp_init();
    if (!started) {
      reportLine("The XMP toolkit returned an error (xmpInitialize): ", toolkitErrorText(xmp_get_error()));
      return;
    }
    registerXMPNamespaces();
  });
  return started;
}

void registerXMPNamespaces() {
  const struct {
    const char* uri;
    const char* prefix;
  } namespaces[] = {{kXMPNamespaceMediaPro, "mediapro"},
                    {kXMPNamespaceOrdalith, "od"},
                    {kXMPNamespaceMicrosoftPhoto, "MP"}};
  for (const auto& n : namespaces) {
    ToolkitString registered;
    if (!xmp_register_namespace(n.uri, n.prefix, registered.get()))
      reportLine("The XMP toolkit returned an error (xmpInitialize): ", toolkitErrorText(xmp_get_error()));
  }
}

namespace exempiapi {

const Api& started() {
  xmpInitialize();
  return api();
}

}  // namespace exempiapi

// ---- Objects --------------------------------------------------------------------------

XMPMetaObject* XMPInitEmpty() {
  XmpPtr x = xmp_new_empty();
  if (!x) reportToolkitError("XMPInitEmpty", ToolkitError{toolkitErrorText(xmp_get_error())});
  return layerObject(x);
}

XMPMetaObject* createXMPMetaFromBuffer(const void* bytes, std::size_t length) {
  if (!bytes && length) return nullptr;
  if (!packetFitsToolkit(bytes, length)) return nullptr;
  XmpPtr x = xmp_new(static_cast<const char*>(bytes), length);
  if (!x) reportToolkitError("XMPInit", ToolkitError{toolkitErrorText(xmp_get_error())});
  return layerObject(x);
}

std::string xmpPacketProblem(const void* bytes, std::size_t length) {
  if (!bytes || length == 0) return "is empty";
  if (const char* problem = packetProblemText(bytes, length)) return problem;
  const NestingVerdict v = scanXMLNesting(static_cast<const std::uint8_t*>(bytes), length, kXMPNestingBounds);
  if (v != NestingVerdict::fits) return "is no XMP packet";
  // The toolkit takes any well-formed XML, finding no metadata in it: a packet holds
  // an RDF element (under whatever prefix).
  const std::string_view text(static_cast<const char*>(bytes), length);
  if (text.find(":RDF") == std::string_view::npos && text.find("<RDF") == std::string_view::npos)
    return "is no XMP packet";
  if (!xmpInitialize()) return "cannot be read without the XMP toolkit";
  XmpPtr x = xmp_new(static_cast<const char*>(bytes), length);
  if (!x) return "is no XMP packet";
  xmp_free(x);
  return {};
}

XMPMetaObject* XMPInitAtPath(const char* path) {
  if (!path) return nullptr;
  auto reportIfFailed = [] {
    if (const int code = xmp_get_error()) reportToolkitError("XMPInitAtPath", ToolkitError{toolkitErrorText(code)});
  };
  XmpFilePtr file = xmp_files_new();
  if (!file) {
    reportIfFailed();
    return nullptr;
  }
  // The format's own handler first; packet scanning finds the XMP of any other file.
  bool open = xmp_files_open(file, path, XmpOpenFileOptions(XMP_OPEN_READ | XMP_OPEN_USESMARTHANDLER));
  if (!open) {
    reportIfFailed();
    open = xmp_files_open(file, path, XmpOpenFileOptions(XMP_OPEN_FORUPDATE | XMP_OPEN_USEPACKETSCANNING));
    if (!open) reportIfFailed();
  }
  XmpPtr x = nullptr;
  if (open) {
    // The toolkit parses the file's packet when it is asked for the metadata: the
    // packet's text, which it hands out unparsed, is checked first.
    bool fits = true;
    {
      ToolkitString packet;
      if (xmp_files_get_xmp_xmpstring(file, packet.get(), nullptr))
        fits = packetFitsToolkit(xmp_string_cstr(packet.get()), xmp_string_len(packet.get()));
    }
    if (fits) {
      x = xmp_new_empty();
      if (!x || !xmp_files_get_xmp(file, x)) reportIfFailed();
    }
    // Closing without options writes nothing back.
    xmp_files_close(file, XMP_CLOSE_NOOPTION);
  }
  xmp_files_free(file);
  return layerObject(x);
}

void deleteXMPMeta(XMPMetaObject** ref) {
  if (!ref || !*ref) return;
  xmp_free(toolkitObject(*ref));
  *ref = nullptr;
}

// ---- Single values --------------------------------------------------------------------

int XMPGetValAsCString(XMPMetaObject* xmp, const char* namespaceURI, const char* name, char* buffer,
                       std::size_t bufferSize) {
  if (!buffer || bufferSize == 0) return 0;
  buffer[0] = 0;
  try {
    std::optional<std::string> value = getSimple(toolkitObject(xmp), namespaceURI, name);
    if (!value) return 0;
    // Callers' buffers hold 256 bytes: a longer value is cut there, never written past.
    const std::size_t n = utf8PrefixLength(*value, bufferSize - 1);
    std::memcpy(buffer, value->data(), n);
    buffer[n] = 0;
    return 1;
  } catch (const ToolkitError& e) {
    reportToolkitError("XMPGetValAsCString", e);
    return 0;
  }
}

void XMPSetValAsCString(XMPMetaObject* xmp, const char* namespaceURI, const char* name, const char* text) {
  runGroup("XMPSetValAsCString", [&] { setSimple(toolkitObject(xmp), namespaceURI, name, text ? text : ""); });
}

// ---- IPTC mapping ---------------------------------------------------------------------

void XMPReadIPTC(ODBContextManager* context, XMPMetaObject* xmp, T_IPTCRecS** rec, SInt32 overwriteMode,
                 SInt32 passThrough, const void* packet, std::size_t packetLength) {
  if (!xmp) return;
  const IPTCReader r{context, toolkitObject(xmp), rec, overwriteMode, passThrough};
  const char* op = "XMPReadIPTC";
  runGroup(op, [&] {
    r.xDefault(NS_DC, "description", kIPTCCaption);
    r.simple(NS_PHOTOSHOP, "Caption", kIPTCCaption);
    r.simple(NS_PHOTOSHOP, "CaptionWriter", kIPTCCaptionWriter);
    r.simple(NS_PHOTOSHOP, "Headline", kIPTCHeadline);
    r.simple(NS_PHOTOSHOP, "Instructions", kIPTCSpecialInstructions);
    r.simple(NS_XAP, "Rating", kIPTCRating);
    r.simple(NS_XAP, "Label", kIPTCLabel);
    r.joined(NS_DC, "creator", kIPTCByLine);
  });
  runGroup(op, [&] {
    r.simple(NS_PHOTOSHOP, "AuthorsPosition", kIPTCByLineTitle);
    r.simple(NS_PHOTOSHOP, "Credit", kIPTCCredit);
    r.simple(NS_PHOTOSHOP, "Source", kIPTCSource);
    r.xDefault(NS_DC, "title", kIPTCObjectName);
    r.simple(NS_PHOTOSHOP, "DateCreated", kIPTCDateCreated);
    r.simple(NS_PHOTOSHOP, "City", kIPTCCity);
    r.simple(NS_PHOTOSHOP, "State", kIPTCState);
    r.simple(NS_PHOTOSHOP, "Country", kIPTCCountry);
    r.simple(NS_PHOTOSHOP, "TransmissionReference", kIPTCReference);
    r.simple(NS_PHOTOSHOP, "Category", kIPTCCategory);
    r.joined(NS_PHOTOSHOP, "SupplementalCategories", kIPTCSubCategories);
  });
  runGroup(op, [&] {
    r.simple(NS_PHOTOSHOP, "Urgency", kIPTCUrgency);
    r.joined(NS_DC, "subject", kIPTCKeywords);
    r.xDefault(NS_DC, "rights", kIPTCCopyright);
    r.simple(NS_XAP_RIGHTS, "WebStatement", kIPTCURL);
    // An absent marking resets the status to "not stated".
    r.store(kIPTCCopyrightStatus, getSimple(r.x, NS_XAP_RIGHTS, "Marked").value_or(std::string()));
    r.xDefault(NS_XAP_RIGHTS, "UsageTerms", kIPTCRightsUsageTerms);
  });
  runGroup(op, [&] {
    r.simple(kXMPNamespaceMediaPro, "Event", kIPTCEvent);
    r.joined(kXMPNamespaceMediaPro, "People", kIPTCPeople);
  });
  runGroup(op, [&] {
    r.simple(kXMPNamespaceMediaPro, "Status", kIPTCStatus);
    r.simple(kXMPNamespaceMediaPro, "Location", kIPTCLocation);
  });
  runGroup(op, [&] {
    r.simple(NS_IPTC4XMP, "Location", kIPTCLocation);
    for (const ContactField& f : kContactFields) r.simple(NS_IPTC4XMP, f.path, f.index);
  });
  runGroup(op, [&] {
    const std::optional<std::string> applied = getSimple(r.x, NS_CAMERA_RAW_SETTINGS, "AlreadyApplied");
    if (isOneOf(applied, {"False", "FALSE", "false"})) r.store(kIPTCRawSettingsNotApplied, *applied);
    if (isOneOf(getSimple(r.x, NS_CAMERA_RAW_SETTINGS, "HasCrop"), {"True", "TRUE", "true"})) {
      const double top = numberOrZero(getSimple(r.x, NS_CAMERA_RAW_SETTINGS, "CropTop"));
      const double bottom = numberOrZero(getSimple(r.x, NS_CAMERA_RAW_SETTINGS, "CropBottom"));
      const double left = numberOrZero(getSimple(r.x, NS_CAMERA_RAW_SETTINGS, "CropLeft"));
      const double right = numberOrZero(getSimple(r.x, NS_CAMERA_RAW_SETTINGS, "CropRight"));
      setIPTCCameraRawCrop(rec, left, top, right, bottom);
    }
  });
  try {
    if (packet && packetLength && getSimple(r.x, kXMPNamespaceMicrosoftPhoto, "RegionInfo"))
      readFaceRegions(rec, static_cast<const char*>(packet), packetLength);
  } catch (const std::exception& e) {
    reportLine("The XMP toolkit returned an error during reading Microsoft Photo 1.2 tags (XMPReadIPTC): ",
               e.what());
  }
}

void UpdateXMP(XMPMetaObject** xmp, const T_IPTCRecS* rec, Handle* packet, const std::function<bool(int)>& asked) {
  if (!xmp) return;
  // A packet made here holds the record alone; one given holds a file's XMP, to which
  // the mirror adds no property of the catalogue's own schema.
  const bool madeFromRecord = !*xmp;
  if (!*xmp) *xmp = XMPInitEmpty();
  if (!*xmp) return;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kIPTCFieldTextBufferSize]);
  if (!buffer) return;
  char* text = buffer.get();
  const IPTCWriter w{toolkitObject(*xmp), rec, text, asked};
  const XmpPtr x = w.x;
  const char* op = "UpdateXMP";
  runGroup(op, [&] {
    if (!w.wanted(kIPTCCaption)) {
    } else if (w.present(kIPTCCaption)) {
      setXDefault(x, NS_DC, "description", text);
    } else if (!w.beyondRecord(NS_DC, "description", true)) {
      deleteProperty(x, NS_DC, "description");
    }
    w.simple(kIPTCCaption, NS_PHOTOSHOP, "Caption");
    w.simple(kIPTCCaptionWriter, NS_PHOTOSHOP, "CaptionWriter");
    w.simple(kIPTCHeadline, NS_PHOTOSHOP, "Headline");
    w.simple(kIPTCSpecialInstructions, NS_PHOTOSHOP, "Instructions");
    if (w.wanted(kIPTCByLine)) {
      deleteProperty(x, NS_DC, "creator");
      if (w.present(kIPTCByLine)) appendOrderedItem(x, NS_DC, "creator", text);
    }
    w.simple(kIPTCByLineTitle, NS_PHOTOSHOP, "AuthorsPosition");
    w.simple(kIPTCCredit, NS_PHOTOSHOP, "Credit");
    w.simple(kIPTCSource, NS_PHOTOSHOP, "Source");
    w.xDefault(kIPTCObjectName, NS_DC, "title");
    w.dateCreated();
    w.simple(kIPTCCity, NS_PHOTOSHOP, "City");
    w.simple(kIPTCState, NS_PHOTOSHOP, "State");
    w.simple(kIPTCCountry, NS_PHOTOSHOP, "Country");
    w.simple(kIPTCReference, NS_PHOTOSHOP, "TransmissionReference");
    w.simple(kIPTCCategory, NS_PHOTOSHOP, "Category");
    // Both are unordered bags in their schemas.
    w.list(kIPTCSubCategories, NS_PHOTOSHOP, "SupplementalCategories", false, false);
    w.simple(kIPTCUrgency, NS_PHOTOSHOP, "Urgency");
    w.list(kIPTCKeywords, NS_DC, "subject", false, false);
    w.xDefault(kIPTCCopyright, NS_DC, "rights");
    w.simple(kIPTCURL, NS_XAP_RIGHTS, "WebStatement");
    w.simple(kIPTCCopyrightStatus, NS_XAP_RIGHTS, "Marked");
    w.xDefault(kIPTCRightsUsageTerms, NS_XAP_RIGHTS, "UsageTerms");
    w.simple(kIPTCRating, NS_XAP, "Rating");
    w.simple(kIPTCLabel, NS_XAP, "Label");
  });
  runGroup(op, [&] {
    // The catalogue's own properties are kept in step where the file has them, never
    // added to a file's XMP: the event and the people, and the location (whose mirror is
    // Iptc4xmpCore:Location).
    const auto catalogueOnly = [&](const char* name, bool mayAdd) {
      return mayAdd || xmp_has_property(x, kXMPNamespaceMediaPro, name);
    };
    if (catalogueOnly("Event", madeFromRecord)) w.simple(kIPTCEvent, kXMPNamespaceMediaPro, "Event");
    if (catalogueOnly("People", madeFromRecord)) w.list(kIPTCPeople, kXMPNamespaceMediaPro, "People", true, true);
    w.simple(kIPTCStatus, kXMPNamespaceMediaPro, "Status");
    if (catalogueOnly("Location", false)) w.simple(kIPTCLocation, kXMPNamespaceMediaPro, "Location");
  });
  runGroup(op, [&] {
    w.simple(kIPTCLocation, NS_IPTC4XMP, "Location");
    for (const ContactField& f : kContactFields) w.simple(f.index, NS_IPTC4XMP, f.path);
  });
  runGroup(op, [&] { serializeIntoHandle(x, packet); });
}

void XMPRemoveRAWSettings(XMPMetaObject** xmp) {
  if (!xmp || !*xmp) return;
  runGroup("XMPRemoveRAWSettings", [&] {
    // Each one only when present: the toolkit fails the deletion of an absent property,
    // which must not keep the other one (masks of a paint brush alone) in place.
    const XmpPtr x = toolkitObject(*xmp);
    for (const char* name : {"CorrectionMasks", "PaintBasedCorrections"})
      if (xmp_has_property(x, NS_CAMERA_RAW_SETTINGS, name)) deleteProperty(x, NS_CAMERA_RAW_SETTINGS, name);
  });
}

void ChangeXMPResolution(XMPMetaObject* xmp, Handle* packet, long dotsPerInch) {
  if (!xmp) return;
  runGroup("ChangeXMPResolution", [&] {
    char resolution[32];
    std::snprintf(resolution, sizeof resolution, "%ld/1", dotsPerInch);
    const XmpPtr x = toolkitObject(xmp);
    setSimple(x, NS_TIFF, "XResolution", resolution);
    setSimple(x, NS_TIFF, "YResolution", resolution);
    setSimple(x, NS_TIFF, "ResolutionUnit", "2");
    serializeIntoHandle(x, packet);
  });
}

namespace {

constexpr const char* kNamespaceXMPNote = "http://ns.adobe.com/xmp/note/";

// The object parsed from the bytes (the caller frees it), or null when they do not parse.
struct ParsedPacket {
  XmpPtr x = nullptr;
  ParsedPacket(const void* bytes, std::size_t length) {
    // Readers of files may run before the core started the toolkit.
    if (bytes && length && packetFitsToolkit(bytes, length) && xmpInitialize())
      x = xmp_new(static_cast<const char*>(bytes), length);
  }
  ~ParsedPacket() {
    if (x) xmp_free(x);
  }
  ParsedPacket(const ParsedPacket&) = delete;
  ParsedPacket& operator=(const ParsedPacket&) = delete;
};

std::string serialized(XmpPtr x, uint32_t options) {
  ToolkitString text;
  require(xmp_serialize_and_format(x, text.get(), options, 0, "", "", 0));
  return text.text();
}

}  // namespace

std::string extendedXMPGUIDOfPacket(const void* bytes, std::size_t length) {
  const ParsedPacket packet(bytes, length);
  if (!packet.x) return {};
  try {
    const std::optional<std::string> guid = getSimple(packet.x, kNamespaceXMPNote, "HasExtendedXMP");
    return guid && guid->size() == 32 ? *guid : std::string();
  } catch (const ToolkitError&) {
    return {};
  }
}

namespace {
/// One packet of both objects' descriptions: each serialised by the toolkit declares its
/// namespaces on its own rdf:Description, so the second's can join the first's. Throws
/// the toolkit's errors to the caller.
std::optional<std::string> joinedDescriptions(XmpPtr first, XmpPtr second) {
  std::string text = serialized(first, XMP_SERIAL_OMITPACKETWRAPPER);
  const std::string more = serialized(second, XMP_SERIAL_OMITPACKETWRAPPER);
  const std::size_t rdf = more.find("<rdf:RDF");
  const std::size_t from = rdf == std::string::npos ? rdf : more.find('>', rdf);
  const std::size_t to = more.rfind("</rdf:RDF>");
  const std::size_t into = text.rfind("</rdf:RDF>");
  if (from == std::string::npos || to == std::string::npos || to < from || into == std::string::npos)
    return std::nullopt;
  text.insert(into, more, from + 1, to - from - 1);
  const ParsedPacket merged(text.data(), text.size());
  if (!merged.x) return std::nullopt;
  return serialized(merged.x, 0);
}
}  // namespace

std::optional<std::string> mergeExtendedXMPPacket(const void* standard, std::size_t standardLength,
                                                  const void* extended, std::size_t extendedLength) {
  const ParsedPacket main(standard, standardLength);
  const ParsedPacket rest(extended, extendedLength);
  if (!main.x || !rest.x) return std::nullopt;
  try {
    // The descriptions of the extended packet join those of the standard one.
    for (XmpPtr x : {main.x, rest.x}) deleteProperty(x, kNamespaceXMPNote, "HasExtendedXMP");
    return joinedDescriptions(main.x, rest.x);
  } catch (const ToolkitError& e) {
    reportToolkitError("MergeExtendedXMP", e);
    return std::nullopt;
  }
}

std::optional<std::string> xmpPacketWithPropertiesOver(const void* base, std::size_t baseLength, const void* over,
                                                       std::size_t overLength) {
  const ParsedPacket under(base, baseLength);
  const ParsedPacket top(over, overLength);
  if (!under.x || !top.x) return std::nullopt;
  try {
    // Each top-level property of the packet laid over leaves the base, whose other
    // properties stay; the two packets' descriptions then make one.
    XmpIteratorPtr it = xmp_iterator_new(top.x, nullptr, nullptr, XMP_ITER_PROPERTIES);
    if (!it) return std::nullopt;
    ToolkitString schema, name, value;
    uint32_t options = 0;
    std::vector<std::pair<std::string, std::string>> replaced;
    while (xmp_iterator_next(it, schema.get(), name.get(), value.get(), &options)) {
      const std::string path = name.text();
      if (path.empty() || path.find_first_of("/[") != std::string::npos) continue;
      replaced.emplace_back(schema.text(), path);
      xmp_iterator_skip(it, XMP_ITER_SKIPSUBTREE);
    }
    xmp_iterator_free(it);
    for (const auto& [ns, path] : replaced) deleteProperty(under.x, ns.c_str(), path.c_str());
    return joinedDescriptions(under.x, top.x);
  } catch (const ToolkitError& e) {
    reportToolkitError("MergeXMP", e);
    return std::nullopt;
  }
}

bool findXMPTextAfterTag(const char* marker, const char* bytes, std::size_t length, std::size_t* position) {
  if (!marker || !bytes || !position) return false;
  const std::size_t m = std::strlen(marker);
  for (std::size_t i = *position; i + m < length; ++i) {
    if (std::memcmp(bytes + i, marker, m) != 0) continue;
    const void* close = std::memchr(bytes + i, '>', length - i);
    *position = close ? std::size_t(static_cast<const char*>(close) - bytes) + 1 : length;
    return true;
  }
  return false;
}

void parseRegionNumbers(const char* text, double numbers[4]) {
  auto numeric = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
  const char* p = text ? text : "";
  for (int slot = 0; slot < 4; ++slot) {
    numbers[slot] = 0;
    const char* run = p;
    while (numeric(*p)) ++p;
    if (p > run) numbers[slot] = std::strtod(std::string(run, p).c_str(), nullptr);
    while (*p && !numeric(*p)) ++p;
  }
}

// ---- Core entry points ----------------------------------------------------------------

XMPMetaObject* makeEmptyXMPObject() { return XMPInitEmpty(); }

XMPMetaObject* makeXMPObjectFromPacket(const void* bytes, std::size_t length) {
  return createXMPMetaFromBuffer(bytes, length);
}

XMPMetaObject* makeXMPObjectFromFile(const FSRef* file) {
  char* path = static_cast<char*>(std::calloc(2048, 1));
  if (!path) return nullptr;
  writePOSIXPathOfFSRef(file, path);
  XMPMetaObject* xmp = path[0] ? XMPInitAtPath(path) : nullptr;
  std::free(path);
  return xmp;
}

void fillIPTCRecordFromXMP(ODBContextManager* context, XMPMetaObject* xmp, T_IPTCRecS** rec, SInt32 overwriteMode,
                           SInt32 passThrough, const void* packet, std::size_t packetLength) {
  XMPReadIPTC(context, xmp, rec, overwriteMode, passThrough, packet, packetLength);
}

void storeIPTCRecordInXMP(XMPMetaObject** xmp, const T_IPTCRecS* rec, Handle* packet,
                          const std::function<bool(int)>& asked) {
  UpdateXMP(xmp, rec, packet, asked);
}

std::string xmpPacketWithIPTC(const void* packet, std::size_t length, const T_IPTCRecS* iptc,
                              std::string_view comment, bool* commentPlaced) {
  if (commentPlaced) *commentPlaced = false;
  std::string own = length > 0 ? std::string(static_cast<const char*>(packet), length) : std::string();
  if (!iptc && comment.empty()) return own;
  XMPMetaObject* xmp = own.empty() ? nullptr : makeXMPObjectFromPacket(own.data(), own.size());
  if (!own.empty() && !xmp) return own;
  bool any = false;
  Handle made = nullptr;
  if (iptc) {
    T_IPTCRecS* said = nullptr;
    if (xmp) fillIPTCRecordFromXMP(nullptr, xmp, &said, 0, 0, nullptr, 0);
    std::vector<char> text(kIPTCFieldTextBufferSize);
    const auto missing = [&](int field) {
      const bool held = getIPTCFieldText(iptc, field, text.data(), text.size()) != 0;
      const bool saidAlready = said && getIPTCFieldText(said, field, text.data(), text.size()) != 0;
      any = any || (held && !saidAlready);
      return held && !saidAlready;
    };
    storeIPTCRecordInXMP(&xmp, iptc, &made, missing);
    freeIPTCRecord(&said);
  }
  if (!comment.empty()) {
    if (!xmp) xmp = makeEmptyXMPObject();
    if (xmp) {
      const XmpPtr x = toolkitObject(xmp);
      const std::string text(comment);
      try {
        const std::optional<std::string> description = getXDefault(x, NS_DC, "description");
        if (!description || description->empty()) {
          setXDefault(x, NS_DC, "description", text.c_str());
          serializeIntoHandle(x, &made);
          any = true;
          if (commentPlaced) *commentPlaced = true;
        }
      } catch (const std::exception& e) {
        reportLine("The XMP toolkit returned an error during storing the comment (xmpPacketWithIPTC): ", e.what());
      }
    }
  }
  if (any && made && GetHandleSize(made) > 0) own.assign(*made, std::size_t(GetHandleSize(made)));
  if (made) DisposeHandle(made);
  releaseXMPObject(&xmp);
  return own;
}

ContainerComment placeContainerComment(std::string_view comment, const void* packet, std::size_t length,
                                       const T_IPTCRecS* iptc, bool xmp, const EXIFStructRec* exif, bool exifWritten,
                                       bool userCommentFirst) {
  ContainerComment out;
  const bool userCommentFree =
      exifWritten && !comment.empty() && !(exif && hasEXIFEntry(exif, kEXIFSectionExif, 37510));
  if (userCommentFirst && userCommentFree) {
    out.userComment = comment;
    if (xmp) out.packet = xmpPacketWithIPTC(packet, length, iptc);
    return out;
  }
  if (xmp) out.packet = xmpPacketWithIPTC(packet, length, iptc, comment, &out.inXMP);
  if (comment.empty() || out.inXMP) return out;
  if (userCommentFree) out.userComment = comment;
  // Where the user's settings leave a place out of the file, the comment goes without
  // it by the user's choice; only a file given both places, both taken, has none left.
  else out.noPlace = xmp && exifWritten;
  return out;
}

void removeCameraRawMasksFromXMP(XMPMetaObject** xmp) { XMPRemoveRAWSettings(xmp); }

void setXMPObjectResolution(XMPMetaObject* xmp, Handle* packet, long dotsPerInch) {
  ChangeXMPResolution(xmp, packet, dotsPerInch);
}

void releaseXMPObject(XMPMetaObject** xmp) { deleteXMPMeta(xmp); }

std::string packetKeepingAliasedProperties(std::string_view before, std::string_view after) {
  // The toolkit reads these as other names of a property it keeps (xmp:CreateDate,
  // xmp:ModifyDate, xmp:CreatorTool): a packet that holds both loses them on the way
  // through an object, and a value set under them lands on the other property.
  struct Aliased {
    const char* ns;
    const char* prefix;
    const char* name;
  };
  static constexpr Aliased kAliased[] = {{"http://ns.adobe.com/exif/1.0/", "exif", "DateTimeDigitized"},
                                         {"http://ns.adobe.com/tiff/1.0/", "tiff", "DateTime"},
                                         {"http://ns.adobe.com/tiff/1.0/", "tiff", "Software"}};
  const bool mayHold = std::any_of(std::begin(kAliased), std::end(kAliased),
                                   [&](const Aliased& a) { return before.find(a.name) != std::string_view::npos; });
  if (!mayHold || !packetFitsToolkit(before.data(), before.size()) || !xmpInitialize()) return std::string(after);
  // Read under a namespace of no alias, the packet's own values come out as written.
  const auto keptURI = [](const Aliased& a) { return std::string("urn:ordalith:kept:") + a.prefix + ":"; };
  std::string renamed(before);
  for (const Aliased& a : kAliased)
    for (const char quote : {'"', '\''}) {
      const std::string from = quote + std::string(a.ns) + quote, to = quote + keptURI(a) + quote;
      for (std::size_t at = renamed.find(from); at != std::string::npos; at = renamed.find(from, at + to.size()))
        renamed.replace(at, from.size(), to);
    }
  for (const Aliased& a : kAliased)
    xmp_register_namespace(keptURI(a).c_str(), (std::string("odkept") + a.prefix).c_str(), nullptr);
  std::string elements;
  XmpPtr x = xmp_new(renamed.data(), renamed.size());
  if (!x) return std::string(after);
  try {
    for (const Aliased& a : kAliased) {
      uint32_t bits = 0;
      const std::optional<std::string> value = getSimple(x, keptURI(a).c_str(), a.name, &bits);
      if (!value || (bits & (XMP_PROP_VALUE_IS_STRUCT | XMP_PROP_VALUE_IS_ARRAY))) continue;
      std::string escaped;
      for (const char c : *value) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
      elements += std::string("<") + a.prefix + ":" + a.name + " xmlns:" + a.prefix + "=\"" + a.ns + "\">" + escaped +
                  "</" + a.prefix + ":" + a.name + ">";
    }
  } catch (const ToolkitError&) {
    elements.clear();
  }
  xmp_free(x);
  std::string result(after);
  const std::size_t description = result.find("<rdf:Description");
  const std::size_t end = description == std::string::npos ? description : result.find('>', description);
  if (elements.empty() || end == std::string::npos) return result;
  if (result[end - 1] == '/')
    result.replace(end - 1, 2, ">" + elements + "</rdf:Description>");
  else
    result.insert(end + 1, elements);
  return result;
}

}  // namespace od
