// The script commands on the session bus: the program's scripting name and object, one
// method per command. Every method answers its result as a list of texts, then the
// error number (int16) and the error text; a command that suspends itself answers when
// it resumes. Only the session bus is used, never the system bus.
#pragma once

#include <string>

namespace od {

inline constexpr const char* kScriptingBusName = "com.quenbright.ordalith9";
inline constexpr const char* kScriptingObjectPath = "/com/quenbright/ordalith9";
inline constexpr const char* kScriptingInterface = "com.quenbright.ordalith9";
/// Each open window is the object <this path>/<id> (ids never reused in a run) with the
/// window interface: one method per command, Get<Key> and Set<Key> per property, each
/// answering its value (when it has one), the error number (int16) and the error text.
/// "Windows" on the program's object lists the windows' paths front to back.
inline constexpr const char* kScriptingWindowsPath = "/com/quenbright/ordalith9/window";
inline constexpr const char* kScriptingWindowInterface = "com.quenbright.ordalith9.Window";

/// The Services that other programs (file managers, the desktop entry's actions) call
/// on the program's object with the files' URIs ("as"), answering nothing; a file that
/// fails is passed over. OpenInOrdalith, ShowInOrdalithBrowser, ShowInOrdalithSlideshow,
/// CreateIconPreview, Husker, SetFileDateToExifDate, RotateFileToExif, RemoveMetadata.
inline constexpr const char* kServicesInterface = "com.quenbright.ordalith9.Services";
/// The error a Service answers when the user cancelled its dialog: the cancel's own
/// number (-128, as script commands answer it) leads its text, and no file was changed
/// from the cancelled one on.
inline constexpr const char* kServicesUserCanceledError = "com.quenbright.ordalith9.Error.UserCanceled";
/// The error a Service answers when a file it was given is held by another program (a
/// backup or sync tool) for longer than it is waited for: the file busy number (-47, as
/// the application's methods answer it) leads its text, which names every file left as it
/// was; the call may be made again.
inline constexpr const char* kServicesFileInUseError = "com.quenbright.ordalith9.Error.FileInUse";
/// The answer of a service that changed nothing in a file because nothing in it was to
/// change (an upright photo turned upright): named, no failure.
inline constexpr const char* kServicesLeftUnchangedError = "com.quenbright.ordalith9.Error.LeftUnchanged";

// "OpenForEditing" (path, token) on the program's object opens a file another program
// hands over for editing; after each save of its document (not a copy, not the selection
// alone) that program, and no other, gets the signal "FileModified" (the file's URI, and
// the new file's URI after a save to another file, else empty).

/// The introspection documents of the program's object and of a window object, as the
/// bus answers them and as the interface files under share/dbus-1/interfaces hold them.
std::string scriptingInterfaceXML();
std::string scriptingWindowInterfaceXML();
/// The Services interface's introspection document, as the bus answers it.
std::string servicesInterfaceXML();
/// Writes the two interface files (named after their interfaces) into the folder, each
/// written whole and then put in place; false with the reason on stderr otherwise.
bool writeScriptingInterfaceFiles(const std::string& folder);

/// Registers the object and takes the name; false without a session bus or when the
/// name is another program's.
bool registerScriptingService();
void unregisterScriptingService();
/// Answers every call still waiting (for a held file, a suspended command) with a failure
/// naming the end, before the program ends; also done by unregisterScriptingService.
void answerWaitingScriptCallsAtEnd();

}  // namespace od
