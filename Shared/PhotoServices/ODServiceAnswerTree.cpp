#include "Shared/PhotoServices/ODServiceAnswerTree.h"

#include <unordered_map>
#include <utility>

#include "Platform/Foundation/XMLDocument.h"

namespace od {

namespace {

// Elements nest at most this deep in an answer we read; the services' are three to five.
constexpr int kMaxAnswerDepth = 32;
// Beyond this many different child names an element finds its groups by a hash.
constexpr std::size_t kLinearGroups = 16;

// Builds the tree as the parser reports the document, without libxml2's own tree: each
// open element gathers its attributes, its children grouped by name (in the order the
// names first occur, so a list of thousands of photos is built once, not copied at every
// element) and its text, and becomes a dictionary when it ends. The frames of the open
// elements are kept for reuse, so the buffers of one level serve all its elements.
class AnswerTreeBuilder final : public XMLStreamSink {
 public:
  PropertyValue::Dictionary takeRoot() { return std::move(root_); }

  void startElement(std::string_view localName, const XMLAttributes& attributes) override {
    if (skipped_ > 0 || open_ > kMaxAnswerDepth) {
      ++skipped_;
      return;
    }
    if (std::size_t(open_) == frames_.size()) frames_.emplace_back();
    Frame& f = frames_[std::size_t(open_++)];
    f.name.assign(localName);
    f.attributes.clear();
    for (int i = 0; i < attributes.count(); ++i)
      f.attributes.emplace_back(attributes.localName(i), attributes.value(i));
    f.groups.clear();
    f.index.clear();
    f.text.clear();
  }

  void endElement() override {
    if (skipped_ > 0) {
      --skipped_;
      return;
    }
    if (open_ == 0) return;
    Frame& f = frames_[std::size_t(--open_)];
    const bool hasText = f.text.find_first_not_of(" \t\r\n") != std::string::npos;
    auto d = ODOrderedDictionary::dictionaryWithCapacity(f.attributes.size() + f.groups.size() + (hasText ? 1 : 0));
    for (auto& [name, value] : f.attributes) d->setObject(PropertyValue(std::move(value)), name);
    for (Group& g : f.groups) {
      // An attribute of the same name keeps its place (the first one read wins); the
      // groups' names differ from each other.
      if (!f.attributes.empty() && d->objectForKey(g.name)) continue;
      if (g.more.empty())
        d->setObject(std::move(g.first), g.name);
      else
        d->setObject(PropertyValue(std::move(g.more)), g.name);
    }
    if (hasText) d->setObject(PropertyValue(f.text), kODAnswerTextKey);
    if (open_ == 0) {
      if (!root_) root_ = std::move(d);
      return;
    }
    frames_[std::size_t(open_ - 1)].add(f.name, std::move(d));
  }

  void text(std::string_view piece) override {
    if (skipped_ == 0 && open_ > 0) frames_[std::size_t(open_ - 1)].text.append(piece);
  }

 private:
  // The children of one name: the first alone (most names occur once, and one child is
  // kept as itself), all of them once a second one comes.
  struct Group {
    std::string name;
    PropertyValue first;
    PropertyValue::Array more;
  };

  struct Frame {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> index;  // used beyond kLinearGroups names
    std::string text;

    void add(const std::string& childName, PropertyValue::Dictionary child) {
      std::size_t at = groups.size();
      if (!groups.empty() && groups.back().name == childName) {
        at = groups.size() - 1;
      } else if (groups.size() <= kLinearGroups) {
        for (std::size_t i = 0; i < groups.size(); ++i)
          if (groups[i].name == childName) {
            at = i;
            break;
          }
      } else {
        if (index.empty())
          for (std::size_t i = 0; i < groups.size(); ++i) index.emplace(groups[i].name, i);
        at = index.try_emplace(childName, groups.size()).first->second;
      }
      if (at == groups.size()) {
        groups.push_back(Group{childName, PropertyValue(std::move(child)), {}});
        if (!index.empty()) index.emplace(childName, at);
        return;
      }
      Group& g = groups[at];
      if (g.more.empty()) g.more.push_back(std::move(g.first));
      g.more.emplace_back(std::move(child));
    }
  };

  std::vector<Frame> frames_;
  int open_ = 0;     // elements open within the depth kept
  int skipped_ = 0;  // elements open below it
  PropertyValue::Dictionary root_;
};

}  // namespace

PropertyValue::Dictionary answerTreeFromXML(std::string_view xml, std::uint64_t maxBytes) {
  if (xml.size() > maxBytes) return nullptr;
  AnswerTreeBuilder builder;
  if (!XMLStream::parseDocument(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size(), builder)) return nullptr;
  return builder.takeRoot();
}

const PropertyValue* answerValueAtPath(const ODOrderedDictionary* tree, std::string_view path) {
  const PropertyValue* value = nullptr;
  const ODOrderedDictionary* at = tree;
  std::size_t start = 0;
  while (at) {
    const std::size_t dot = path.find('.', start);
    const std::string key(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    value = at->objectForKey(key);
    if (!value || dot == std::string_view::npos) return value;
    at = value->asDictionary();
    start = dot + 1;
  }
  return nullptr;
}

const std::string& answerText(const PropertyValue* value) {
  static const std::string none;
  if (!value) return none;
  if (const std::string* s = value->asString()) return *s;
  if (const ODOrderedDictionary* d = value->asDictionary())
    if (const PropertyValue* t = d->objectForKey(kODAnswerTextKey))
      if (const std::string* s = t->asString()) return *s;
  return none;
}

std::vector<const ODOrderedDictionary*> answerEntries(const PropertyValue* value) {
  std::vector<const ODOrderedDictionary*> out;
  if (!value) return out;
  if (const ODOrderedDictionary* d = value->asDictionary()) {
    out.push_back(d);
  } else if (const PropertyValue::Array* list = value->asArray()) {
    for (const PropertyValue& v : *list)
      if (const ODOrderedDictionary* e = v.asDictionary()) out.push_back(e);
  }
  return out;
}

std::vector<PropertyValue::Dictionary> answerEntryObjects(const PropertyValue* value) {
  std::vector<PropertyValue::Dictionary> out;
  if (!value) return out;
  if (value->asDictionary()) {
    out.push_back(value->dictionaryObject());
  } else if (const PropertyValue::Array* list = value->asArray()) {
    for (const PropertyValue& v : *list)
      if (v.asDictionary()) out.push_back(v.dictionaryObject());
  }
  return out;
}

}  // namespace od
