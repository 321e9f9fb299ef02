// Editor notifications: a program that hands a file to this one for editing learns when
// the file was saved. The program registers the file (through the bus service, which
// gives it a sender code of its own); the document opened from that file carries the
// code in its record's Sender; after a save that is neither a copy nor of the selection
// only, the save routine sends the notification, which the bus service delivers as a
// signal to that program alone. The core knows no bus: the service installs the sink.
#pragma once

#include <functional>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Kinds of notification.
inline constexpr SInt16 kEditorFileClosed = 0;
inline constexpr SInt16 kEditorFileModified = 1;
inline constexpr SInt16 kEditorFileSavedElsewhere = 2;

/// Where notifications go: the kind, the event id ('FCls', 'FMod', or four blanks for
/// another kind), the file's URI, the new location's URI (kind 2 only, else empty) and
/// the sender code. Answers 0 when it was delivered.
using EditorNotificationSink =
    std::function<OSErr(SInt16 kind, OSType eventID, const std::string& fileURI, const std::string& newURI,
                        OSType sender)>;
/// Installs the sink (an empty one removes it).
void setEditorNotificationSink(EditorNotificationSink sink);

/// A file handed over for editing: the next document opened from it carries sender (a
/// code that is not four blanks). The same path registered again takes the new code.
void registerEditorFile(const std::string& path, OSType sender);
/// The sender code of a file handed over for editing, taken (a later open of the file is
/// the user's own); four blanks for any other file.
OSType takeEditorSenderForFile(const std::string& path);

/// The file's URI: "file://" and the absolute path, percent-encoded.
std::string editorFileURI(const FSRef* file);

/// Sends the notification of the kind for file (and newFile for kind 2) to the program
/// of the sender code. 0 when delivered; -1708 (the event was not handled) without a
/// sink or without a sender, the sink's error otherwise.
OSErr sendEditorNotification(SInt16 kind, const FSRef* file, const FSRef* newFile, OSType sender);

}  // namespace od
