// The depth-and-count check that every XML text and binary property list passes before
// a recursive parser (libplist, the XMP toolkit) sees it: a parser that recurses once a
// level would otherwise run out of stack on a few kilobytes of nested elements.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od {

enum class NestingVerdict {
  fits,      // within both bounds
  tooDeep,   // nests deeper than allowed
  tooMany,   // more elements or objects than allowed
  cycle,     // a binary list's container holds itself (directly or further down)
  repeats,   // a binary list's shared objects, counted at each place, outgrow the list
  damaged,   // cannot be followed: cut inside markup, a reference outside the list
};

struct NestingBounds {
  int depth;            // deepest nesting allowed (the outermost element is level 1)
  std::size_t objects;  // most elements or objects allowed in all
};

/// Bounds of the XMP packets handed to the XMP toolkit.
inline constexpr NestingBounds kXMPNestingBounds{256, std::size_t(1) << 20};
/// Bounds of property lists (XML and binary) handed to libplist.
inline constexpr NestingBounds kPropertyListNestingBounds{512, std::size_t(1) << 20};

/// Scans XML text once, without recursion or allocation: element depth and count.
/// Comments, CDATA sections, processing instructions and quoted attribute values are
/// stepped over; a document type declaration with an internal subset (entity
/// definitions that could expand into more elements) is "damaged", as is markup cut
/// off by the end of the bytes.
NestingVerdict scanXMLNesting(const std::uint8_t* bytes, std::size_t length, NestingBounds bounds);

/// Follows a binary property list ("bplist00") from its top object without recursion:
/// every array, set and dictionary counts one level, every object reached counts one
/// (an object shared by several containers counts at each place, as a parser copies
/// it there), and an object that contains itself is a "cycle". The places reached may
/// number at most kBinaryPropertyListPlacesPerByte for each byte of the list (a list
/// without shared containers has fewer places than bytes): containers that share one
/// another ("a diamond") would otherwise make a few hundred bytes a walk, and a copy,
/// of millions of places, and such a list "repeats" its objects. A list whose trailer
/// or references do not lie inside the bytes is "damaged" too.
inline constexpr std::size_t kBinaryPropertyListPlacesPerByte = 16;
NestingVerdict scanBinaryPropertyListNesting(const std::uint8_t* bytes, std::size_t length, NestingBounds bounds);

/// Words for a verdict other than "fits", for a message ("nests too deeply").
const char* nestingVerdictText(NestingVerdict verdict);

/// The big-endian unsigned number of n (1 to 8) bytes at `at` of a buffer of `length`
/// bytes; false when n is out of range or the number runs past the end.
bool readBigEndianNumber(const std::uint8_t* bytes, std::size_t length, std::uint64_t at, std::size_t n,
                         std::uint64_t* out);

}  // namespace od
