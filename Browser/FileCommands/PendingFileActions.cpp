/*
 * Gives the od::pending actions fixed answers: no argument is read and no file is opened, so the
 * answer does not depend on the input. A call leaves the file as it was, and the bool answers of
 * false agree with that. The one function with a numeric answer gives -1 instead.
 */
#include "Browser/FileCommands/PendingFileActions.h"

namespace od::pending {

bool setAllIPTCToXMP(const std::string&) { return false; }
bool copyJPEGCommentToIPTCCaption(const std::string&) { return false; }
bool copyJPEGIPTCCaptionToComment(const std::string&) { return false; }
bool copyHeadlineToTitle(const std::string&) { return false; }
bool copyTitleToCaption(const std::string&) { return false; }
bool copyFileNameToIPTC(const std::string&, long) { return false; }
bool copyIPTCObjectNameToFileName(const std::string&, long) { return false; }
bool copyEXIFDateToIPTCDate(const std::string&) { return false; }
bool copyIPTCDateToEXIFDate(const std::string&) { return false; }
bool copyXMPCreateDateToEXIFDate(const std::string&) { return false; }
bool copyMicrosoftTags(const std::string&) { return false; }
bool copySpotlightCommentToCaption(const std::string&) { return false; }
bool copySpotlightCommentToKeywords(const std::string&) { return false; }
bool copyPanasonicTagsToIPTC(const std::string&) { return false; }
bool copyEXIFTagsToCaption(const std::string&, const std::string&) { return false; }
bool insertDESCRIPTIONIntoCaption(const std::string&) { return false; }
bool rebuildMetadata(const std::string&) { return false; }
bool copyEXIFToXMP(const std::string&) { return false; }
bool writeIPTCDictionary(const std::string&, const std::map<std::string, std::string>&) { return false; }
bool pasteIPTC(const std::string&, const std::vector<std::uint8_t>&) { return false; }
// *overwrite is neither read nor written: the caller's bool keeps the value it had before the
// call, and a null pointer is not dereferenced.
bool pasteEXIFAndGPS(const std::string&, const std::optional<std::vector<std::uint8_t>>&,
                     const std::optional<std::vector<std::uint8_t>>&, bool*) {
  return false;
}
// The answer is a short, and -1 converts to true in a condition, so a caller has to compare the
// number instead of testing it like the bools around it.
short removeJPEGMetadata(const std::string&, const std::map<std::string, long>&, bool) { return -1; }
bool removeResourceFork(const std::string&) { return false; }
bool changeFileTypeCreator(const std::string&, const std::map<std::string, std::string>&) { return false; }
bool changeJPEGResolution(double, const std::string&) { return false; }

}  // namespace od::pending
