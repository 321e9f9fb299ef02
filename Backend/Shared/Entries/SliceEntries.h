// The slice table of the image record: the slots in use, their QuickDraw rectangles
// (top-down, 16-bit) and their texts, kept as Pascal strings of at most 255 bytes (no
// handle for an empty text). Index-taking entries do nothing (or answer nothing) for an
// index outside the slots in use, so a stray index never writes past the table.
#pragma once

#include <cstdint>
#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

/// The most slices an image holds (the record keeps one spare slot).
inline constexpr int kODMaxSliceCount = 400;
/// The longest name or URL a slot keeps, in bytes: a whole Pascal string, so a slices
/// file's 255-byte links come back from the table as they were read.
inline constexpr std::size_t kODSliceTextLimit = 255;

/// The slots in use, 0 to 400 whatever a damaged count says.
std::int64_t getDocSliceCount(const ODDocumentData* document);
/// Sets the count, clamped to 0…400; slots that leave use lose their texts and frames,
/// slots that come into use start empty.
void setDocSliceCount(ODDocumentData* document, std::int64_t count);
/// The slot's frame; an empty one for an index outside the table.
Rect getDocSliceRect(const ODDocumentData* document, std::int64_t index);
/// Stores the frame.
void setDocSliceRect(ODDocumentData* document, std::int64_t index, const Rect& frame);
/// The slot's texts, empty when it has none.
std::string getDocSliceName(const ODDocumentData* document, std::int64_t index);
std::string getDocSliceURL(const ODDocumentData* document, std::int64_t index);
/// Replaces the slot's text; an empty text leaves no handle, a longer one is cut at a
/// character boundary within 255 bytes.
void setDocSliceName(ODDocumentData* document, std::int64_t index, const std::string& name);
void setDocSliceURL(ODDocumentData* document, std::int64_t index, const std::string& url);
/// Disposes of the slot's texts, moves the later slots down and lowers the count.
void removeDocSliceAt(ODDocumentData* document, std::int64_t index);

/// Puts the slices as an HTML image map on the general pasteboard as plain text.
void copySlicesAsImageMap(const ODDocumentData* document);

}  // namespace od
