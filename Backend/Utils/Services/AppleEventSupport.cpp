/*
 * Builds and sends Apple events, walks the process list to find, describe or end processes, and
 * reads values out of descriptors. An event is made in steps: find the process, address an event
 * to it, wrap the alias as a descriptor, attach that as the direct object and send. The steps
 * chain on one error code, so the first failure skips the rest while the disposals at the end
 * still run. Descriptors and aliases created here are disposed of here, except those handed back
 * through an output parameter.
 */
#include "Backend/Utils/Services/AppleEventSupport.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr OSType kFinderType = FOUR_CHAR_CODE("FNDR");
constexpr OSType kFinderSignature = FOUR_CHAR_CODE("MACS");
constexpr AEEventClass kFinderEventClass = FOUR_CHAR_CODE("fndr");
constexpr AEEventID kFinderUpdateEvent = FOUR_CHAR_CODE("fupd");
constexpr AEEventClass kCoreEventClass = FOUR_CHAR_CODE("aevt");
constexpr AEEventID kOpenDocumentsEvent = FOUR_CHAR_CODE("odoc");

/// Reads the descriptor as the type into size bytes.
OSErr readDescriptorAs(const AEDesc* desc, DescType type, void* out, std::size_t size) {
  if (!desc || !out) return paramErr;
  AEDesc coerced{typeNull, nullptr};
  const AEDesc* source = desc;
  // A descriptor already of the wanted type is read in place; otherwise the coerced copy is read
  // and then disposed of, leaving the caller's descriptor as it was.
  if (desc->descriptorType != type) {
    if (AECoerceDesc(desc, type, &coerced) != noErr) return errAECoercionFail;
    source = &coerced;
  }
  // The size must match exactly, so data of another length gives errAECoercionFail instead of a
  // partly filled value.
  OSErr e = AEGetDescDataSize(source) == Size(size) ? AEGetDescData(source, out, Size(size)) : OSErr(errAECoercionFail);
  AEDisposeDesc(&coerced);
  return e;
}

/// The process is gone or waits only to be reaped.
bool processHasEnded(UInt32 pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  // The line reads "pid (name) state ...", and the name may itself hold blanks or brackets, so the
  // last ')' is sought. In "42 (a) b) Z 1" the state two places after it is 'Z', a zombie; 'X'
  // means dead.
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

}  // namespace

OSErr notifyParentAndFinder(const FSRef* ref) {
  FSRef parent;
  // Failure to find the parent skips the announcement but not the update event after it.
  if (ref && getParentFSRef(ref, &parent) == noErr) FNNotify(&parent, kFNDirectoryModifiedMessage, 0);
  return sendFinderUpdateForFSRef(ref);
}

OSErr sendFinderUpdateForFSRef(const FSRef* ref) {
  AliasHandle alias = nullptr;
  if (OSErr e = FSNewAlias(nullptr, ref, &alias)) return e;
  const OSErr e = sendFinderUpdateForAlias(alias);
  DisposeHandle(alias);
  return e;
}

OSErr sendFinderUpdateForAlias(AliasHandle alias) {
  // All three start as null descriptors because the disposals below run however early a step
  // fails.
  AppleEvent event{typeNull, nullptr}, reply{typeNull, nullptr};
  AEDesc direct{typeNull, nullptr};
  OSErr e = createEventForProcessSignature(kFinderType, kFinderSignature, kFinderEventClass, kFinderUpdateEvent, &event);
  if (!e) e = createAliasDescriptor(alias, &direct);
  if (!e) e = AEPutParamDesc(&event, keyDirectObject, &direct);
  if (!e) e = AESend(&event, &reply, kAENoReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr);
  disposeDescriptorToNull(&direct);
  disposeDescriptorToNull(&reply);
  disposeDescriptorToNull(&event);
  return e;
}

// Sends an event of the caller's choice, where sendFinderUpdateForAlias has a fixed one. It walks
// the processes itself, and reaching the end of the list returns GetNextProcess's error before any
// descriptor is made.
OSErr sendFinderEventWithAlias(AliasHandle alias, AEEventID eventID) {
  ProcessSerialNumber psn{0, kNoProcess};
  ProcessInfoRec info;
  OSErr e;
  for (;;) {
    if ((e = GetNextProcess(&psn)) != noErr) return e;
    // Null pointers ask for neither name nor application reference; left unset, they could be
    // written through.
    info.processAppRef = nullptr;
    info.processName = nullptr;
    if (GetProcessInformation(&psn, &info) == noErr && info.processSignature == kFinderSignature &&
        info.processType == kFinderType)
      break;
  }
  AppleEvent event{typeNull, nullptr}, reply{typeNull, nullptr};
  AEDesc direct{typeNull, nullptr};
  e = createEventForProcess(&psn, kFinderEventClass, eventID, &event);
  if (!e) e = createAliasDescriptor(alias, &direct);
  if (!e) e = AEPutParamDesc(&event, keyDirectObject, &direct);
  if (!e) e = AESend(&event, &reply, kAENoReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr);
  disposeDescriptors(&direct, &reply, &event, nullptr);
  return e;
}

// Takes type before signature, while findProcessBySignature takes signature before type. Both are
// OSType, so the compiler does not notice a swap.
OSErr createEventForProcessSignature(OSType type, OSType signature, AEEventClass eventClass, AEEventID eventID,
                                     AppleEvent* event) {
  ProcessSerialNumber psn;
  if (OSErr e = findProcessBySignature(signature, type, &psn)) return e;
  return createEventForProcess(&psn, eventClass, eventID, event);
}

// psn is also the cursor of the walk: it starts at kNoProcess, meaning before the first process,
// and is overwritten even when no match is found.
OSErr findProcessBySignature(OSType signature, OSType type, ProcessSerialNumber* psn) {
  if (!psn) return paramErr;
  *psn = {0, kNoProcess};
  for (;;) {
    if (OSErr e = GetNextProcess(psn)) return e;
    ProcessInfoRec info;
    info.processAppRef = nullptr;
    info.processName = nullptr;
    if (GetProcessInformation(psn, &info) == noErr && info.processSignature == signature && info.processType == type)
      return noErr;
  }
}

OSErr createEventForProcess(const ProcessSerialNumber* psn, AEEventClass eventClass, AEEventID eventID,
                            AppleEvent* event) {
  AEAddressDesc target;
  if (OSErr e = AECreateDesc(typeProcessSerialNumber, psn, sizeof *psn, &target)) return e;
  const OSErr e = AECreateAppleEvent(eventClass, eventID, &target, kAutoGenerateReturnID, kAnyTransactionID, event);
  // The address is needed only while the event is built, so it is disposed of whether or not that
  // worked.
  AEDisposeDesc(&target);
  return e;
}

OSErr createAliasDescriptor(AliasHandle alias, AEDesc* descriptor) {
  if (!alias || !descriptor) return paramErr;
  // Locked because *alias is a bare pointer into a relocatable block, which must not move while
  // its bytes are copied.
  HLock(alias);
  const OSErr e = AECreateDesc(typeAlias, *alias, GetHandleSize(alias), descriptor);
  HUnlock(alias);
  return e;
}

void disposeDescriptorToNull(AEDesc* descriptor) {
  if (!descriptor) return;
  AEDisposeDesc(descriptor);
  // Resetting the fields lets the same descriptor be passed again without its old handle being
  // disposed of twice.
  descriptor->descriptorType = typeNull;
  descriptor->dataHandle = nullptr;
}

OSErr sendAppleEventMaybeWait(AEIdleUPP idle, const AppleEvent* event) {
  AppleEvent reply{typeNull, nullptr};
  OSErr e;
  if (!idle) {
    e = AESend(event, &reply, kAENoReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr);
  } else {
    // An error from sending takes precedence; the reply is asked for its error number only when
    // the send succeeded.
    e = AESend(event, &reply, kAEWaitReply, kAENormalPriority, kNoTimeOut, idle, nullptr);
    if (!e) e = getReplyErrorNumber(&reply);
  }
  AEDisposeDesc(&reply);
  return e;
}

OSErr getReplyErrorNumber(const AppleEvent* reply) {
  if (!reply || reply->descriptorType == typeNull) return noErr;
  SInt16 number = 0;
  // A reply whose error number is absent or cannot be read counts as success.
  if (AEGetParamPtr(reply, keyErrorNumber, typeSInt16, nullptr, &number, sizeof number, nullptr) != noErr) return noErr;
  return number;
}

OSErr getProcessInfoNoName(const ProcessSerialNumber* psn, ProcessInfoRec* info) {
  if (!info) return paramErr;
  const ProcessSerialNumber current{0, kCurrentProcess};
  // The caller's application reference pointer is saved across the memset and put back. The name
  // pointer is not, so it stays null and no name is asked for.
  FSRef* app = info->processAppRef;
  std::memset(info, 0, sizeof *info);
  info->processInfoLength = 72;
  info->processAppRef = app;
  return GetProcessInformation(psn ? psn : &current, info);
}

OSErr getProcessAppFSRef(const ProcessSerialNumber* psn, FSRef* ref) {
  if (!ref) return paramErr;
  ProcessInfoRec info;
  std::memset(&info, 0, sizeof info);
  // Pointing the record at the caller's FSRef makes the lookup write its answer straight there.
  info.processAppRef = ref;
  return getProcessInfoNoName(psn, &info);
}

OSErr quitProcessOfApplication(const FSRef* application) {
  ProcessSerialNumber psn{0, kNoProcess};
  for (;;) {
    const OSErr e = GetNextProcess(&psn);
    // The end of the list means that no process was left to end, which counts as success; other
    // errors are passed on.
    if (e == procNotFound) return noErr;
    if (e) return e;
    FSRef app{};
    if (getProcessAppFSRef(&psn, &app) != noErr || FSRefIsNull(&app) || FSCompareFSRefs(&app, application) != noErr)
      continue;
    // Only this user's processes can be ended; another's is passed over.
    if (KillProcess(&psn) != noErr) continue;
    // Time to go: up to two seconds, less when it is gone sooner.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The low half of the serial number serves as the process id. The result is noErr even when
    // the process is still there after the two seconds.
    while (!processHasEnded(psn.lowLongOfPSN) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return noErr;
  }
}

OSErr relaunchApplicationWithDocuments(const FSRef* application, const FSRef* documents, long count) {
  if (!application || count < 0 || (count > 0 && !documents)) return paramErr;
  // The result is ignored, so a copy that could not be ended does not stop the launch.
  quitProcessOfApplication(application);
  FileInfo finder{};
  getFSRefFinderInfo(application, &finder);
  const OSType creator = finder.fileCreator;
  AEAddressDesc target{typeNull, nullptr};
  AppleEvent event{typeNull, nullptr};
  AEDescList list{typeNull, nullptr};
  AEDesc parameters{typeNull, nullptr};
  OSErr e = AECreateDesc(typeApplSignature, &creator, sizeof creator, &target);
  if (!e) e = AECreateAppleEvent(kCoreEventClass, kOpenDocumentsEvent, &target, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event);
  if (!e) e = AECreateList(nullptr, 0, false, &list);
  // Collected alongside the alias list, in the same order: the list goes into the event, the paths
  // become the launch arguments.
  std::vector<std::string> paths;
  for (long i = 0; !e && i < count; ++i) {
    AliasHandle alias = nullptr;
    e = FSNewAlias(nullptr, &documents[i], &alias);
    if (!e && !alias) e = memFullErr;
    if (e) break;
    AEDesc item;
    e = createAliasDescriptor(alias, &item);
    // Descriptor lists count from 1, so documents[0] becomes item 1.
    if (!e) e = AEPutDesc(&list, i + 1, &item);
    if (!e) paths.push_back(aliasPath(alias));
    AEDisposeDesc(&item);
    DisposeHandle(alias);
  }
  if (!e) e = AEPutParamDesc(&event, keyDirectObject, &list);
  // The launch does not use the coerced parameters, but it happens only if this and all earlier
  // steps succeeded.
  if (!e) e = AECoerceDesc(&event, typeAppParameters, &parameters);
  if (!e) launchApplicationWithArguments(POSIXPathOfFSRef(application), paths);  // its result is not checked
  disposeDescriptors(&target, &list, &event, &parameters, nullptr);
  return e;
}

// The last argument in these readers is the exact byte size of the value: 8 for a Rect of four
// 16-bit sides, 6 for an RGBColor of three 16-bit parts.
OSErr getDescriptorBoolean(const AEDesc* desc, Boolean* value) { return readDescriptorAs(desc, typeBoolean, value, 1); }
OSErr getDescriptorLong(const AEDesc* desc, SInt32* value) { return readDescriptorAs(desc, typeSInt32, value, 4); }
OSErr getDescriptorDouble(const AEDesc* desc, double* value) {
  return readDescriptorAs(desc, typeIEEE64BitFloatingPoint, value, 8);
}
OSErr getDescriptorType(const AEDesc* desc, OSType* value) { return readDescriptorAs(desc, typeType, value, 4); }
OSErr getDescriptorQDRect(const AEDesc* desc, Rect* value) { return readDescriptorAs(desc, typeQDRectangle, value, 8); }
OSErr getDescriptorRGBColor(const AEDesc* desc, RGBColor* value) {
  return readDescriptorAs(desc, typeRGBColor, value, 6);
}

OSErr getDescriptorPascalText(const AEDesc* desc, StringPtr text, UInt16 capacity) {
  if (!desc || !text) return paramErr;
  AEDesc coerced{typeNull, nullptr};
  const AEDesc* source = desc;
  if (desc->descriptorType != typeChar) {
    if (AECoerceDesc(desc, typeChar, &coerced) != noErr) return errAECoercionFail;
    source = &coerced;
  }
  const Size size = AEGetDescDataSize(source);
  OSErr e = errAECoercionFail;
  // A Pascal string keeps its length in one byte, hence the limit of 255. The capacity does not
  // count that byte: with a capacity of 31 the buffer needs 32 bytes. "abc" is stored as 3, 'a',
  // 'b', 'c'.
  if (size <= 255 && size <= Size(capacity)) {
    e = AEGetDescData(source, text + 1, size);
    if (!e) text[0] = UInt8(size);
  }
  AEDisposeDesc(&coerced);
  return e;
}

// Copies the raw bytes without coercion, so the caller must know the descriptor's type.
OSErr getDescriptorData(const AEDesc* desc, void* data, Size maximumSize) { return AEGetDescData(desc, data, maximumSize); }
Size getDescriptorDataSize(const AEDesc* desc) { return AEGetDescDataSize(desc); }

void initNullDescriptors(AEDesc* first, ...) {
  va_list args;
  va_start(args, first);
  // The null pointer is the only end mark; without it va_arg would read past the arguments.
  for (AEDesc* d = first; d; d = va_arg(args, AEDesc*)) *d = AEDesc{typeNull, nullptr};
  va_end(args);
}

void disposeDescriptors(AEDesc* first, ...) {
  va_list args;
  va_start(args, first);
  // A null pointer in the middle ends the walk too, and the descriptors after it would not be
  // disposed of.
  for (AEDesc* d = first; d; d = va_arg(args, AEDesc*))
    if (d->dataHandle) AEDisposeDesc(d);
  va_end(args);
}

}  // namespace od
