// An XML document read from untrusted bytes, over libxml2, for the readers of data files
// (track logs and the like). Reading is safe by construction: no entity is substituted,
// no DTD is loaded or validated, nothing is fetched from the network or the disk
// (every external entity load is refused), and the input size is budgeted. Elements are
// found by local name, so a document reads the same with or without a namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace od {

class XMLDocument;

/// One element of a document; valid while its document lives.
class XMLElement {
 public:
  XMLElement() = default;
  bool isNull() const { return node_ == nullptr; }
  /// The element's name without its prefix.
  std::string localName() const;
  /// The prefix of its namespace as written ("IFD0" of "IFD0:Orientation"); empty when none.
  std::string prefix() const;
  /// The value of the attribute with this local name (in no namespace or any); empty
  /// when missing. Entity references inside it are not expanded.
  std::string attribute(std::string_view localName) const;
  bool hasAttribute(std::string_view localName) const;
  /// Every attribute as (local name, value), in document order.
  std::vector<std::pair<std::string, std::string>> attributes() const;
  /// The child elements with this local name, in document order.
  std::vector<XMLElement> children(std::string_view localName) const;
  /// Every child element, in document order.
  std::vector<XMLElement> childElements() const;
  /// The last child element with this local name (null when none).
  XMLElement lastChild(std::string_view localName) const;
  /// The element's own text and CDATA children joined (entity references left out).
  std::string text() const;

 private:
  friend class XMLDocument;
  explicit XMLElement(void* node) : node_(node) {}
  void* node_ = nullptr;
};

class XMLDocument {
 public:
  /// Inputs above this many bytes are refused.
  static constexpr std::size_t kMaxInputBytes = std::size_t(512) << 20;

  XMLDocument();
  ~XMLDocument();
  XMLDocument(const XMLDocument&) = delete;
  XMLDocument& operator=(const XMLDocument&) = delete;

  /// Parses the bytes (white space and CDATA kept); false for a document that is not
  /// well-formed, or too large.
  bool parse(const std::uint8_t* bytes, std::size_t length) { return parse(bytes, length, false); }
  /// With recover, a document that is not well-formed is repaired where the parser can
  /// (the same safety: still no entity substituted, nothing loaded).
  bool parse(const std::uint8_t* bytes, std::size_t length, bool recover);
  XMLElement root() const;
  /// The elements reached by the path of local names below any element named path[0]
  /// (as the XPath "//a/b/c" over local names), in document order; at most maxCount.
  std::vector<XMLElement> findAll(const std::vector<std::string>& path, std::size_t maxCount) const;

 private:
  void* doc_ = nullptr;
};

/// The attributes of an element as a stream reports its start; valid during that call.
class XMLAttributes {
 public:
  XMLAttributes(const void* const* fields, int count) : fields_(fields), count_(count) {}
  /// The value of the attribute with this local name (in no namespace or any); empty
  /// when missing. Entity references inside it are not expanded.
  std::string value(std::string_view localName) const;
  /// The attributes in document order: how many, and the local name and value of each
  /// as a tree reads them (a prefix bound to no namespace kept in the name; character and
  /// predefined references turned into their characters, other entity references left
  /// out); empty outside the range.
  int count() const { return fields_ ? count_ : 0; }
  std::string localName(int index) const;
  std::string value(int index) const;

 private:
  const void* const* fields_;  // libxml2's five pointers an attribute
  int count_;
};

/// What a streamed document reports, in document order.
class XMLStreamSink {
 public:
  virtual ~XMLStreamSink() = default;
  /// An element starts (its name without its prefix).
  virtual void startElement(std::string_view localName, const XMLAttributes& attributes) = 0;
  virtual void endElement() = 0;
  /// Text or CDATA directly inside the innermost open element, in pieces (entity
  /// references left out, as XMLElement::text leaves them out).
  virtual void text(std::string_view piece) = 0;
};

/// A document read as its bytes arrive (libxml2's push parser with its own callbacks):
/// no tree is built, so a document of any length takes the memory of its deepest
/// element. The same safety as XMLDocument: no entity substituted, no DTD or external
/// entity loaded, no network.
class XMLStream {
 public:
  explicit XMLStream(XMLStreamSink& sink);
  ~XMLStream();
  XMLStream(const XMLStream&) = delete;
  XMLStream& operator=(const XMLStream&) = delete;

  /// The next bytes of the document; false once it is not well-formed (the sink hears
  /// nothing more).
  bool feed(const std::uint8_t* bytes, std::size_t length);
  /// The end of the document: whether it was well-formed and had a root element.
  bool finish();

  /// A whole document held in memory, read in one pass with the same reports and the
  /// same safety: whether it was well-formed and had a root element.
  static bool parseDocument(const std::uint8_t* bytes, std::size_t length, XMLStreamSink& sink);

 private:
  friend struct XMLStreamCallbacks;
  XMLStream(XMLStreamSink& sink, bool push);
  void* context_ = nullptr;
  std::unique_ptr<unsigned char[]> handler_;  // the callbacks' table, libxml2's SAX handler
  XMLStreamSink& sink_;
  bool failed_ = false;
  bool sawRoot_ = false;
};

}  // namespace od
