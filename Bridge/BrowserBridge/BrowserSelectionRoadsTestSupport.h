// How each item of the browser's menus, context menus and toolbar reads the selection:
// the table both sides check. The browser's own test walks the menus as built and fails
// an item without a row; the selection test proves each row's consumer, command or test.
#pragma once

#include <string>

namespace od::test {

// How each browser menu item reads the selection's pictures. Items that take the selection
// out of the browser name the row of this file's tables that drives them (a consumer or a
// command that writes a picture of the file) or the test that proves their own skip road;
// the others say why they hand no picture on. A row ending at a menu covers its items.
enum class Road { consumer, command, elsewhere, none };
// One row of the table: an item's full menu path, how it reads the selection, and a text whose
// meaning depends on that road. A maintainer who adds a browser command adds a row here, or relies
// on the row of a menu above it. The fields are plain pointers to string literals, so the table
// owns nothing and its rows can be handed out by address.
struct MenuRoad {
  // The path from the menu's title down to the item, its parts joined by " > ", as in "File >
  // Share > E-Mail". It is compared byte for byte, so the spelling has to match the menu as built,
  // with the ellipsis as the single character … and not three dots. A path may also stop at a menu
  // or submenu.
  const char* item;
  // Decides how the text in the next field is to be read, so the two are changed together. Moving
  // a row from none to elsewhere, for instance, means replacing a reason by the name of a test.
  Road road;
  // For consumer and command this is the title of the row that drives the item, for elsewhere it
  // is a test written as "Suite, Name", and for none it is a reason in words. "FTPServer,
  // TheSelectionIsPublishedOnlyAsWholePictures" is therefore the test of that name in the suite
  // FTPServer. Nothing ties these texts to the tests at compile time, so renaming a test means
  // changing its text here as well.
  const char* by;
};
// The texts used by several rows are kept as constants, so that a changed reason or a renamed test
// is put right in one place. This one is a reason and stands only in rows with Road::none;
// commands that write into the file and have a test of their own use kInFileWorker instead.
inline const char* const kMetadataOnly = "reads and writes the files' metadata, never their pictures";
// A reason for Road::none. Commands that copy or move but have a test for what they leave behind
// do not use it: "Edit > Copy To…" names kCopyAndMove although the Edit menu as a whole has this
// reason.
inline const char* const kFilesAsTheyAre = "copies, links, renames, locks or moves the files as they are";
inline const char* const kNoSelection = "works without the selection (a new window, document, folder or panel)";
// These items pass over the check for whole pictures because a damaged file is reported in the
// window it opens, not in a notice about the selection.
inline const char* const kOwnWindow = "opens each file in a window of its own, which tells that file's damage";
// The title of a consumer row, not a test, so it belongs to rows with Road::consumer. The queue
// and the movie export have tests of their own, named by kPrintQueue and kMovie, and are entered
// as elsewhere.
inline const char* const kPrintMovieShow = "Print, movie and slide-show reads";
inline const char* const kCopyAndMove = "CopyAndMove, EachItemNotTransferredIsNamedInOneNotice";
inline const char* const kPicturePackage = "PicturePackageSelection, OnlyWholePicturesJoinTheListAndTheRestAreNamedOnce";
// The copies that write numbered names have this test of their own, apart from kCopyAndMove,
// because the name that is checked has to be the name that is written.
inline const char* const kNumberedCopy = "CopyAndMove, NumberedNamesAreCheckedAsTheNamesWritten";
// Shared by Quick Convert in the File menu and in the Convert Menu, since both paths lead to one
// command.
inline const char* const kQuickConvert = "QuickConvertServices, SkipsAndNamesEachDamagedFileOnce";
/// The roads that take a selection's files in a run of their own, whose tests hold a link
/// and its target and a hard link among the files (each taken once, and said so); their
/// pictures are read as the consumers of prints, movies and mail read them.
inline const char* const kPrintQueue = "PrintJobs, EntriesThatAreNoFileToPrintAreNamedNotQueued";
// Used by "File > Export Slide Show to Movie…" and "Image > Export as Movie…" alike. The test
// behind it covers damaged files getting no slide and being named once.
inline const char* const kMovie = "SlideShowMovieExport, DamagedFilesGetNoSlideAndAreNamedOnce";
inline const char* const kMail = "EmailPreparation, MailGoesToXdgEmailUnlessNoProgramIsChosen";
// A reason for Road::none: the other program reads the file itself, so no picture passes through
// this one.
inline const char* const kOtherProgram = "hands the files to another program or the file manager as they are";
inline const char* const kFileCommandWorker = "OddEntries, EveryFileCommandsWorkerEndsAtOnceAndWritesNothingThere";
/// The workers that write into a file's metadata (or its dates from its EXIF), every one
/// the helper declares, over the kinds of file that do not read whole.
inline const char* const kInFileWorker = "OddEntries, InFileMetadataWorkersLeaveAndNameFilesThatDoNotReadWhole";
// The order of the rows has no effect on a lookup, because roadOf picks the deepest path that
// covers an item. A menu's row is a default for its items, and a longer row overrides it: "EXIF"
// sends its items to kInFileWorker, while "EXIF > Export KML File…" is a consumer. File and Image
// have no row of their own, so a new item directly in them finds nothing until it gets a row,
// whereas a new item in Edit silently takes the reason given for Edit.
inline const MenuRoad kMenuRoads[] = {
    {"Edit", Road::none, kFilesAsTheyAre},
    {"Edit > Copy To…", Road::elsewhere, kCopyAndMove},
    {"Edit > Copy Interleaved To…", Road::elsewhere, kNumberedCopy},
    {"Edit > Copy Mixed To…", Road::elsewhere, kNumberedCopy},
    {"Edit > Move To…", Road::elsewhere, kCopyAndMove},
    {"View", Road::none, "changes what the window shows; its previews hand no picture on"},
    {"Go", Road::none, "moves the window between folders"},
    {"Window", Road::none, "arranges the program's windows"},
    {"Metadata", Road::elsewhere, kInFileWorker},
    {"GPS", Road::elsewhere, kInFileWorker},
    {"EXIF", Road::elsewhere, kInFileWorker},
    {"EXIF > Rotate JPEG by EXIF Orientation", Road::command, "Rotate JPEG by EXIF Orientation"},
    {"EXIF > Export KML File…", Road::consumer, "EXIF > Export KML File"},
    {"EXIF > Export GPX File…", Road::consumer, "EXIF > Export GPX File"},
    {"GPS > Apply Track", Road::elsewhere, "ContainerMetadata, TrackAndDateRunsTakeEachFileOnceAndLeaveCutOnes"},
    {"GPS > Apply Track without Interpolation", Road::elsewhere,
     "ContainerMetadata, TrackAndDateRunsTakeEachFileOnceAndLeaveCutOnes"},
    {"Metadata > Dates > Interpolate Missing EXIF Dates", Road::elsewhere,
     "ContainerMetadata, TrackAndDateRunsTakeEachFileOnceAndLeaveCutOnes"},
    {"Scripts > Open Scripts Folder", Road::none, kNoSelection},
    {"Folder Tree Menu", Road::none, "acts on the clicked folder, not the selection"},
    {"File > Align Two Images…", Road::none, "aligns two open image windows"},
    {"File > Attach to E-Mail…", Road::elsewhere, kMail},
    {"File > Share > E-Mail", Road::elsewhere, kMail},
    {"File > Share > Web Server", Road::elsewhere, "FTPServer, TheSelectionIsPublishedOnlyAsWholePictures"},
    {"File > Share > Flickr", Road::consumer, "Share > upload"},
    {"File > Share > Google+…", Road::consumer, "Share > upload"},
    {"File > Share > Upload to DPHOTO…", Road::consumer, "Share > upload"},
    {"File > Share > Upload to Locr…", Road::consumer, "Share > upload"},
    {"File > Share > Sign In to DPHOTO…", Road::none, "signs in to the service; takes no file"},
    {"File > Share > Sign In to Flickr…", Road::none, "signs in to the service; takes no file"},
    {"File > Share > Sign In to Google+…", Road::none, "signs in to the service; takes no file"},
    {"File > Share > Sign In to Locr…", Road::none, "signs in to the service; takes no file"},
    {"File > Auto Convert…", Road::none, "converts what its watched folders receive, not the selection"},
    {"File > Quick Convert", Road::elsewhere, kQuickConvert},
    {"Convert Menu", Road::none, "chooses Quick Convert's format, destination or batch; converts nothing itself"},
    {"Convert Menu > Quick Convert", Road::elsewhere, kQuickConvert},
    {"Drop Area Menu", Road::none, kFilesAsTheyAre},
    {"Drop Area Menu > Copy with Index To…", Road::elsewhere, kNumberedCopy},
    {"Drop Area Menu > Move To…", Road::elsewhere, kCopyAndMove},
    {"Drop Area Menu > Copy To…", Road::elsewhere, kCopyAndMove},
    {"Drop Area Menu > Open Selection…", Road::none, "reads a saved list of paths into the drop area"},
    {"Drop Area Menu > Picture Package…", Road::elsewhere, kPicturePackage},
    {"Drop Area Menu > E-Mail…", Road::elsewhere, kMail},
    {"Drop Area Menu > Slide Show", Road::consumer, kPrintMovieShow},
    {"Toolbar > Back", Road::none, "moves between folders"},
    {"Toolbar > Forward", Road::none, "moves between folders"},
    {"Toolbar > Icons", Road::none, "changes what the window shows"},
    {"Toolbar > List", Road::none, "changes what the window shows"},
    {"Toolbar > Flow", Road::none, "changes what the window shows"},
    {"Toolbar > Search", Road::none, "finds files by name; reads no picture"},
    {"Toolbar > Action", Road::none, "opens the Toolbar Action Menu"},
    {"Toolbar > Share", Road::none, "opens the File menu's Share menu"},
    {"Toolbar > Convert", Road::none, "opens the Convert Menu"},
    {"Toolbar > Slide Show", Road::consumer, kPrintMovieShow},
    {"Toolbar Slide Show Menu", Road::consumer, kPrintMovieShow},
    {"Toolbar Action Menu > Move Folders", Road::elsewhere, kCopyAndMove},
    {"Toolbar Action Menu > Move Folders > Define Move Folders…", Road::none, kNoSelection},
    {"Toolbar Action Menu > Open With", Road::none, kOtherProgram},
    {"File > Close Window", Road::none, kNoSelection},
    {"File > Move to Trash", Road::none, kFilesAsTheyAre},
    {"File > Move Shown Folder to Trash", Road::none, "acts on the shown folder, not the selection"},
    {"File > Open With", Road::none, kOtherProgram},
    {"File > Open with Default Application", Road::none, kOtherProgram},
    {"File > Reveal in File Manager", Road::none, kOtherProgram},
    {"Image > Extract JPEG from RAW", Road::elsewhere,
     "ContainerMetadata, ExtractJPEGFromRAWNamesEachFileItExtractsNothingFrom"},
    {"Image > Fix Length of Recovered JPEGs", Road::elsewhere, "OddEntries, LengthRepairNamesEachFileItMadeNoCopyOf"},
    {"File > Catalog > HTML Catalog…", Road::elsewhere, "HTMLCatalogTest, DamagedAndUnreadableFilesTakeNoCellAndAreNamedOnce"},
    {"File > Catalog > Picture Catalog…", Road::elsewhere, "PictureCatalogTest, DamagedFilesTakeNoCellAndAreNamedOnce"},
    {"File > Catalog > Print Catalog…", Road::consumer, kPrintMovieShow},
    {"File > Print Catalog…", Road::consumer, kPrintMovieShow},
    {"File > Print Folder…", Road::elsewhere, kPrintQueue},
    {"File > Print…", Road::elsewhere, kPrintQueue},
    {"File > Export Slide Show to Movie…", Road::elsewhere, kMovie},
    {"Image > Export as Movie…", Road::elsewhere, kMovie},
    {"File > Slide Show…", Road::consumer, kPrintMovieShow},
    {"File > Slide Show with Find…", Road::consumer, kPrintMovieShow},
    {"File > Continue Slide Show", Road::consumer, kPrintMovieShow},
    {"Image > Slide Show", Road::consumer, kPrintMovieShow},
    {"Image > Full Screen", Road::consumer, kPrintMovieShow},
    {"File > Export > Apple TV…", Road::consumer, "Export > Apple TV"},
    {"File > Export > Crop for Photo Service…", Road::consumer, "Export > Crop for Photo Service"},
    {"File > Export > DCF Folder…", Road::consumer, "Export > DCF Folder"},
    {"File > Export > Picture Frame…", Road::consumer, "Export > Picture Frame"},
    {"File > Export > jAlbum…", Road::consumer, "Export > jAlbum"},
    {"File > Export > IPTC Texts…", Road::consumer, "Export > IPTC Texts"},
    {"File > Find Duplicate Files…", Road::none, "reads only small previews and writes nothing"},
    {"File > Merge Folder", Road::none, "reads a folder chosen in its panel, not the selection"},
    {"File > Picture Package…", Road::elsewhere, kPicturePackage},
    {"Image > Picture Package…", Road::elsewhere, kPicturePackage},
    {"Thumbnail Menu > Picture Package…", Road::elsewhere, kPicturePackage},
    {"File > Open", Road::none, kOwnWindow},
    {"Thumbnail Menu > Open", Road::none, kOwnWindow},
    {"Image > Open in Varnel", Road::none, kOwnWindow},
    {"Thumbnail Menu > Fast Preview", Road::none, kOwnWindow},
    {"File > Get Info…", Road::none, kMetadataOnly},
    {"File > Copy List to Folder…", Road::none, kFilesAsTheyAre},
    {"File > Duplicate", Road::none, kFilesAsTheyAre},
    {"File > Make Alias", Road::none, kFilesAsTheyAre},
    {"File > Rename", Road::none, kFilesAsTheyAre},
    {"File > Rename by Pattern…", Road::elsewhere, "QuickConvert, ScriptedFilesConvertAndRename"},
    {"File > Toggle Lock/Unlock State", Road::none, kFilesAsTheyAre},
    {"File > New Folder with Selection…", Road::none, kFilesAsTheyAre},
    {"File > Sort into Subfolders", Road::elsewhere, "SortIntoFolders, EveryEntryLeftWhereItWasIsNamed"},
    {"File > Show Original", Road::none, kFilesAsTheyAre},
    {"Thumbnail Menu", Road::none, kFilesAsTheyAre},
    {"File > Browse", Road::none, kNoSelection},
    {"File > Browse Folder Flat…", Road::none, kNoSelection},
    {"File > Browse Folder…", Road::none, kNoSelection},
    {"File > New Browser Window", Road::none, kNoSelection},
    {"File > New Folder", Road::none, kNoSelection},
    {"File > New QR Code…", Road::none, kNoSelection},
    {"File > New from Clipboard", Road::none, kNoSelection},
    {"File > New…", Road::none, kNoSelection},
    {"File > Open URL…", Road::none, kNoSelection},
    {"File > Open…", Road::none, kNoSelection},
    {"File > Page Setup…", Road::none, kNoSelection},
    {"File > Rename Folder…", Road::none, kNoSelection},
    {"File > Import", Road::none, kNoSelection},
    {"File > Import…", Road::none, kNoSelection},
    {"File > Import All…", Road::none, kNoSelection},
    {"File > Save All", Road::none, "saves the open image windows"},
    {"File > Force Save All", Road::none, "saves the open image windows"},
    {"File > Force Save All To…", Road::none, "saves the open image windows"},
    {"File > Export Pages as PDF…", Road::none, "exports the pages of the document in front"},
    {"Image > Rotate Clockwise", Road::command, "Rotate Clockwise"},
    {"Image > Rotate Counterclockwise", Road::command, "Rotate Counterclockwise"},
    {"Image > Rotate 180°", Road::command, "Rotate 180"},
    {"Image > Flip Horizontal", Road::command, "Flip Horizontal"},
    {"Image > Flip Vertical", Road::command, "Flip Vertical"},
    {"Image > Create Preview", Road::command, "Create Preview"},
    {"Image > Create Preview Turned 90°", Road::command, "Create Preview"},
    {"Image > Create Preview Turned 270°", Road::command, "Create Preview"},
    {"Image > Add Image as Folder Icon", Road::command, "Add Image as Folder Icon"},
    {"Image > Create Icon Set", Road::elsewhere, "IconSetsTest, PartsThatDoNotReadWholeAreNamedOnceAndNeverPacked"},
    {"Image > Change Type and Creator…", Road::none, kMetadataOnly},
    {"Image > Edit Comment…", Road::elsewhere, kInFileWorker},
    {"Image > Insert Profile…", Road::elsewhere, "FileCommands, InsertProfileNamesEachFileItLeavesWithItsReason"},
    {"Image > JPEG Resolution…", Road::elsewhere, kInFileWorker},
    {"Image > Mark Possible HDR Images", Road::none, kMetadataOnly},
    {"Image > Remove JPEG Metadata…", Road::elsewhere, kInFileWorker},
    {"Image > Remove Resource Fork", Road::none, kMetadataOnly},
};

/// The row for the item: its own, else that of the nearest menu above it; null for none.
inline const MenuRoad* roadOf(const std::string& item) {
  // Stays null until a row covers the item, which is also the answer for an item that no row
  // covers.
  const MenuRoad* found = nullptr;
  // The whole table is walked without stopping at the first match, as a deeper row may stand after
  // its menu's row or before it.
  for (const MenuRoad& row : kMenuRoads) {
    const std::string at = row.item;
    // A row covers its own path and the paths below it. rfind with position 0 tests only the start
    // of the item, and the separator added to the row makes the match end at a whole part: "File >
    // Import" covers "File > Import > Camera" but not "File > Import All…", which merely begins
    // with the same letters.
    const bool covers = item == at || item.rfind(at + " > ", 0) == 0;
    // Covering rows are all beginnings of the same item, so the longer one is the deeper one. For
    // "Drop Area Menu > Move To…" the row "Drop Area Menu" is found first and then gives way to
    // the item's own row, which changes the answer from none to elsewhere. The comparison is
    // strict, so of two rows with the same path the earlier one stays.
    if (covers && (!found || at.size() > std::string(found->item).size())) found = &row;
  }
  // Points into the table itself, which lasts as long as the program; the caller neither frees it
  // nor needs a copy.
  return found;
}

}  // namespace od::test
