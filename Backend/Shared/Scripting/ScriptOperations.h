// Script operations on a backend context. While one runs, the core records what it
// would have asked or shown (an error code and a text on the context) and the command
// that began it turns that into its own error. A script operation is a flag on the
// context, not a counter: a second begin only clears the error and the text again, and
// the first end clears the flag.
//
// And the core calls behind the file commands: a file's IPTC and IPTC Core fields as a
// list of 34 texts (read and write), its EXIF lines, the DPX header texts, lossless
// quarter turns of JPEG files with the file's dates put back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct T_BildRecS;
class ODDocumentData;

/// Marks the context script-active, empties its result text and clears its error.
void beginScriptOperation(ODBContextManager* context);
void beginSharedScriptOperation();
/// Clears the mark; answers the error recorded meanwhile when there is one, else code.
/// The result text stays for scriptResultText.
SInt16 endScriptOperation(ODBContextManager* context, SInt16 code);
SInt16 endSharedScriptOperation(SInt16 code);
std::string scriptResultText(ODBContextManager* context);
std::string sharedScriptResultText();

/// The entries of the IPTC list a file's metadata is exchanged as.
inline constexpr int kScriptIPTCListCount = 34;
/// A list handed in for writing reaches at least the people shown (index 21).
inline constexpr int kScriptIPTCListMinimumToWrite = 22;
/// The longest text a field takes from a list (in bytes, cut between characters).
inline constexpr std::size_t kScriptIPTCTextLimit = 4095;

/// The answers to a list entry that has no IIM form.
inline constexpr const char* kScriptIPTCDateText =
    "The date created must be given as YYYYMMDD (or YYYY-MM-DD), a day the calendar has";
inline constexpr const char* kScriptIPTCUrgencyText = "The urgency must be a number from 0 to 9, or -1 for none";
inline constexpr const char* kScriptIPTCTooLargeText =
    "The texts together are more than the file's metadata block holds; nothing was written";
/// The answers to a list or a text longer than a field takes (nothing is cut).
inline constexpr const char* kScriptIPTCTooManyEntriesText =
    "A list holds more entries than the field takes (4096); nothing was written";
inline constexpr const char* kScriptIPTCEntryTooLongText =
    "A list entry is longer than the field takes (255 bytes); nothing was written";
inline constexpr const char* kScriptIPTCTextTooLongText =
    "A text is longer than the field takes (4095 bytes); nothing was written";
/// The answer to a text or a list entry longer than its IIM field holds
/// (iimFieldMaximumBytes of the IPTC field index), naming the field and its maximum;
/// none when it fits or the field has no IIM maximum.
std::optional<std::string> scriptIPTCFieldTooLongText(int fieldIndex, std::string_view text);

/// The entry past the 34 that names the fields a write leaves as they are (see
/// scriptSetFileIPTCList), and the answer to a name that is no field's.
inline constexpr const char* kScriptIPTCKeepEntry = "keep";
inline constexpr const char* kScriptIPTCKeepText =
    "The fields to keep must be given by their index in the list, from 0 to 33; nothing was written";
/// The longest entry of a list field (in bytes).
inline constexpr std::size_t kScriptIPTCEntryLimit = 255;

/// The text a list field travels as in the IPTC list: each entry followed by ";", and
/// a ";", "," or "\" inside an entry preceded by "\", so that an entry holding a
/// separator comes back whole. A list without those characters reads as before.
std::string scriptIPTCListText(const std::vector<std::string>& entries);
/// The entries of a list text: split at ";" and "," not preceded by "\" ("\x" is x
/// for those three characters, any other backslash is itself), each entry trimmed of
/// blanks, empty entries dropped.
std::vector<std::string> scriptIPTCListEntries(const std::string& text);

/// The file's IPTC list: 34 texts in the list's order, the list fields in their list
/// text (scriptIPTCListText), urgency and copyright marking as decimal numbers. A
/// file without metadata gives empty texts with urgency "-1" and marking "0". A list
/// the reading cut (more entries than a list holds) sets *error to kListOverCapacityErr
/// and the script result to a text naming the file and the cut; else *error is 0.
std::vector<std::string> scriptGetFileIPTCList(ODBContextManager* context, const std::string& path,
                                               SInt16* error = nullptr);
/// Replaces the fields the list reaches and writes the file's metadata, the XMP
/// mirrors of the fields with them, every other field and property as it was. The list
/// fields are read with scriptIPTCListEntries. Numbers take
/// their text's leading digits (0 without any); an empty urgency is none (-1). The date
/// created takes YYYYMMDD (or YYYY-MM-DD, YYYY:MM:DD). A list of 21 entries or fewer,
/// a date of other text or an urgency beyond -1 to 9: *error -50 (the last two with
/// their text as the script's result text), false, nothing read or written. Otherwise
/// true with the writer's code in *error (-50 with kScriptIPTCTooLargeText when the
/// texts outgrow the file's metadata block, the file as it was). A list of more than
/// kIPTCListCapacity entries, an entry over kScriptIPTCEntryLimit bytes or a text over
/// kScriptIPTCTextLimit bytes is refused the same way (-50, its text, nothing written):
/// nothing is cut. A list of more than 34 entries whose 35th is kScriptIPTCKeepEntry
/// names, in the entries after it, the indices (decimal texts) of the fields that keep
/// the file's value: their entries are neither checked nor used. The file is read and
/// written under its FileEditLock, so that writers in other processes take turns.
/// *leftAsItWas (when given) is set when the list asks nothing the file does not hold
/// already: the file is not written.
bool scriptSetFileIPTCList(ODBContextManager* context, const std::string& path, const std::vector<std::string>& list,
                           SInt16* error, bool* leftAsItWas = nullptr);

/// The date created of an IPTC text in its stored form YYYYMMDD: eight digits, or a
/// year, month and day joined by '-', ':' or '.'; the empty text (or blanks) clears it
/// (an empty answer). None for any other text or an impossible month or day.
std::optional<std::string> scriptIPTCDateCreated(const std::string& text);

/// The record's line with the tag (its low 16 bits): "name: value" with the
/// description flag, else the value (a blank for an empty one), cut to 255
/// characters; the empty text when no line has it, "requested EXIF tag not available"
/// without EXIF. Without a record: *error -1728 and none.
std::optional<std::string> scriptGetDocEXIFTag(const T_BildRecS* image, SInt64 tag, bool withDescription,
                                               SInt16* error);
/// The record's EXIF lines as "name", a tab, "value" and a carriage return each; "the
/// file contains no exif data" without a line. Without a record: *error -1728 and
/// none; otherwise *error is left as it is.
std::optional<std::string> scriptGetDocEXIFText(const T_BildRecS* image, SInt16* error);

/// The selection (without one the whole picture) onto the general pasteboard as an
/// LZW-compressed TIFF with its outline, its rectangle and, when the preferences add
/// profiles, the document's profile; a document that gives no TIFF leaves the pasteboard
/// as it was.
void scriptCopyDocumentToPasteboard(ODBContextManager* context, ODDocumentData* document);

/// The perspective correction of the document with the four corner points x1, y1 to x4,
/// y4 (pixels; kept as the record's 16-bit points), in its own script operation on the
/// context: the unskew kind of the preferences becomes 0 (the size measured from the
/// points) and stays so, the other unskew settings of the preferences apply, with undo.
/// The code of the operation's end; *changed tells whether the picture changed.
SInt16 scriptUnskewDocument(ODBContextManager* context, ODDocumentData* document, const int (&points)[8],
                            bool* changed = nullptr);

/// The file's EXIF lines "$SSSS,$TTTT,name,value"; none when the file has no EXIF.
std::optional<std::vector<std::string>> scriptGetFileEXIFLines(const std::string& path);

/// The DPX or Cineon header's "KEY: value" lines (CR-ended), the SMPTE time code and
/// the user bits; three empty texts for any other file. *error is always 0.
std::vector<std::string> scriptGetFileDPXMetadata(ODBContextManager* context, const std::string& path,
                                                  SInt16* error);

inline constexpr const char* kScriptAngleNotAllowedText =
    "Angle value not allowed. Supported are 90, 180 and 270 for lossless JPEG rotation.";
inline constexpr const char* kScriptIncompleteJPEGText = "The file is no complete JPEG picture.";
/// Turns the JPEG file in place (90 clockwise, 180, 270 counter-clockwise) in its own
/// script operation on the context; the creation and modification dates are put back
/// whatever the preferences say. Another angle: -1 with the angle text; a file that is
/// no whole JPEG stream (cut short, empty): -1 with its text; the file untouched.
SInt16 scriptTurnJPEGLossless(ODBContextManager* context, const FSRef* file, int angle);

/// Runs the batch file's actions over the one source file into the folder. While it
/// runs "ODConvertAndModifyUseOriginalFormat" of the context's defaults is false when
/// an action converts (type 52), else true; the user's value is put back afterwards,
/// also when the run fails. 0 without a context (nothing done); dirNFErr, naming it, for
/// a destination that is no folder; fnfErr when the source cannot be read; failures of
/// the run reach the script error, and a run that wrote nothing is ioErr naming the
/// source. On 0, *written holds the files the run wrote into the folder (new, replaced
/// or rewritten), by path.
SInt16 scriptConvertFileWithBatch(ODBContextManager* context, const std::string& source, const std::string& batchFile,
                                  const std::string& destinationFolder, std::vector<std::string>* written = nullptr);

/// A new EXIF thumbnail for a JPEG file, turned upright first by its orientation; other
/// files are left as they are. Always 0.
SInt16 scriptRebuildEXIFPreview(ODBContextManager* context, const FSRef* file);

/// Removes the file's resource fork and custom icon: 0 when removed, or when there was
/// neither (then *leftAsItWas is set and the file is untouched), else the error with its
/// text as the script's result.
SInt16 scriptDeleteResourceFork(ODBContextManager* context, const FSRef* file, bool* leftAsItWas = nullptr);

/// The FSRef of an existing item at the path; false when there is none.
bool makeFSRefFromPath(const std::string& path, FSRef* out);

/// The text's first bytes up to limit, cut after the last whole UTF-8 character.
std::string cutUTF8Text(const std::string& text, std::size_t limit);

}  // namespace od
