// The numbered string lists of the core: messages, labels, names of tags and values,
// file-name extensions, character-set names, HTML entities and fax code words.
//
// The texts themselves are data (StringListData.def). Each list is reached by its
// getters below, and all lists with a list id also through getStringListEntry.
// A localised list answers the translation of its English text (Localization.h),
// a fixed list its text unchanged. An optional without a value is the "no string"
// answer of a missing entry.
//
// Pascal forms fill a Str255 with the entry in the system encoding (Mac OS Roman);
// an entry that is missing, longer than 254 bytes or holds a character the system
// encoding lacks leaves the empty Pascal string. A null buffer is ignored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

// Numbered messages (list 400) and notes (list 401); nullopt for unlisted numbers.
std::optional<std::string> getNumberedMessage(SInt32 number);
void getNumberedMessagePascal(StringPtr buffer, SInt32 number);
std::optional<std::string> getNumberedNote(SInt32 number);
void getNumberedNotePascal(StringPtr buffer, SInt32 number);

// General labels (sparse ids, no list id); the empty string for unknown ids.
std::string lookUpGeneralLabel(SInt32 labelId);
std::string getGeneralLabel(SInt32 labelId);
void getGeneralLabelPascal(StringPtr buffer, SInt32 labelId);

// Interface names.
std::optional<std::string> getUndoActionName(SInt32 action);  // list 170, 1-143
void getUndoActionNamePascal(StringPtr buffer, SInt32 action);
std::optional<std::string> getMeasurementUnitName(SInt32 unit);  // list 30000, 1-6
void getMeasurementUnitNamePascal(StringPtr buffer, SInt32 unit);
void getColorDepthNamePascal(StringPtr buffer, SInt32 number);  // list 3001, 1-11
/// Tool tip of a toolbox tool, counted from 0; nullopt for tool 7, negative numbers
/// and numbers above 34. Two-line tips hold a line break.
std::optional<std::string> getToolTip(SInt64 tool);
std::optional<std::string> getChannelName(SInt32 channel);  // list 161, 1-8
void getChannelNamePascal(StringPtr buffer, SInt32 channel);
std::optional<std::string> getKeywordTemplate(SInt32 number);  // list 11000, 1-12
void getKeywordTemplatePascal(StringPtr buffer, SInt32 number);
void getDateComponentLabelPascal(StringPtr buffer, SInt32 number);  // list 139, 1-6
std::optional<std::string> getProtocolFileName(SInt32 number);    // list 181, 1-6
void getProtocolFileNamePascal(StringPtr buffer, SInt32 number);

// Metadata names.
/// EXIF LightSource value + 1; every index without an entry stores "reserved".
void getLightSourceNamePascal(StringPtr buffer, SInt32 index);
std::optional<std::string> getEXIFTagName(SInt32 index);  // list 183, 1-94
void getEXIFTagNamePascal(StringPtr buffer, SInt32 index);
void getEXIFValueTextPascal(StringPtr buffer, SInt32 index);  // list 184, 1-80
void getFlashModeTextPascal(StringPtr buffer, SInt32 index);  // list 186, 1-22
void getCanonTagNamePascal(StringPtr buffer, SInt32 index);   // list 187, 1-5
/// GPS tag + 1, taken as a signed 16-bit value (tags D000 and D001 land at -12287
/// and -12286).
void getGPSTagNamePascal(StringPtr buffer, SInt16 index);
/// Writes ExifTool's language option for the first preferred localisation
/// ("-lang de " and so on, ending with a blank), or the empty text, zero-terminated.
/// Needs a buffer of at least 13 bytes; a smaller one gets the empty text (when it
/// has room for the terminator).
void makeExifToolLanguageOption(char* buffer, std::size_t capacity = 13);

// Format and text tables (never translated).
/// Save-format index 1-92; the empty string for every other index and the formats
/// without an extension.
std::string getDefaultSaveFormatExtension(SInt32 format);
void getDefaultSaveFormatExtensionPascal(StringPtr buffer, SInt32 format);
void getCharsetNamePascal(StringPtr buffer, SInt32 number);  // list 143, 1-13
/// A character followed by its HTML 4.01 named reference ("©&copy;"), 1-61.
std::optional<std::string> getHTMLEntity(SInt32 number);
void getHTMLEntityPascal(StringPtr buffer, SInt32 number);
std::optional<std::string> getColorPermutationLevel(SInt32 number);  // list 140, 1-25
void getColorPermutationLevelPascal(StringPtr buffer, SInt32 number);

// Fax code words (ITU-T T.4 and T.6): texts of '0' and '1', first bit first.
std::optional<std::string> getFaxModeCodeWord(SInt32 index);  // list 6000, 1-12
void getFaxModeCodeWordPascal(StringPtr buffer, SInt32 index);
std::optional<std::string> getFaxWhiteTerminatingCodeWord(SInt32 index);  // run length + 1
void getFaxWhiteTerminatingCodeWordPascal(StringPtr buffer, SInt32 index);
std::optional<std::string> getFaxBlackTerminatingCodeWord(SInt32 index);  // run length + 1
void getFaxBlackTerminatingCodeWordPascal(StringPtr buffer, SInt32 index);
std::optional<std::string> getFaxWhiteMakeUpCodeWord(SInt32 index);  // run length / 64
void getFaxWhiteMakeUpCodeWordPascal(StringPtr buffer, SInt32 index);
std::optional<std::string> getFaxBlackMakeUpCodeWord(SInt32 index);  // run length / 64
void getFaxBlackMakeUpCodeWordPascal(StringPtr buffer, SInt32 index);
std::optional<std::string> getFaxExtendedMakeUpCodeWord(SInt32 index);  // (run length - 1728) / 64
void getFaxExtendedMakeUpCodeWordPascal(StringPtr buffer, SInt32 index);
std::optional<std::string> getFaxEndOfLineCodeWord(SInt32 index);  // 1
void getFaxEndOfLineCodeWordPascal(StringPtr buffer, SInt32 index);
std::optional<std::string> getFaxUncompressedModeCodeWord(SInt32 index);  // 1-16
void getFaxUncompressedModeCodeWordPascal(StringPtr buffer, SInt32 index);
std::optional<std::string> getFaxEndOfLineTagCodeWord(SInt32 index);  // 1 (tag 1), 2 (tag 0)
void getFaxEndOfLineTagCodeWordPascal(StringPtr buffer, SInt32 index);

// Dispatch by list id.
/// The entry of a list by its list id, through the list's Pascal form; the index is
/// narrowed to a signed 16-bit value. Unknown ids, missing entries and entries the
/// Pascal form cannot hold give the empty string.
std::string getStringListEntry(SInt32 listId, SInt32 index);
/// getStringListEntry stored as a UTF-8 Pascal string (empty when it does not fit).
void getIndexedStringAsPascal(StringPtr buffer, SInt32 listId, SInt32 index);

}  // namespace od
