// The processes of the system as the Process Manager shows them, over /proc: a serial
// number holds a process id (low word; {0, 0} starts a walk, {0, 2} names this process),
// the information record names the process's executable, and a process is ended with
// SIGTERM, only when it is one of this user's. Applications are launched with their
// documents as arguments. A folder's change is announced to whoever listens in this
// process (the browser's folder watching), since the other programs that show folders
// watch for themselves.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct ProcessSerialNumber {
  UInt32 highLongOfPSN;
  UInt32 lowLongOfPSN;
};

enum : UInt32 { kNoProcess = 0, kSystemProcess = 1, kCurrentProcess = 2 };

struct ProcessInfoRec {
  UInt32 processInfoLength;
  StringPtr processName;
  ProcessSerialNumber processNumber;
  UInt32 processType;
  OSType processSignature;
  UInt32 processMode;
  Ptr processLocation;
  UInt32 processSize;
  UInt32 processFreeMem;
  ProcessSerialNumber processLauncher;
  UInt32 processLaunchDate;
  UInt32 processActiveTime;
  /// Filled with the executable's reference when not null.
  FSRef* processAppRef;
};

/// The next process after psn, in the order of process ids; procNotFound after the last.
OSErr GetNextProcess(ProcessSerialNumber* psn);
/// The record of a process ({0, 2}: this one); procNotFound when it has gone. Type and
/// signature are 0: no process here has them.
OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info);
OSErr GetCurrentProcess(ProcessSerialNumber* psn);
/// Asks the process to end (SIGTERM); afpAccessDenied for another user's process.
OSErr KillProcess(const ProcessSerialNumber* psn);
/// Starts the application with the arguments, detached from this process; fnfErr when
/// it cannot be started.
OSErr launchApplicationWithArguments(const std::string& application, const std::vector<std::string>& arguments);

/// The directory-modified message of FNNotify.
enum : UInt32 { kFNDirectoryModifiedMessage = 1 };
/// Announces that the folder changed, to the handler this process installed.
OSErr FNNotify(const FSRef* folder, UInt32 message, UInt32 flags);
/// The receiver of FNNotify's folder paths; null for none.
void setFolderChangeHandler(std::function<void(const std::string& folderPath)> handler);

}  // namespace od
