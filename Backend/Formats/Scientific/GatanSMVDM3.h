// Three single-image scientific formats behind one entry: SMV images of X-ray area
// detectors (a KEY=value text header, then raw samples), DM3 images of electron
// microscopes (a tree of named, typed tags) and RSB raw sample files.
#pragma once

#include <string>
#include <string_view>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The value of key within the first count bytes of the header (also where the key ends
/// a longer word): blanks, equals signs and blanks after it skipped, up to CR, LF, ";",
/// the end or 255 characters. Empty when the key does not occur.
std::string findSMVHeaderValue(const UInt8* header, SInt64 count, std::string_view key);

/// Whether the pattern occurs in the bytes ending before the last byte; *position is the
/// offset behind its last occurrence (0 when none).
bool findDM3Tag(const UInt8* bytes, SInt64 length, SInt64* position, std::string_view pattern);

/// The sub-readers: true when the file was theirs and the picture is the current
/// layer's image.
bool readSMVImage(ODDocumentData* document, const std::string& extension, const UInt8* bytes, SInt64 length,
                  SInt64* width, SInt64* height, SInt64* bitsPerPixel);
bool readDM3Image(ODDocumentData* document, const std::string& extension, const UInt8* bytes, SInt64 length,
                  SInt64* width, SInt64* height, SInt64* bitsPerPixel);

/// SMV (auto-levelled), then DM3, then RSB; the first that reads the file names it.
bool readSMVDM3Image(const CodecReadArgs& args);

}  // namespace od
