#include "Shared/PhotoServices/ODServiceAnswerTree.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>

#include "Platform/Foundation/XMLDocument.h"
#include "Shared/PhotoServices/URLQuery.h"

namespace od {

namespace {

// Elements nest at most this deep in an answer we read; the services' are three to five.
constexpr int kMaxAnswerDepth = 32;
constexpr std::string_view kTextKey{kODAnswerTextKey};
// Beyond this many different child names an element finds its groups by a hash.
constexpr std::size_t kLinearGroups = 16;

// The element dictionaries of one answer, each object with its shared count, are cut
// from a few large blocks instead of one allocation each; the blocks go when the last of
// these dictionaries goes (entries may be kept beyond the answer, on any thread).
class DictionaryArena {
 public:
  DictionaryArena(const DictionaryArena&) = delete;
  DictionaryArena& operator=(const DictionaryArena&) = delete;

  // Held by the one who makes it; let go with release().
  static DictionaryArena* make() { return new DictionaryArena; }
  void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  PropertyValue::Dictionary dictionary(std::size_t capacity) {
    return std::allocate_shared<ODOrderedDictionary>(Allocator<ODOrderedDictionary>(this), capacity);
  }

 private:
  static constexpr std::size_t kBlockBytes = 32 * 1024;

  // Each piece cut holds the arena (not each copy of the allocator, which the shared
  // pointer makes several of).
  template <class T>
  struct Allocator {
    using value_type = T;
    DictionaryArena* arena;
    explicit Allocator(DictionaryArena* a) : arena(a) {}
    template <class U>
    Allocator(const Allocator<U>& other) : arena(other.arena) {}
    T* allocate(std::size_t n) {
      T* p = static_cast<T*>(arena->allocate(n * sizeof(T), alignof(T)));
      arena->retain();
      return p;
    }
    void deallocate(T*, std::size_t) { arena->release(); }  // the block goes with the arena
    template <class U>
    bool operator==(const Allocator<U>& other) const {
      return arena == other.arena;
    }
  };

  DictionaryArena() = default;
  ~DictionaryArena() = default;

  void* allocate(std::size_t bytes, std::size_t align) {
    std::size_t skip = (align - reinterpret_cast<std::uintptr_t>(at_) % align) % align;
    if (!at_ || skip + bytes > left_) {
      const std::size_t size = std::max(kBlockBytes, bytes + align);
      blocks_.push_back(std::make_unique<std::byte[]>(size));
      at_ = blocks_.back().get();
      left_ = size;
      skip = (align - reinterpret_cast<std::uintptr_t>(at_) % align) % align;
    }
    std::byte* p = at_ + skip;
    at_ = p + bytes;
    left_ -= skip + bytes;
    return p;
  }

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* at_ = nullptr;
  std::size_t left_ = 0;
  std::atomic<std::size_t> refs_{1};
};

// Builds the tree as the parser reports the document, without libxml2's own tree: each
// open element gathers its attributes, its children grouped by name (in the order the
// names first occur, so a list of thousands of photos is built once, not copied at every
// element) and its text, and becomes a dictionary when it ends. The frames of the open
// elements are kept for reuse, so the buffers of one level serve all its elements.
class AnswerTreeBuilder final : public XMLStreamSink {
 public:
  AnswerTreeBuilder() : arena_(DictionaryArena::make()) {}
  AnswerTreeBuilder(const AnswerTreeBuilder&) = delete;
  AnswerTreeBuilder& operator=(const AnswerTreeBuilder&) = delete;
  ~AnswerTreeBuilder() override { arena_->release(); }

  PropertyValue::Dictionary takeRoot() { return std::move(root_); }
  bool cutOff() const { return cutOff_; }

  void startElement(std::string_view localName, const XMLAttributes& attributes) override {
    if (skipped_ > 0 || open_ > kMaxAnswerDepth) {
      ++skipped_;
      cutOff_ = true;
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
    auto d = arena_->dictionary(f.attributes.size() + f.groups.size() + (hasText ? 1 : 0));
    // The names are told apart here, so that each entry is appended without a search:
    // an attribute named again gives its last value (in the place of the last); a child
    // named like an attribute is left out (the attribute wins); the groups' names differ
    // from each other.
    bool textNamed = false;
    for (std::size_t i = 0; i < f.attributes.size(); ++i) {
      auto& [name, value] = f.attributes[i];
      bool again = false;
      for (std::size_t j = i + 1; j < f.attributes.size() && !again; ++j) again = f.attributes[j].first == name;
      if (again) continue;
      textNamed = textNamed || name == kTextKey;
      d->appendNewObject(PropertyValue(std::move(value)), name);
    }
    for (Group& g : f.groups) {
      bool attribute = false;
      for (std::size_t i = 0; i < f.attributes.size() && !attribute; ++i) attribute = f.attributes[i].first == g.name;
      if (attribute) continue;
      textNamed = textNamed || g.name == kTextKey;
      PropertyValue value = g.more.empty() ? std::move(g.first) : PropertyValue(std::move(g.more));
      d->appendNewObject(std::move(value), std::move(g.name));
    }
    if (hasText) {
      if (textNamed)
        d->setObject(PropertyValue(std::move(f.text)), std::string(kTextKey));
      else
        d->appendNewObject(PropertyValue(std::move(f.text)), std::string(kTextKey));
    }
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

  DictionaryArena* arena_;
  std::vector<Frame> frames_;
  int open_ = 0;     // elements open within the depth kept
  int skipped_ = 0;  // elements open below it
  bool cutOff_ = false;  // an element lay below the depth kept
  PropertyValue::Dictionary root_;
};

}  // namespace

PropertyValue::Dictionary answerTreeFromXML(std::string_view xml, std::uint64_t maxBytes) {
  if (xml.size() > maxBytes) return nullptr;
  AnswerTreeBuilder builder;
  if (!XMLStream::parseDocument(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size(), builder)) return nullptr;
  return builder.takeRoot();
}

PropertyValue::Dictionary answerTreeFromXML(std::string_view xml, std::uint64_t maxBytes, std::string* why) {
  const auto refuse = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return PropertyValue::Dictionary();
  };
  if (xml.size() > maxBytes)
    return refuse(answerTooLargeReason(maxBytes));
  // The services name no outside entities; an answer that does is refused (the parser
  // would not load them either).
  for (std::size_t at = xml.find("<!ENTITY"); at != std::string_view::npos; at = xml.find("<!ENTITY", at + 1)) {
    const std::string_view declaration = xml.substr(at, xml.find('>', at) - at);
    if (declaration.find("SYSTEM") != std::string_view::npos || declaration.find("PUBLIC") != std::string_view::npos)
      return refuse("the answer declares external entities");
  }
  AnswerTreeBuilder builder;
  if (!XMLStream::parseDocument(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size(), builder))
    return refuse("the answer is no well-formed XML");
  if (builder.cutOff()) return refuse("the answer nests deeper than " + std::to_string(kMaxAnswerDepth) + " levels");
  PropertyValue::Dictionary root = builder.takeRoot();
  if (!root) return refuse("the answer has no root element");
  return root;
}

const PropertyValue* answerValueAtPath(const ODOrderedDictionary* tree, std::string_view path) {
  const PropertyValue* value = nullptr;
  const ODOrderedDictionary* at = tree;
  std::size_t start = 0;
  while (at) {
    const std::size_t dot = path.find('.', start);
    const std::string_view key = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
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
