#include "Shared/PhotoServices/ODServiceAnswerTree.h"

#include <unordered_map>
#include <utility>

#include "Platform/Foundation/XMLDocument.h"

namespace od {

namespace {

// Elements nest at most this deep in an answer we read; the services' are three to five.
constexpr int kMaxAnswerDepth = 32;

PropertyValue::Dictionary treeOf(const XMLElement& element, int depth) {
  auto d = ODOrderedDictionary::dictionary();
  for (auto& [name, value] : element.attributes()) d->setObject(value, name);
  if (depth < kMaxAnswerDepth) {
    // The children grouped by name first (in the order names first occur), so that a
    // list of thousands of photos is built once instead of copied at every element.
    std::vector<std::pair<std::string, PropertyValue::Array>> groups;
    std::unordered_map<std::string, std::size_t> index;
    for (const XMLElement& child : element.childElements()) {
      std::string name = child.localName();
      auto [at, added] = index.try_emplace(name, groups.size());
      if (added) groups.emplace_back(std::move(name), PropertyValue::Array{});
      groups[at->second].second.emplace_back(treeOf(child, depth + 1));
    }
    for (auto& [name, values] : groups) {
      // An attribute of the same name keeps its place (the first one read wins).
      if (d->objectForKey(name)) continue;
      if (values.size() == 1)
        d->setObject(std::move(values.front()), name);
      else
        d->setObject(PropertyValue(std::move(values)), name);
    }
  }
  const std::string text = element.text();
  if (text.find_first_not_of(" \t\r\n") != std::string::npos) d->setObject(text, kODAnswerTextKey);
  return d;
}

}  // namespace

PropertyValue::Dictionary answerTreeFromXML(std::string_view xml, std::uint64_t maxBytes) {
  if (xml.size() > maxBytes) return nullptr;
  XMLDocument document;
  if (!document.parse(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size())) return nullptr;
  const XMLElement root = document.root();
  if (root.isNull()) return nullptr;
  return treeOf(root, 0);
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

std::string answerText(const PropertyValue* value) {
  if (!value) return {};
  if (const std::string* s = value->asString()) return *s;
  if (const ODOrderedDictionary* d = value->asDictionary())
    if (const PropertyValue* t = d->objectForKey(kODAnswerTextKey))
      if (const std::string* s = t->asString()) return *s;
  return {};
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
