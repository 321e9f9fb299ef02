// The free comment text of an image: a sized block of bytes (UTF-8 as a rule) with
// CR line ends and no terminator; a null block is an empty text. Some readers keep
// named values in it as "KEY: value" lines; DESCRIPTION is special: it stands last
// and its value runs to the end of the text, over line ends.
//
// The functions take the address of the block holder (the image record's comment
// field) because they replace the block when it grows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The comment's text (its sized block's bytes up to a NUL, if one was kept); empty for
/// no comment.
std::string_view commentTextOf(const void* comment);

/// Adds text to the comment, normalising line ends (LF CR, CR LF, LF and CR each
/// become one CR) and dropping NUL bytes. With the separator flag a CR separates it
/// from existing text (before it when appending, after it when prepending).
void appendBytesToComment(const void* bytes, std::int64_t count, bool separator, void** holder, bool prepend);
void appendStringToComment(std::string_view text, bool separator, void** holder, bool prepend);
/// The same normalisation appended to a text being gathered (a reader with many pieces
/// joins them once instead of copying the comment at each): hasText says whether the
/// comment it will be appended to already holds text.
void appendBytesToCommentText(const void* bytes, std::int64_t count, bool separator, bool hasText, std::string* text);
/// Appends text as a new line.
void appendCommentLine(std::string_view text, void** holder);

/// Byte offset of "KEY:" at the start of an entry of the comment text, or -1: at the
/// start of a line, and for any key but DESCRIPTION in front of the DESCRIPTION entry.
std::int64_t findCommentKey(const void* comment, std::string_view key);
/// The value of a key (blanks after the colon skipped; up to the line's CR, or for
/// DESCRIPTION to the end of the text), at most 255 bytes; empty when absent.
void getCommentKeyValue(const void* comment, std::string_view key, unsigned char* value255);
/// Sets a key's line ("KEY: value"); other keys stay in front of DESCRIPTION, which
/// stays last. Nothing for an empty value.
void setCommentKeyValue(void** holder, std::string_view key, std::string_view value);
void setCommentKeyInteger(void** holder, std::string_view key, int value);

/// Removes every LF byte; the holder gets a new, shorter block when any was removed.
void removeLineFeedsFromBlock(void** holder);
/// Appends the whole data fork of the file to the block (creating it when there is
/// none), then removes the LF bytes; nothing when the fork cannot be opened or read.
void appendFileToBlock(void** holder, const FSRef* file);

}  // namespace od
