#include "Platform/Foundation/XMLDocument.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include "Platform/CarbonCore/OnDemandLibraries.h"
#include "Platform/CarbonCore/UTF8.h"

namespace od {
namespace {

// libxml2 is mapped when the first document is read: a conversion that reads none never
// pays for loading it. When it is missing every document fails to parse, and standard
// error hears why once.
#define OD_LIBXML2_FUNCTIONS(X) \
  X(xmlInitParser) X(xmlSetExternalEntityLoader) X(xmlNewParserCtxt) X(xmlCtxtReadMemory) \
  X(xmlFreeParserCtxt) X(xmlDocGetRootElement) X(xmlFreeDoc) X(xmlSAXVersion) X(xmlCreatePushParserCtxt) \
  X(xmlParseChunk) X(xmlCtxtUseOptions) X(xmlStopParser) X(xmlCreateMemoryParserCtxt) X(xmlParseDocument)

struct LibXML2 {
  bool loaded = false;
  OD_LIBXML2_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

const LibXML2& xml() {
  static const auto* once = new OnDemandTable<LibXML2>(
      {"libxml2.so.2"}, [](OnDemandLibraries& libraries, LibXML2& table) { OD_LIBXML2_FUNCTIONS(OD_ON_DEMAND_RESOLVE) },
      "XML cannot be read: libxml2 could not be loaded");
  return once->table;
}

xmlNodePtr asNode(void* p) { return static_cast<xmlNodePtr>(p); }

bool nameIs(const xmlChar* name, std::string_view wanted) {
  if (!name) return false;
  const std::string_view n(reinterpret_cast<const char*>(name));
  return n == wanted;
}

// Refuses every external entity and DTD: a data file must never make us read a local
// file or reach a server.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!xml().loaded) return;
    xml().xmlInitParser();
    xml().xmlSetExternalEntityLoader(refuseExternalEntity);
  });
}

void collectPath(xmlNodePtr node, const std::vector<std::string>& path, std::size_t depth, std::size_t maxCount,
                 std::vector<void*>* raw) {
  for (xmlNodePtr c = node->children; c && raw->size() < maxCount; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || !nameIs(c->name, path[depth])) continue;
    if (depth + 1 == path.size()) {
      raw->push_back(c);
    } else {
      collectPath(c, path, depth + 1, maxCount, raw);
    }
  }
}

}  // namespace

std::string XMLElement::localName() const {
  if (!node_ || !asNode(node_)->name) return {};
  return reinterpret_cast<const char*>(asNode(node_)->name);
}

std::string XMLElement::prefix() const {
  if (!node_ || !asNode(node_)->ns || !asNode(node_)->ns->prefix) return {};
  return reinterpret_cast<const char*>(asNode(node_)->ns->prefix);
}

std::vector<XMLElement> XMLElement::childElements() const {
  std::vector<XMLElement> out;
  if (!node_) return out;
  for (xmlNodePtr c = asNode(node_)->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) out.push_back(XMLElement(c));
  return out;
}

bool XMLElement::hasAttribute(std::string_view localName) const {
  if (!node_) return false;
  for (xmlAttrPtr a = asNode(node_)->properties; a; a = a->next)
    if (nameIs(a->name, localName)) return true;
  return false;
}

namespace {
std::string attributeValue(xmlAttrPtr a) {
  std::string value;
  for (xmlNodePtr t = a->children; t; t = t->next)
    if (t->type == XML_TEXT_NODE && t->content) value += reinterpret_cast<const char*>(t->content);
  return value;
}
}  // namespace

std::string XMLElement::attribute(std::string_view localName) const {
  if (!node_) return {};
  for (xmlAttrPtr a = asNode(node_)->properties; a; a = a->next)
    if (nameIs(a->name, localName)) return attributeValue(a);
  return {};
}

std::vector<std::pair<std::string, std::string>> XMLElement::attributes() const {
  std::vector<std::pair<std::string, std::string>> out;
  if (!node_) return out;
  for (xmlAttrPtr a = asNode(node_)->properties; a; a = a->next)
    if (a->name) out.emplace_back(reinterpret_cast<const char*>(a->name), attributeValue(a));
  return out;
}

std::vector<XMLElement> XMLElement::children(std::string_view localName) const {
  std::vector<XMLElement> out;
  if (!node_) return out;
  for (xmlNodePtr c = asNode(node_)->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && nameIs(c->name, localName)) out.push_back(XMLElement(c));
  return out;
}

XMLElement XMLElement::lastChild(std::string_view localName) const {
  if (!node_) return {};
  for (xmlNodePtr c = asNode(node_)->last; c; c = c->prev)
    if (c->type == XML_ELEMENT_NODE && nameIs(c->name, localName)) return XMLElement(c);
  return {};
}

std::string XMLElement::text() const {
  std::string value;
  if (!node_) return value;
  // Only the element's own text: entity references are never followed, so nested
  // entity declarations cannot multiply the text.
  for (xmlNodePtr c = asNode(node_)->children; c; c = c->next)
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
      value += reinterpret_cast<const char*>(c->content);
  return value;
}

XMLDocument::XMLDocument() { initialiseOnce(); }

XMLDocument::~XMLDocument() {
  if (doc_) xml().xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
}

bool XMLDocument::parse(const std::uint8_t* bytes, std::size_t length, bool recover) {
  if (doc_) xml().xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
  doc_ = nullptr;
  if (!bytes || length == 0 || length > kMaxInputBytes || length > std::size_t(INT_MAX) || !xml().loaded) return false;
  xmlParserCtxtPtr ctxt = xml().xmlNewParserCtxt();
  if (!ctxt) return false;
  // No NOENT (entities stay references), no DTDLOAD/DTDATTR/DTDVALID, no network, no
  // XInclude; CDATA and blanks kept.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | (recover ? XML_PARSE_RECOVER : 0);
  xmlDocPtr doc = xml().xmlCtxtReadMemory(ctxt, reinterpret_cast<const char*>(bytes), int(length), nullptr, nullptr,
                                    options);
  const bool wellFormed = ctxt->wellFormed != 0;
  xml().xmlFreeParserCtxt(ctxt);
  if (!doc) return false;
  if ((!wellFormed && !recover) || !xml().xmlDocGetRootElement(doc)) {
    xml().xmlFreeDoc(doc);
    return false;
  }
  doc_ = doc;
  return true;
}

XMLElement XMLDocument::root() const {
  return doc_ ? XMLElement(xml().xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_))) : XMLElement();
}

std::vector<XMLElement> XMLDocument::findAll(const std::vector<std::string>& path, std::size_t maxCount) const {
  std::vector<XMLElement> out;
  if (!doc_ || path.empty()) return out;
  std::vector<void*> raw;
  // Every element named path[0], at any depth (iteratively, so deep nesting cannot
  // exhaust the stack), then the rest of the path below it.
  std::vector<xmlNodePtr> stack{xml().xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_))};
  std::vector<xmlNodePtr> starts;
  while (!stack.empty()) {
    xmlNodePtr n = stack.back();
    stack.pop_back();
    if (nameIs(n->name, path[0])) starts.push_back(n);
    std::vector<xmlNodePtr> kids;
    for (xmlNodePtr c = n->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) kids.push_back(c);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  for (xmlNodePtr s : starts) {
    if (raw.size() >= maxCount) break;
    if (path.size() == 1) {
      raw.push_back(s);
    } else {
      collectPath(s, path, 1, maxCount, &raw);
    }
  }
  for (void* p : raw) out.push_back(XMLElement(p));
  return out;
}

// ---- Streaming ------------------------------------------------------------------------

namespace {

// An attribute's value as a tree holds it. Without entity substitution the parser hands
// a stream the value with each ampersand escaped ("&#38;") and each reference to a
// declared entity as written ("&name;"); a tree turns the first back into the character
// and keeps the second as a reference node, which the value leaves out.
std::string attributeText(const xmlChar* begin, const xmlChar* end) {
  const std::string_view raw(reinterpret_cast<const char*>(begin), std::size_t(end - begin));
  if (raw.find('&') == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t semicolon = raw[i] == '&' ? raw.find(';', i + 1) : std::string_view::npos;
    if (semicolon == std::string_view::npos) {
      out += raw[i++];
      continue;
    }
    const std::string_view ref = raw.substr(i + 1, semicolon - i - 1);
    i = semicolon + 1;
    if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      unsigned long c = 0;
      bool digits = ref.size() > (hex ? 2u : 1u);
      for (std::size_t k = hex ? 2 : 1; k < ref.size() && digits; ++k) {
        const char d = ref[k];
        const int v = d >= '0' && d <= '9' ? d - '0'
                      : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                      : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                    : -1;
        if (v < 0 || c > 0x10FFFF) digits = false;
        c = c * (hex ? 16 : 10) + unsigned(v);
      }
      if (digits && c <= 0x10FFFF) appendUTF8(out, std::uint32_t(c));
    } else if (ref == "amp") {
      out += '&';
    } else if (ref == "lt") {
      out += '<';
    } else if (ref == "gt") {
      out += '>';
    } else if (ref == "quot") {
      out += '"';
    } else if (ref == "apos") {
      out += '\'';
    }
  }
  return out;
}

}  // namespace

std::string XMLAttributes::value(std::string_view localName) const {
  const auto* fields = reinterpret_cast<const xmlChar* const*>(fields_);
  for (int i = 0; i < count(); ++i)
    if (nameIs(fields[5 * i], localName)) return value(i);
  return {};
}

std::string XMLAttributes::localName(int index) const {
  if (index < 0 || index >= count()) return {};
  const xmlChar* const* a = reinterpret_cast<const xmlChar* const*>(fields_) + 5 * index;
  if (!a[0]) return {};
  // A prefix bound to no namespace stays part of the name, as in a tree.
  if (a[1] && !a[2]) return reinterpret_cast<const char*>(a[1]) + std::string(":") + reinterpret_cast<const char*>(a[0]);
  return reinterpret_cast<const char*>(a[0]);
}

std::string XMLAttributes::value(int index) const {
  if (index < 0 || index >= count()) return {};
  const xmlChar* const* a = reinterpret_cast<const xmlChar* const*>(fields_) + 5 * index;
  if (!a[3] || !a[4] || a[4] < a[3]) return {};
  return attributeText(a[3], a[4]);
}

struct XMLStreamCallbacks {
  // The stream whose document reports, or null: the parser reads the text of an internal
  // entity once, at its first reference, in a context of its own that reports to the
  // same callbacks. A tree keeps that text under the entity, not in the element, so the
  // stream leaves it out too (and an entity's elements with it).
  static XMLStream* stream(void* context) {
    auto* self = static_cast<XMLStream*>(static_cast<xmlParserCtxtPtr>(context)->_private);
    return self && self->context_ == context ? self : nullptr;
  }
  static void start(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int,
                    const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
    XMLStream* self = stream(context);
    if (!self) return;
    self->sawRoot_ = true;
    const XMLAttributes list(reinterpret_cast<const void* const*>(attributes), attributeCount);
    const std::string_view name = localName ? reinterpret_cast<const char*>(localName) : "";
    if (prefix && !uri) {
      // A prefix bound to no namespace stays part of the name, as in a tree.
      self->sink_.startElement(reinterpret_cast<const char*>(prefix) + std::string(":") + std::string(name), list);
      return;
    }
    self->sink_.startElement(name, list);
  }
  static void end(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    if (XMLStream* self = stream(context)) self->sink_.endElement();
  }
  static void characters(void* context, const xmlChar* text, int length) {
    XMLStream* self = stream(context);
    if (self && text && length > 0) self->sink_.text({reinterpret_cast<const char*>(text), std::size_t(length)});
  }
  static void reference(void*, const xmlChar*) {}
};

XMLStream::XMLStream(XMLStreamSink& sink) : XMLStream(sink, true) {}

XMLStream::XMLStream(XMLStreamSink& sink, bool push) : sink_(sink) {
  initialiseOnce();
  if (!xml().loaded) {
    failed_ = true;
    return;
  }
  handler_.reset(new unsigned char[sizeof(xmlSAXHandler)]());
  auto* sax = reinterpret_cast<xmlSAXHandler*>(handler_.get());
  // The library's own handlers keep the DTD's entity declarations (so a declared entity
  // is a reference, as in a tree); the elements, texts and references are ours, and no
  // node is ever made (comments and processing instructions would hang off the document).
  xml().xmlSAXVersion(sax, 2);
  sax->startElementNs = XMLStreamCallbacks::start;
  sax->endElementNs = XMLStreamCallbacks::end;
  sax->characters = XMLStreamCallbacks::characters;
  sax->ignorableWhitespace = XMLStreamCallbacks::characters;
  sax->cdataBlock = XMLStreamCallbacks::characters;
  sax->reference = XMLStreamCallbacks::reference;
  sax->comment = nullptr;
  sax->processingInstruction = nullptr;
  sax->startElement = nullptr;
  sax->endElement = nullptr;
  if (!push) return;
  xmlParserCtxtPtr ctxt = xml().xmlCreatePushParserCtxt(sax, nullptr, nullptr, 0, nullptr);
  if (!ctxt) {
    failed_ = true;
    return;
  }
  xml().xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ctxt->_private = this;
  context_ = ctxt;
}

bool XMLStream::parseDocument(const std::uint8_t* bytes, std::size_t length, XMLStreamSink& sink) {
  XMLStream stream(sink, false);
  if (stream.failed_ || !bytes || length == 0 || length > XMLDocument::kMaxInputBytes || length > std::size_t(INT_MAX))
    return false;
  // The parser reads the bytes in place, in one pass (no chunks to look ahead over).
  xmlParserCtxtPtr ctxt = xml().xmlCreateMemoryParserCtxt(reinterpret_cast<const char*>(bytes), int(length));
  if (!ctxt) return false;
  if (ctxt->sax) *ctxt->sax = *reinterpret_cast<const xmlSAXHandler*>(stream.handler_.get());
  ctxt->userData = ctxt;
  xml().xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ctxt->_private = &stream;
  stream.context_ = ctxt;  // freed with the stream
  xml().xmlParseDocument(ctxt);
  return ctxt->wellFormed && stream.sawRoot_;
}

XMLStream::~XMLStream() {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context_);
  if (!ctxt) return;
  if (ctxt->myDoc) xml().xmlFreeDoc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  xml().xmlFreeParserCtxt(ctxt);
}

bool XMLStream::feed(const std::uint8_t* bytes, std::size_t length) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context_);
  if (failed_ || !ctxt) return false;
  constexpr std::size_t kPiece = std::size_t(1) << 20;
  for (std::size_t at = 0; at < length && !failed_; at += kPiece) {
    const std::size_t n = std::min(kPiece, length - at);
    xml().xmlParseChunk(ctxt, reinterpret_cast<const char*>(bytes + at), int(n), 0);
    if (!ctxt->wellFormed) failed_ = true;
  }
  if (failed_) xml().xmlStopParser(ctxt);
  return !failed_;
}

bool XMLStream::finish() {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(context_);
  if (failed_ || !ctxt) return false;
  xml().xmlParseChunk(ctxt, nullptr, 0, 1);
  if (!ctxt->wellFormed) failed_ = true;
  return !failed_ && sawRoot_;
}

}  // namespace od
