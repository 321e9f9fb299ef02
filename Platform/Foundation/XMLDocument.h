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

}  // namespace od
