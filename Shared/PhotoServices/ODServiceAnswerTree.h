// The XML answers of the photo services (Flickr, locr) as a dictionary tree, and the
// readers of that tree: a value at a key path, an element's text, the entries of a
// value that may be one element or several.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

/// The key under which an element's text stands in the tree.
inline constexpr const char* kODAnswerTextKey = "_text";

/// The root element as a dictionary: attributes and child elements are keys; a child
/// that occurs several times is an array of dictionaries, one that occurs once a
/// dictionary; the element's text (when it is not only white space) stands under
/// kODAnswerTextKey. Elements below 32 levels are left out. Null for more than
/// maxBytes, a document that is not well-formed or one without a root. No entity is
/// substituted, no DTD or external entity loaded, nothing fetched.
PropertyValue::Dictionary answerTreeFromXML(std::string_view xml, std::uint64_t maxBytes);
/// The same, stricter, with the reason of a refusal in why: an answer nested beyond 32
/// levels or declaring external entities is refused too.
PropertyValue::Dictionary answerTreeFromXML(std::string_view xml, std::uint64_t maxBytes, std::string* why);

/// The value at a key path ("album_list.albums.album"); nullptr when a step is missing
/// or not a dictionary.
const PropertyValue* answerValueAtPath(const ODOrderedDictionary* tree, std::string_view path);
/// The text of a value: a string, or the text of an element dictionary; empty when it
/// has none. Valid while the value lives.
const std::string& answerText(const PropertyValue* value);
/// The entries of a value that may be one dictionary or an array of them.
std::vector<const ODOrderedDictionary*> answerEntries(const PropertyValue* value);
/// The same entries as shared dictionaries (kept beyond the answer).
std::vector<PropertyValue::Dictionary> answerEntryObjects(const PropertyValue* value);

}  // namespace od
