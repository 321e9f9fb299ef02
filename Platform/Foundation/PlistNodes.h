// Conversions between libplist's nodes and PropertyValues, shared by the property-list
// and keyed-archive codecs of this folder. Nothing outside Platform/Foundation
// includes this header.
#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/Foundation/NestingScan.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od::plistnodes {

struct NodeDeleter {
  void operator()(plist_t node) const {
    if (node) plist_free(node);
  }
};
/// An owned libplist node tree.
using Node = std::unique_ptr<void, NodeDeleter>;

inline constexpr int kMaximumDepth = 512;

/// A new node tree for the value; empty when the value holds a null or a date the
/// format cannot hold.
Node nodeFromValue(const PropertyValue& value);
/// The value of a node tree; nothing for UIDs, unknown node kinds or too deep nesting.
std::optional<PropertyValue> valueFromNode(plist_t node, int depth = 0);

/// Whether a binary list's structure can be followed safely: the trailer and offset
/// table lie inside the bytes, every string is free of NULs and every dictionary key
/// refers to a string.
bool binaryListIsSafe(const std::uint8_t* bytes, std::size_t length);
/// Whether the bytes (XML or binary, told by the first bytes) stay within the nesting
/// and count bounds of property lists.
NestingVerdict nestingOf(const std::uint8_t* bytes, std::size_t length);
/// Parses XML or binary property-list bytes; empty on failure, beyond the size limit or
/// beyond the nesting bounds.
Node parse(const std::uint8_t* bytes, std::size_t length);
/// Serialises a node tree; empty on failure.
std::vector<std::uint8_t> serialise(plist_t node, bool binary);

}  // namespace od::plistnodes
