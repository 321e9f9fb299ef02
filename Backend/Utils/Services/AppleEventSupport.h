// Telling the system about changed files, finding and ending processes, relaunching an
// application with documents, and small readers of Apple-event descriptors.
//
// Here the folders a change concerns are announced to this process's folder watching
// (FNNotify), so the browser refreshes also where inotify says nothing (a change of
// Finder information on a file system without attributes, say). No Finder runs: its
// update events answer procNotFound (-600) and change nothing, and callers ignore that.
#pragma once

#include "Platform/CarbonCore/AppleEvents.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/Processes.h"

namespace od {

/// Announces the item's folder as modified, then sends the Finder's update event; the
/// update's error is the result.
OSErr notifyParentAndFinder(const FSRef* ref);
OSErr sendFinderUpdateForFSRef(const FSRef* ref);
OSErr sendFinderUpdateForAlias(AliasHandle alias);
OSErr sendFinderEventWithAlias(AliasHandle alias, AEEventID eventID);
OSErr createEventForProcessSignature(OSType type, OSType signature, AEEventClass eventClass, AEEventID eventID,
                                     AppleEvent* event);
/// The first process whose signature and type both match; paramErr without output.
OSErr findProcessBySignature(OSType signature, OSType type, ProcessSerialNumber* psn);
OSErr createEventForProcess(const ProcessSerialNumber* psn, AEEventClass eventClass, AEEventID eventID,
                            AppleEvent* event);
OSErr createAliasDescriptor(AliasHandle alias, AEDesc* descriptor);
void disposeDescriptorToNull(AEDesc* descriptor);
/// Without an idle routine sends without waiting; with one waits and answers the
/// reply's error number.
OSErr sendAppleEventMaybeWait(AEIdleUPP idle, const AppleEvent* event);
/// 0 for a null reply or one without an error number.
OSErr getReplyErrorNumber(const AppleEvent* reply);
/// The record without a name; this process when psn is null. paramErr without output.
OSErr getProcessInfoNoName(const ProcessSerialNumber* psn, ProcessInfoRec* info);
OSErr getProcessAppFSRef(const ProcessSerialNumber* psn, FSRef* ref);
/// Ends the first of this user's processes that runs the application and gives it up
/// to two seconds to go; 0 also when none runs it.
OSErr quitProcessOfApplication(const FSRef* application);
/// Quits a running copy of the application, then starts it with the documents, in
/// order, as its arguments.
OSErr relaunchApplicationWithDocuments(const FSRef* application, const FSRef* documents, long count);

/// Each reads the descriptor as the wanted type, coercing it first when it is of
/// another; errAECoercionFail when it cannot be.
OSErr getDescriptorBoolean(const AEDesc* desc, Boolean* value);
OSErr getDescriptorLong(const AEDesc* desc, SInt32* value);
OSErr getDescriptorDouble(const AEDesc* desc, double* value);
OSErr getDescriptorType(const AEDesc* desc, OSType* value);
OSErr getDescriptorQDRect(const AEDesc* desc, Rect* value);
OSErr getDescriptorRGBColor(const AEDesc* desc, RGBColor* value);
/// The text as a Pascal string, when it fits the capacity; otherwise nothing is copied
/// and the result is errAECoercionFail.
OSErr getDescriptorPascalText(const AEDesc* desc, StringPtr text, UInt16 capacity);
OSErr getDescriptorData(const AEDesc* desc, void* data, Size maximumSize);
Size getDescriptorDataSize(const AEDesc* desc);
/// Each takes descriptor pointers ending with a null pointer: the first makes each a
/// null descriptor, the second disposes of those that hold data.
void initNullDescriptors(AEDesc* first, ...);
void disposeDescriptors(AEDesc* first, ...);

}  // namespace od
