// The application's document controller, which is also the application's delegate: it
// starts and stops the core around the run, follows a few preferences while the
// application runs, decides what "open" means for a path (a file becomes an image
// document, a folder would become a browser, a package is refused), registers image
// documents with the core, names and copies documents, keeps the recent-browsers list,
// hands files to other programs in the browser's redirect modes, and asks every edited
// document before the application quits.
//
// What the launch and the quit would do for parts the application does not have yet
// (keywords, custom resources, filter and palette menus, browsers, camera, first-steps
// and help dialogs, verifier, auto-convert, Services, slide show) stays at its place in
// the order as a call of a stand-in that does nothing. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Formats/Codec/ResourceFiles.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Controllers/DocumentModel/ODDocument.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// One browser window as the document controller lists it.
class ODBrowserWindowHandle {
 public:
  virtual ~ODBrowserWindowHandle() = default;
  virtual std::optional<std::string> currentPath() const = 0;
  virtual void setCurrentPath(const std::string& path) = 0;
  virtual void showWindow() = 0;
  /// Shows every file below the browsed folder in one flat list.
  virtual void enableFlatView() {}
  /// Shows the camera's folder under "Devices".
  virtual void setCurrentDevice(const void* device) { (void)device; }
  /// The file of that name in the shown folder becomes the only selection.
  virtual void selectFile(const std::string& fileName) { (void)fileName; }
};
using ODBrowserWindowFactory = std::function<std::shared_ptr<ODBrowserWindowHandle>()>;

/// Every way the program makes a document that is not read from a file. Each
/// creator names its origin to addNewDocument (addNewImageDocument for a picture), where
/// the one rule of the edited mark is applied; a new way of making a document gets a
/// value here.
enum class ODNewDocumentOrigin : int {
  blank,            ///< File > New: an empty picture, nothing of the user's in it yet
  alphaMask,        ///< the alpha channel of an open picture, saved with its master
  qrCode,
  picturePackage,
  composerResult,   ///< the adjustments composer's Apply
  acquiredImage,    ///< an acquire plug-in's picture
  scannedPage,      ///< a page the scanner draws into its own window
  collectedScans,   ///< the scanned pages opened after their save was declined
  mergedFolder,     ///< the pictures of a folder merged into one
  collage,          ///< Make Collage
  newCollage,       ///< File > New Collage: a collage document, its slides still empty
  duplicate,
  copy,
  clipboard,
  resourceImage,
  exifThumbnail,
  flirData,
  selection,
  floydSteinberg,
  dither,
  orderedDither,
  concatenation,
  imageCalculator,
  channelSplit,
  channelJoin,
  comparison,
  framesInOnePicture,
  movieAnimation,
  bitmap,           ///< a bitmap handed over whole (a video grab, an exposure merge)
  count             ///< not an origin: the number of them
};

/// Whether a document of the origin holds what the program made, which only a save
/// keeps: every origin but an empty new picture and a mask of an open picture.
constexpr bool isMadeWithoutFile(ODNewDocumentOrigin origin) {
  return origin != ODNewDocumentOrigin::blank && origin != ODNewDocumentOrigin::alphaMask &&
         origin != ODNewDocumentOrigin::count;
}

class ODDocumentController : public ODBaseDocumentController {
 public:
  /// The shared document controller when it is one of these; null otherwise.
  static ODDocumentController* sharedDocumentController();

  /// openFormatType 1, skipsOpenDialogs on.
  ODDocumentController();
  ~ODDocumentController() override;

  // ---- Launch and termination ----
  void applicationWillFinishLaunching();
  void applicationDidFinishLaunching();
  /// No untitled document at launch or on reopening.
  bool applicationShouldOpenUntitledFile() const { return false; }
  /// Records that the application was asked to open a file; opens nothing (false).
  bool applicationOpenFile(const std::string& path);
  /// Will-finish, then each file handed over (recorded, then opened and shown), then
  /// did-finish.
  void finishLaunching(const std::vector<std::string>& files);
  /// The files a launch names, as finishLaunching takes them: each recorded, then opened
  /// and shown; a failure that was not already told is reported.
  void openLaunchFiles(const std::vector<std::string>& files);
  /// Tells, in a notice that holds nothing up, that a launch's file (what: "file"), its
  /// -browser folder ("browser") or -slideshow path ("slideshow") does not exist.
  static void tellMissingLaunchPath(const std::string& what, const std::string& path);
  /// The termination handshake: isTerminating is on from here; the delegate hears the
  /// answer of the documents' questions, and isTerminating then follows the answer.
  void shouldTerminateWithDelegate(std::function<void(bool)> delegate);
  void docControllerShouldTerminate(bool answer);
  bool isTerminating() const { return isTerminating_; }
  void applicationWillTerminate();
  /// The Quit command: first every holder of unsaved work that is no document, then the
  /// handshake, then (when every document agreed) the will-terminate steps. Answers
  /// whether the application may quit.
  bool terminate();
  /// A holder of unsaved work that is no document (the scanner's waiting pages): asked
  /// first when the program quits, before any document. It answers whether quitting may
  /// go on now; one that answers false has taken the quit over (its own question comes
  /// after this call returns) and calls resume once that is answered, which quits again.
  /// quitEnded runs when a quit this holder may have answered ends without quitting (a
  /// later Cancel, anyone's): a Don't Save it kept for that quit is forgotten there.
  using QuitHolder = std::function<bool(std::function<void()> resume)>;
  std::uint64_t addQuitHolder(QuitHolder holder, std::function<void()> quitEnded = {});
  void removeQuitHolder(std::uint64_t token);
  /// What a holder's resume runs: the program's Quit command (none: nothing).
  void setQuitCommand(std::function<void()> command) { quitCommand_ = std::move(command); }
  bool skipsFirstStepsDialog() const { return skipsFirstStepsDialog_; }

  // ---- Opening ----
  ODDocumentPtr makeDocument() override;
  /// Nil with 3072 during a modal run (format choice kept), for a missing path and for
  /// a folder or package (a folder goes to the browser); a file opens through the
  /// inherited open with skipsOpenDialogs set to skipDialogs for the while. The format
  /// choice goes back to 1 after every attempt but the first case.
  ODDocumentPtr openODDocumentWithContentsOfURL(const std::string& url, bool display, bool skipDialogs,
                                                ODError* error);
  /// The same with dialogs.
  ODDocumentPtr openDocumentWithContentsOfURL(const std::string& url, bool display, ODError* error) override;
  /// The open panel: every file may be chosen; OK keeps the chosen format for the next open.
  std::optional<ODOpenPanelAnswer> runModalOpenPanel() override;
  std::int32_t openFormatType() const { return openFormatType_; }
  bool skipsOpenDialogs() const { return skipsOpenDialogs_; }
  void setSkipsOpenDialogs(bool on) { skipsOpenDialogs_ = on; }
  /// The browser's double-click: by "ODBrowserRedirectDoubleClickMode".
  void openFiles(const std::vector<std::string>& paths);
  void openFiles(const std::vector<std::string>& paths, std::int64_t redirectMode);
  /// A browser at the folder, noted as recent.
  void openPathInBrowser(const std::string& path);

  // ---- Documents ----
  void addDocument(const ODDocumentPtr& document) override;
  void removeDocument(ODDocument* document) override;
  /// Replaces an open document by the file, in the same windows; the old one stays
  /// when the file cannot be read.
  bool replaceDocument(ODImageDocument* document, const std::string& url);
  void duplicateDocument(ODImageDocument* document, const std::string& name);
  /// A new, edited document holding a copy of the image under exactly that name.
  ODImageDocumentPtr makeDocumentCopy(ODImageDocument* document, const std::string& name);
  /// That image resource of the resource file as a new, unchanged document named after
  /// the file and the resource ("name PICT_128"); null, with the user told, when it
  /// cannot be read.
  ODImageDocumentPtr newDocumentFromResourceFile(const ResourceListEntry& item, const FSRef& file);
  /// Whether the file's resource fork holds images the loader can read.
  static bool fileHasResourceImages(const std::string& path);
  /// The general pasteboard's picture as a new image named "From Clipboard" (made unique),
  /// with its window, marked changed: nothing of it is saved yet. Null when the
  /// pasteboard holds no picture.
  ODImageDocumentPtr newDocumentFromClipboard();

  // ---- New documents made from an open image ----
  // Each asks the loader for the new image and, when it makes one, adds it as a new,
  // edited document with its window shown; each answers the documents it added (none when
  // the loader could not make the image: nothing is added then).
  std::vector<ODImageDocumentPtr> doNewDocumentByEXIFThumbnail(ODImageDocument* source);
  std::vector<ODImageDocumentPtr> doNewDocumentByFLIRData(ODImageDocument* source);
  /// The selection's pixels (and alpha) as a new picture under the name made unique; none
  /// without a selection.
  std::vector<ODImageDocumentPtr> makeDocumentFromSelection(ODImageDocument* source, const std::string& name);
  /// The source's alpha channel as a grey picture in a mask document linked to it (edits
  /// there go back into the alpha), under the source's name and unchanged: the mask is
  /// never saved on its own. None without an alpha channel.
  std::vector<ODImageDocumentPtr> makeDocumentWithAlphaMaskForMasterImage(ODImageDocument* source);
  /// Named "<source> (Floyd-Steinberg)", or "<source> (Atkinson)" with the flag off.
  std::vector<ODImageDocumentPtr> duplicateDocumentByFloydSteinberg(ODImageDocument* source,
                                                                    bool isFloydSteinbergAlgorithm);
  /// Index 1 to 7: "<source> (2x2 Dither)" to "(8x8 Dither)"; another index keeps the name.
  std::vector<ODImageDocumentPtr> duplicateDocumentByDither(ODImageDocument* source, std::int64_t ditherMatrixIndex);
  std::vector<ODImageDocumentPtr> duplicateDocumentByOrderedDither(ODImageDocument* source, std::int64_t kind);
  /// The images of every open image document, in list order, joined at the source's
  /// size with the orientation as the joining mode.
  std::vector<ODImageDocumentPtr> newDocumentsByConcatForDocument(ODImageDocument* source, std::int64_t orientation);
  /// The two images combined by the image calculator, under exactly that name.
  std::vector<ODImageDocumentPtr> newDocumentsByImageCalculator(ODImageDocument* first, ODImageDocument* second,
                                                                const std::string& name);
  /// One document per channel: "<source> - Red" ... for RGB, "- Cyan" ... "- Black" for
  /// CMYK; other colour spaces keep the untitled names.
  std::vector<ODImageDocumentPtr> newDocumentsByChannelsSplitForDocument(ODImageDocument* source);
  std::vector<ODImageDocumentPtr> newDocumentByChannelsJoinForDocument(ODImageDocument* source);
  /// The differences of two pictures of one size and depth, brightened by the stored
  /// compare factor, named after the first; none for pictures that differ in either.
  std::vector<ODImageDocumentPtr> newDocumentForComparePicture(const std::shared_ptr<ODImageDocumentDataBridge>& first,
                                                              const std::shared_ptr<ODImageDocumentDataBridge>& second);
  /// Every film frame in one picture, "<source> - Frames".
  std::vector<ODImageDocumentPtr> newDocumentByMoveAllFrameForDocument(ODImageDocument* source);
  /// The frames of the source's movie as an animation, "<source> (Animation)"; the movie
  /// stays open.
  std::vector<ODImageDocumentPtr> makeDocumentFromMovie(ODImageDocument* source);
  /// A new, edited document of the data shown under the base name, or under the base name
  /// followed by a blank and the first free number from 2 when a document has that name.
  ODImageDocumentPtr newDocumentWithImageData(std::shared_ptr<ODImageDocumentDataBridge> data, const std::string& name,
                                              ODNewDocumentOrigin origin);
  /// A copy of the bitmap (still the caller's) under a name made unique among the documents.
  std::vector<ODImageDocumentPtr> newDocumentWithContext(CGContextRef context, const std::string& name,
                                                         std::int64_t xDpi, std::int64_t yDpi);
  /// Adds the data as a new document with its window shown; a non-empty name becomes its
  /// display name (and the image's file name). A document of an origin that is made
  /// without a file counts as edited until it is saved; the others start unchanged.
  ODImageDocumentPtr addNewImageDocument(std::shared_ptr<ODImageDocumentDataBridge> data, const std::string& name,
                                         ODNewDocumentOrigin origin);
  /// The one road of every new document that is not read from a file, of any kind: named
  /// (a non-empty name), marked by its origin's rule, listed and shown in its windows.
  void addNewDocument(const ODDocumentPtr& document, const std::string& name, ODNewDocumentOrigin origin);

  /// While the application autosaves ("ODSupportAutoSave"), every edited document
  /// with a file is saved in place; a file that cannot be written back gets the
  /// view-only error with its recovery. The application calls this now and then.
  void autosaveEditedDocuments();

  /// Whether the text is a web address to fetch an image from: ten characters or more
  /// that parse as an http, https or ftp URL with a host (no blanks or control characters).
  static bool isWebUrl(const std::string& text);
  /// The address with every byte outside the URL characters percent-escaped as UTF-8
  /// (é becomes %C3%A9; escapes already there stay); none when it is not a web address.
  static std::optional<std::string> escapedWebUrl(const std::string& text);

  // ---- Commands on all documents ----
  /// Saves every edited document in list order (in place, or through its save panel when
  /// it has no file) with the JPEG and JPEG 2000 option dialogs switched off; the two
  /// settings hold their earlier values again once the last save has ended.
  void saveAllDocuments();
  /// Save all, but the first edited document without a file is named in its save panel
  /// first; every other document without a file is then saved beside it under its display
  /// name and that file's extension. A cancelled panel ends the run there.
  void forceSaveAllDocuments();
  /// Writes every open document into the folder under its display name made safe as a
  /// file name: a document whose own file is there is saved in place, the others are
  /// written there as copies and keep their files. The failures are listed in one alert;
  /// answers the display names of the documents that could not be written.
  std::vector<std::string> forceSaveAllDocumentsTo(const std::string& folder);
  /// Closes every image document that has no unsaved changes, asking nothing.
  void closeAllDocuments();
  /// The first window of each image document, in list order, while more than one
  /// carries an alignment pin: the first two pinned ones; none otherwise.
  std::optional<std::pair<ODWindowControllerPtr, ODWindowControllerPtr>> alignPair() const;
  bool canAlignTwoImages() const { return alignPair().has_value(); }
  /// Whether at least two image documents are open (the pages a merge joins).
  bool canMergeScannedPages() const { return imageDocumentCount() >= 2; }
  /// Whether at least one image document is open.
  bool documentWindowsExists() const { return imageDocumentCount() >= 1; }
  std::size_t imageDocumentCount() const;
  /// Runs the align dialog (the interface's alignImages service) with the first two
  /// pinned image windows; nothing with fewer than two.
  void alignTwoImages();
  /// Every open image after the first appended to it as a frame (the first made an
  /// animation when it is none), after asking when any open picture is not an unchanged
  /// scanned page; the single pages then close, those with changes of their own through
  /// their save question. A page that could not be appended keeps every document open,
  /// with the user told.
  void mergeScannedPages();
  /// Whether the merge may go on: yes at once when every open picture is an unchanged
  /// scanned page, else the user's answer to a question naming the others (Cancel first).
  bool mergeMayTakeEveryPicture() const;
  /// Merges the images of the folder sample by sample, kind 0 mean, 1 maximum, 2 minimum,
  /// 3 AND, 4 OR, 5 XOR, as a job without a stop button ("Merging Images…"). The result
  /// opens as a new, unchanged document; without one (no mergeable image) the user is
  /// told so. Done hears the new document (null without one) on the main thread.
  void mergeFolderToFile(const std::string& folder, std::int32_t kind,
                         std::function<void(const ODImageDocumentPtr&)> done = {});
  /// Whether an application command (its action name) may run now: nothing while a slide
  /// show fills the screen; the save-all commands while a document has unsaved changes,
  /// modal window or not; the others only without a modal window, the clipboard commands
  /// with a picture or a web address there, the slide-show commands while no show runs,
  /// Browse with a folder to show, merging scanned pages with two images and close all
  /// with one. Other actions: true.
  bool validateApplicationCommand(const std::string& action) const;

  /// Asks "Do you really want to copy %ld files?" and, on Copy, copies the files into the
  /// folder as a job with a stop button. Done hears, on the main thread, the names of the
  /// files that could not be copied (also told in one alert); nothing when not confirmed.
  void copyListToFolder(const std::vector<std::string>& paths, const std::string& folder,
                        std::function<void(const std::vector<std::string>& failed)> done = {});
  /// The copy job: each file goes into the folder under its name or, when that is taken,
  /// the first free "name_n.ext" from n = 2; nothing there is replaced. Reports "Processing
  /// file: %@" and the percentage done after each file, stops when the cancel byte is set
  /// and ends with code 255. Answers the names of the files it could not copy.
  static std::vector<std::string> copyListToFolderOperation(const std::vector<std::string>& paths,
                                                            const std::string& folder, ProgressCallback progress,
                                                            void* context);

  // ---- The scripts menu ----
  struct ScriptMenuEntry {
    std::string title;  // the file name without its extension
    std::string path;
    /// Why the entry is listed disabled (a saved batch that cannot be read); empty when
    /// it can be chosen.
    std::string unavailable;
  };
  struct ScriptMenuEntries {
    std::vector<ScriptMenuEntry> scripts;  // run by performScript:
    std::vector<ScriptMenuEntry> batches;  // applied by performBatch:
  };
  /// The files the scripts menu lists, each group sorted by title without regard to
  /// case: below the support folder's "Scripts", at any depth, files of type 'APPL',
  /// 'TEXT' or 'osas', executable files and ".scpt" files; below "Actions" the saved
  /// batches (type 'AKTI'). A missing or unreadable folder lists nothing.
  static ScriptMenuEntries scriptMenuEntries();
  /// Starts the script as a program of its own, with no arguments and no shell between;
  /// a file that is gone, not executable or does not start is reported in an alert.
  bool performScript(const std::string& path);
  /// Shows the support folder's "Scripts" folder in the file manager, made first when missing.
  void openScriptFolder();
  /// The folder the last save panel of the run saved into (force save all's folder).
  const std::string& currentDirectory() const { return currentDirectory_; }
  /// A display name as a file name of one folder: separators become "_", leading dots
  /// and blanks go; an empty result is "Untitled".
  static std::string safeFileNameForDisplayName(const std::string& displayName);

  // ---- Services: files other programs hand over (the paths in their order) ----
  // Each path is treated on its own and a failing one does not stop the next; what a
  // service that changes files could not do is kept for the answer (takeServiceFailures).
  /// Each path (links resolved) opened and shown: a file as a document, a folder in a browser.
  void serviceOpenInOrdalith(const std::vector<std::string>& paths);
  /// A browser window per path: at a folder, or at a file's folder with the file
  /// selected; packages are skipped.
  void serviceShowInOrdalithBrowser(const std::vector<std::string>& paths);
  /// One slide show of the paths that are not packages; nothing when none remains.
  void serviceShowInOrdalithSlideshow(const std::vector<std::string>& paths);
  /// A custom icon and preview for each file; "ODSaveOptionPreviewWithIcon" stays on.
  void serviceCreateIconPreview(const std::vector<std::string>& paths);
  /// Each file's resource fork removed (its dates kept).
  void serviceHusker(const std::vector<std::string>& paths);
  /// Each file's creation and modification dates set from its capture date.
  void serviceSetFileDateToExifDate(const std::vector<std::string>& paths);
  /// Each JPEG file turned upright by its EXIF orientation.
  void serviceRotateFileToExif(const std::vector<std::string>& paths);
  /// Asks which metadata to remove (the interface's remove-metadata dialog); confirmed,
  /// every file loses the same kinds.
  void serviceRemoveMetadata(const std::vector<std::string>& paths);
  /// The sentences of the files the last services left as they were (each names its
  /// file and why), taken: the caller's answer is a failure then.
  std::vector<std::string> takeServiceFailures() { return std::exchange(serviceFailures_, {}); }
  /// The files a service left as they were because nothing in them was to change.
  std::vector<std::string> takeServiceUnchanged() { return std::exchange(serviceUnchanged_, {}); }
  /// Whether the user cancelled a dialog of the last service (the service stopped there
  /// and changed no file after it), taken: the caller's answer is the user's cancel then.
  bool takeServiceCancelled() { return std::exchange(serviceCancelled_, false); }

  // ---- Browsers ----
  /// The interface's maker of browser windows; none leaves the application without.
  static void setBrowserWindowFactory(ODBrowserWindowFactory factory);
  /// A new browser at the path (or the stored folder), shown and listed; false while the
  /// application has no browser (the user is told so). It asks nothing: a script's
  /// browser, a Service's and those a start restores never put up a question.
  bool addNewBrowser(bool noteAsRecent, const std::optional<std::string>& path);
  /// The user opened a browser by hand (a menu, the welcome window, the browser's own New
  /// Browser): the photo services' question comes after it, once a start.
  void browserOpenedByUser();
  /// While "ODShowBrowserPhotoServiceNote" is on: asks whether to set up the photo
  /// services' accounts ("Later" or "Show Accounts Manager"; Escape and the title bar
  /// answer Later); the suppression box turns the preference off.
  void askForPhotoServiceAccounts();
  /// The browser windows open, oldest first.
  const std::vector<std::shared_ptr<ODBrowserWindowHandle>>& browsers() const { return browsers_; }
  /// The folder the launch named to browse ("-browser FOLDER"), when something exists
  /// there; none otherwise.
  static std::optional<std::string> launchBrowserPath();
  /// A browser at the last browsed folder (or at the volumes while the browser discovers
  /// them, "ODBrowserAutomaticVolumesDiscovery"); false, opening nothing, when there is
  /// neither: the caller asks for a folder then.
  bool showBrowser();
  /// A browser at the folder in flat view, not noted among the recent browsers.
  bool addNewFlatBrowser(const std::string& folder);
  /// The window closed: it leaves the list and its folder becomes a recent browser.
  void browserWindowWillClose(ODBrowserWindowHandle* browser);
  int maximumRecentBrowsersCount() const { return maximumRecentDocumentCount(); }
  void noteNewRecentBrowserAtPath(const std::string& path);
  std::vector<std::string> recentBrowsersPaths() const;
  void clearRecentBrowsers();

  // ---- Menus ----
  /// Save All, Force Save All and Duplicate show while the application does not
  /// autosave; the menu reads this.
  bool showsSaveAllCommands() const { return showsSaveAllCommands_; }
  void updateFileSubmenu();
  /// Told whenever a menu's state may have changed.
  void setMenuChangeHandler(std::function<void()> handler) { menuChanged_ = std::move(handler); }

  // ---- Preference changes ----
  /// The undo preference ("allowsUndo") changed.
  void allowsUndoDidChange();
  /// A standard user default the controller follows changed.
  void standardUserDefaultDidChange(const std::string& key);

 private:
  void registerObservers();
  void unregisterObservers();
  void noteMenuChange();
  std::int32_t openFormatType_ = 1;
  bool skipsOpenDialogs_ = true;
  bool askedForPhotoServiceAccounts_ = false;
  bool skipsFirstStepsDialog_ = false;
  bool isTerminating_ = false;
  bool showsSaveAllCommands_ = true;
  std::function<void(bool)> terminateDelegate_;
  std::vector<std::pair<std::uint64_t, QuitHolder>> quitHolders_;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> quitEndedListeners_;
  bool askTerminate();
  std::uint64_t nextQuitHolder_ = 0;
  std::function<void()> quitCommand_;
  std::function<void()> menuChanged_;
  std::vector<std::shared_ptr<ODBrowserWindowHandle>> browsers_;
  std::vector<std::uint64_t> preferenceTokens_;
  std::vector<std::uint64_t> defaultsTokens_;
  std::uint64_t autoSaveToken_ = 0;
  std::string currentDirectory_;
  std::vector<std::string> serviceFailures_;
  std::vector<std::string> serviceUnchanged_;
  bool serviceCancelled_ = false;
  /// The Quit's questions are being asked (a Service that opens waits for no answer).
  bool terminating_ = false;
};

}  // namespace od
