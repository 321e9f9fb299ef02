/*
 * Keeps one process-wide table of callbacks and turns system error codes into sentences for the
 * user. Installing replaces the whole table, with empty members filled from a new set of defaults.
 * The two report functions share one path: build the text, send it through the table's
 * reportMessage, then mark the running load if the code means damaged data. The table has no lock
 * of its own, so installing or resetting must not overlap with its use on another thread.
 */
#include "Backend/Utils/Files/FileServices.h"

#include <cstdio>

#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringLists/ReportedFileNames.h"

namespace od {
namespace {

FileServices defaults() {
  FileServices s;
  s.reportMessage = [](ODBContextManager* context, const std::string& message, int mode) {
    // With a job's context the message is routed like every other report of the core.
    if (context)
      reportMessageByMode(*context, message, SInt16(mode));
    else if (mode == 0)
      hostServices().alert(HostAlert{message, {}, {}, false});
    else
      hostServices().log("Error: " + message);
  };
  // Kind 0 is neither 2 nor 3, so the creator text below is not needed with it.
  s.saveCreatorKind = [](ODBContextManager*) { return 0; };
  s.saveCreatorString = [](ODBContextManager*) { return std::string(); };
  s.keepsFileDateAfterChangeOfMetadata = [](ODBContextManager*) { return false; };
  s.resolveExistingTargetFile = [](ODBContextManager*, const FSRef* folder, std::string* name, bool*, HFSUniStr255*,
                                   bool*, void*) {
    HFSUniStr255 n;
    HFSNameFromUTF8(*name, &n);
    FSRef child;
    // Only fnfErr gives 1 (write). A found item gives 0, and so does any other error, such as an
    // unusable folder. The name, the rename flag and the cancel value stay as the caller set them.
    return FSMakeFSRefUnicode(folder, n.length, n.unicode, kTextEncodingUnknown, &child) == fnfErr ? 1 : 0;
  };
  s.copyFlatAddToName = [](ODBContextManager*) { return std::string(); };
  s.copyFlatDigits = [](ODBContextManager*) { return 0L; };
  s.readFinderComment = [](ODBContextManager*, const FSRef*) { return std::string(); };
  s.writeFinderComment = [](const FSRef*, const std::string&) {};
  return s;
}

FileServices& current() {
  // Built on the first call, so the table is ready even for a caller that runs before any
  // installation.
  static FileServices services = defaults();
  return services;
}

}  // namespace

const FileServices& fileServices() { return current(); }

void installFileServices(FileServices s) {
  // Taken from defaults() and not from current(): a member left empty goes back to its default,
  // even if an earlier installation had set it.
  FileServices d = defaults();
  // Calling an empty std::function throws, and callers use the members without a test. A member
  // added to FileServices therefore needs a default and a line here.
  if (!s.reportMessage) s.reportMessage = d.reportMessage;
  if (!s.saveCreatorKind) s.saveCreatorKind = d.saveCreatorKind;
  if (!s.saveCreatorString) s.saveCreatorString = d.saveCreatorString;
  if (!s.keepsFileDateAfterChangeOfMetadata) s.keepsFileDateAfterChangeOfMetadata = d.keepsFileDateAfterChangeOfMetadata;
  if (!s.resolveExistingTargetFile) s.resolveExistingTargetFile = d.resolveExistingTargetFile;
  if (!s.copyFlatAddToName) s.copyFlatAddToName = d.copyFlatAddToName;
  if (!s.copyFlatDigits) s.copyFlatDigits = d.copyFlatDigits;
  if (!s.readFinderComment) s.readFinderComment = d.readFinderComment;
  if (!s.writeFinderComment) s.writeFinderComment = d.writeFinderComment;
  // Assigns into the same object, so a reference obtained earlier from fileServices() stays valid
  // and sees the new callbacks.
  current() = std::move(s);
}

void resetFileServices() { current() = defaults(); }

std::string fileErrorMessage(OSErr error, const std::string& name) {
  // Puts the name at the first %@ only. The result is not searched again, so a name that itself
  // contains %@ appears unchanged.
  auto fill = [&](std::string t) {
    std::size_t p = t.find("%@");
    if (p != std::string::npos) t.replace(p, 2, name);
    return t;
  };
  switch (error) {
    case -5000:
      return fill("You can't save the document %@ because you don't have sufficient privileges. Please log in as a "
                  "different user or contact your system administrator.");
    case -54: return fill("The file %@ is locked. You can\u2019t overwrite it.");
    case -45: return fill("The file %@ is locked or read-only; it can\u2019t be written.");
    case -34: return fill("The file %@ can't be saved because the volume is full.");
    // The errors a reader or writer meets most: said in words, never as a bare number.
    case -108:
      return fill("The file %@ can't be processed: its picture is larger than its data or the memory allows.");
    case -39: return fill("The file %@ is damaged: its data ends before it should.");
    case -11: return fill("The file %@ is damaged or holds data that Ordalith can't decode.");
    case -43: return fill("The file %@ can't be found.");
    case -36: return fill("The file %@ could not be read or written: the system reported an input/output error.");
    case -44: return fill("The file %@ can't be written: its volume is read-only.");
    case -46: return fill("The file %@ can't be written: its volume is locked.");
    case -48: return fill("The file %@ is not replaced: a file of that name exists.");
    case -50: return fill("The file %@ could not be processed: a value it was given is not allowed.");
    case -37: return fill("The file %@ can't be written: its name is too long.");
    case -42: return fill("The file %@ can't be opened: too many files are open.");
    case -47: return fill("The file %@ is in use by another program.");
    case -1302: return fill("The file %@ is not a regular file.");
    case -4: return fill("The file %@ can't be written in its own format: Ordalith has no writer for it.");
    case -120: return fill("The file %@ can't be written: its folder does not exist.");
    // The reason constants begin with a verb and have no full stop, so they complete the sentence
    // started here. Their codes must differ from every other case, or the switch does not compile.
    case kListOverCapacityErr: return fill(std::string("The file %@ ") + kListOverCapacityReason + ".");
    case kPictureNotWholeErr: return fill(std::string("The file %@ ") + kPictureNotWholeReason + ".");
    case kEXIFTooLargeErr: return fill(std::string("The file %@ ") + kEXIFTooLargeReason + ".");
    case kTextTooLongErr: return fill(std::string("The file %@ ") + kTextTooLongReason + ".");
    case kCommentHasNoPlaceErr: return fill(std::string("The file %@ ") + kCommentHasNoPlaceReason + ".");
    case kCopyNotInThisFormatErr: return fill(std::string("The file %@ ") + kCopyNotInThisFormatReason + ".");
    default:
      // Keeps the number for codes without a text: -35 with a.tif gives "The file a.tif could not
      // be processed (error -35)."
      return fill("The file %@ could not be processed (error " + std::to_string(error) + ").");
  }
}

namespace {

/// A reader's error that says its file is damaged marks the load it is part of.
void markDamagedLoad(ODBContextManager* context, OSErr error, const std::string& name) {
  // Needs an active OpeningFileScope and one of the two codes that speak of the data itself. A
  // missing file (-43), for example, is reported but marks nothing.
  if (!OpeningFileScope::active() || (error != -39 && error != -11)) return;
  reportDamagedImageData(context, name,
                         error == -39 ? "its data ends before it should" : "its data can't be decoded", -1);
}

}  // namespace

void reportFileError(ODBContextManager* context, OSErr error, const std::string& name, int mode) {
  // Only the message gets the name as changed by withReportedFileNames; markDamagedLoad receives
  // the caller's name. The message goes out before the mark.
  fileServices().reportMessage(context, fileErrorMessage(error, withReportedFileNames(name)), mode);
  markDamagedLoad(context, error, name);
}

// The save texts above would tell a user whose file could not be read that it could not
// be saved (or overwritten).
std::string fileOpenErrorMessage(OSErr error, const std::string& name) {
  // Lists only the codes whose wording must differ for reading. Here -54 shares the privileges
  // text, while fileErrorMessage speaks of overwriting a locked file.
  switch (error) {
    case -5000:
    case -54:
      return "You can't open the file " + name +
             " because you don't have sufficient privileges to read it. Please log in as a different user or "
             "contact your system administrator.";
    case -43: return "The file " + name + " can't be opened because it can't be found.";
    case -4: return "The file " + name + " can't be opened: its kind of picture is not one Ordalith reads.";
    // For example, -39 gets the same "data ends before it should" text as in fileErrorMessage.
    default: return fileErrorMessage(error, name);
  }
}

void reportFileOpenError(ODBContextManager* context, OSErr error, const std::string& name, int mode) {
  // Same steps as reportFileError with the opening texts, so a damaged file marks its load through
  // either function.
  fileServices().reportMessage(context, fileOpenErrorMessage(error, withReportedFileNames(name)), mode);
  markDamagedLoad(context, error, name);
}

}  // namespace od
