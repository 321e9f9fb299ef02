/*
 * Builds a catalogue from a list of picture files, either as web pages with thumbnails, linked
 * images and one sub page per image, or as pages drawn as pictures. beginCatalogRun reads the
 * settings and makes the folders, addFileToCatalog adds cells file by file, finishCatalogPage
 * closes a full page, and completeCatalogRun has to come last. All of them share one
 * HTMLCatalogRun. Web pages are held in memory until it is known what follows them, so that links
 * name pages that exist. Failures while adding a file set the context's abortValue, which becomes
 * the result of addFileToCatalog.
 */
#include "Backend/Shared/Batch/HTMLCatalog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "Backend/Formats/Further/CameraRawReader.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Shared/Batch/BatchKindSupport.h"
#include "Backend/Shared/Batch/PictureCatalog.h"
#include "Backend/Shared/Batch/StoredBatches.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/Preferences/PreferenceValues.h"
#include "Backend/Utils/CharacterSets.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Effects/MatrixFilters.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

constexpr int kCatalogSilentReportMode = 2;
// Used for the linked images and the cells of picture pages too, not just for the web thumbnails.
constexpr SInt32 kThumbnailScalingMethod = 2;
constexpr OSType kHTMLFileType = FOUR_CHAR_CODE("TEXT");

}  // namespace

/// The catalogue settings of one run, read once at its start.
struct HTMLCatalogSettings {
  // These initial values stand when the context has no parameter record; with one, the numbers are
  // read from it and raised to at least 1.
  SInt32 columns = 3, rows = 4, thumbWidth = 64, thumbHeight = 52;
  bool imagesFolder = false, linkThumbs = false;
  // 0 links a thumbnail to its sub page, any other value to the image itself, and 2 adds a script
  // that opens the image in a new window. Sub pages are made only for 0.
  SInt32 openKind = 0;
  bool newWindowBounds = false;
  // On a new window with bounds any value but 0 chooses the percentage. On a sub page only 1 does,
  // and the browser then scales the image to that share of the page.
  SInt32 widthKind = 0, widthPercent = 100;
  // The linked size is a box that larger images are scaled down into. Main format 1 turns every
  // linked image that is no JPEG into one. Thumbnail format 0 chooses by colour depth, 1 means
  // JPEG and anything else PNG.
  SInt32 linkedWidth = 0, linkedHeight = 0, mainImageFormat = 0, thumbFormat = 0;
  bool lowercase = false, square = false, sharpen = false, thumbFrame = false;
  RGBColor frameColor{};
  RGBColor squareColor{}, pageColor{}, textColor{}, link{}, alink{}, vlink{};
  // Below 2 the pages are linked by words, from 2 on by pictures; the value less 2 then selects
  // the picture set.
  SInt32 navigationKind = 0;
  bool frame = false;
  SInt32 borderWidth = 0, cellspacing = 0, align = 0;
  bool tabs = false, oneRow = false;
  // One byte: a carriage return for setting 0, a line feed for any other.
  char lineEnd = '\r';
  bool addLink = false, addALink = false, addVLink = false, robots = false;
  // Where the caption stands: 0 is below the image everywhere, 1 above it everywhere, 2 below on
  // index pages and above on sub pages, 3 the reverse of 2.
  SInt32 namePosition = 0;
  bool small = false, displayName = false, withExtension = false, withPath = false, underscores = false;
  // The last two flags keep the name, or the other caption lines, off the index pages; sub pages
  // show the lines in any case.
  bool iptc = false, dimension = false, fileSize = false, nameOnlySub = false, otherOnlySub = false;
  bool clickOnThumb = false, rowEnding = false, addAllPages = false;
  OSType creator = 0;
  /// The background picture's file name (copied beside the linked images); empty without.
  std::string background;
  std::string title, charset, head, body, afterBody, beforeBody, afterBodySub, beforeBodySub, author, description,
      keywords, language, beforeA, insideA, afterA, tipThumb, tipImage, tipNext, baseName, thumbsPath, imagesPath;
};

namespace {

// The fallback is used when there is no store or the key holds no string. An empty string that is
// stored comes back empty, which is why the charset below has a check of its own.
std::string defaultText(ODBContextManager* context, const char* key, const std::string& fallback = "") {
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  if (!d) return fallback;
  const PropertyValue v = d->objectForKey(key);
  const std::string* s = v.asString();
  return s ? *s : fallback;
}

HTMLCatalogSettings readHTMLCatalogSettings(ODBContextManager* context) {
  HTMLCatalogSettings s;
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (p) {
    // The column count later serves as a divisor for finding a cell's column, and both counts give
    // the cells of a page, so zero or a negative setting must not get through.
    s.columns = std::max<SInt32>(1, getParamKatalogXAnz(p));
    s.rows = std::max<SInt32>(1, getParamKatalogYAnz(p));
    s.thumbWidth = std::max<SInt32>(1, getParamKatalogThumbWidth(p));
    s.thumbHeight = std::max<SInt32>(1, getParamKatalogThumbHeight(p));
    s.imagesFolder = getParamCreateImagesFolder(p) == 1;
    s.linkThumbs = getParamLinkThumbsToImages(p) != 0;
    s.openKind = getParamHtmlImagesOpenKind(p);
    s.newWindowBounds = getParamKatalogNewWindowSetBounds(p) != 0;
    s.widthKind = getParamHtmlKatalogWidthKind(p);
    s.widthPercent = getParamHtmlKatalogWidthPercent(p);
    s.linkedWidth = getParamLinkedImageWidth(p);
    s.linkedHeight = getParamLinkedImageHeight(p);
    s.mainImageFormat = getParamKatalogMainImageFormat(p);
    s.thumbFormat = getParamHtmlKatalogThumbnailformat(p);
    s.lowercase = getParamHtmlKatalogLowercase(p) != 0;
    s.square = getParamKatalogThumbMakeSquare(p) == 1;
    s.squareColor = getParamKatalogSquareColor(p);
    s.sharpen = getParamKatalogThumbSharpen(p) != 0;
    s.thumbFrame = getParamKatalogThumbFrame(p) != 0;
    s.frameColor = getParamKatalogThumbFrameColor(p);
    s.pageColor = getParamKatalogColorPicture(p);
    s.textColor = getParamKatalogThumbColor(p);
    s.navigationKind = getParamNavigationKind(p);
    s.frame = getParamKatalogFrame(p) != 0;
    s.borderWidth = getParamHtmlBorderWidth(p);
    s.cellspacing = getParamHtmlCellspacing(p);
    s.align = getParamHtmlThumbAliasAlign(p);
    s.tabs = getParamKatalogTabs(p) == 1;
    s.oneRow = getParamKatalogInOneRow(p) != 0;
    s.lineEnd = getParamKatalogLineEnds(p) == 0 ? '\r' : '\n';
    s.addLink = getParamAddLink(p) != 0;
    s.addALink = getParamAddALink(p) != 0;
    s.addVLink = getParamAddVLink(p) != 0;
    s.link = getParamHtmlLink(p);
    s.alink = getParamHtmlALink(p);
    s.vlink = getParamHtmlVLink(p);
    s.robots = getParamHtmlRobots(p) != 0;
    s.namePosition = getParamCatalogNamePosition(p);
    s.small = getParamCatalogSmall(p) != 0;
    s.displayName = getParamKatalogDisplayName(p) == 1;
    s.withExtension = getParamKatalogDisplayNameWithExtension(p) != 0;
    s.withPath = getParamKatalogDisplayNameWithPath(p) == 1;
    s.underscores = getParamKatalogReplaceUnderscoreWithSpace(p) != 0;
    s.iptc = getParamKatalogDisplayIPTCCaption(p) != 0;
    s.dimension = getParamKatalogDisplayDimension(p) == 1;
    s.fileSize = getParamKatalogDisplayFileSize(p) == 1;
    s.nameOnlySub = getParamShowNameOnlyOnSubpage(p) != 0;
    s.otherOnlySub = getParamShowOtherOnlyOnSubpage(p) != 0;
    s.clickOnThumb = getParamCatalogClickOnThumb(p) != 0;
    s.rowEnding = getParamRowEndingAfterNavigation(p) != 0;
    s.creator = getParamKatalogCreatorHTML(p);
  }
  // Without an images folder there are no sub pages: the thumbnail opens the image.
  if (!s.imagesFolder && s.openKind == 0) s.openKind = 1;
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  s.addAllPages = d && d->boolForKey("ODHTMLCatalogAddAllPages");
  s.title = defaultText(context, "ODCatalogTitle");
  s.charset = defaultText(context, "ODCatalogCharset");
  // The charset is printed into each page and also steers the encoding of its text, so both have
  // to see the same value.
  if (s.charset.empty()) s.charset = "utf-8";
  s.head = defaultText(context, "ODHTMLHead");
  s.body = defaultText(context, "ODHTMLBody");
  s.afterBody = defaultText(context, "ODHTMLAfterBody");
  s.beforeBody = defaultText(context, "ODHTMLBeforeBody");
  s.afterBodySub = defaultText(context, "ODHTMLAfterBodySub");
  s.beforeBodySub = defaultText(context, "ODHTMLBeforeBodySub");
  s.author = defaultText(context, "ODHTMLAutorStr");
  s.description = defaultText(context, "ODHTMLDescriptionStr");
  s.keywords = defaultText(context, "ODHTMLKeywordStr");
  s.language = defaultText(context, "ODHTMLLanguageStr");
  // The keywords tag carries a lang attribute and needs a value for it. The assumed "en" is also
  // stored in the user defaults, so a later run reads it from there.
  if (!s.keywords.empty() && s.language.empty()) {
    s.language = "en";
    if (d) d->setObject(PropertyValue(s.language), "ODHTMLLanguageStr");
  }
  s.beforeA = defaultText(context, "ODCatalogBeforeA");
  s.insideA = defaultText(context, "ODCatalogInsideA");
  s.afterA = defaultText(context, "ODCatalogAfterA");
  s.tipThumb = defaultText(context, "ODCatalogHelpTagClickThumbnail");
  s.tipImage = defaultText(context, "ODCatalogHelpTagClickImage");
  s.tipNext = defaultText(context, "ODCatalogHelpTagClickNextImage");
  s.baseName = defaultText(context, "ODKatalogHTMLNameStr", "index.html");
  // This name, like the two folder names below, is used as one component under the catalogue
  // folder, and links encode it as one, turning a "/" into "%2F". A name that fails the test is
  // replaced by the default.
  if (!isPlainFileName(s.baseName)) s.baseName = "index.html";
  s.thumbsPath = defaultText(context, "ODCatalogPath1", "thumbnails");
  s.imagesPath = defaultText(context, "ODCatalogPath2", "images");
  if (!isPlainFileName(s.thumbsPath)) s.thumbsPath = "thumbnails";
  if (!isPlainFileName(s.imagesPath)) s.imagesPath = "images";
  return s;
}

// The English text stands in when the label list gives nothing for the number, so a link is not
// left without words.
std::string label(SInt32 id, const char* english) {
  std::string text = getGeneralLabel(id);
  return text.empty() ? english : text;
}

// Builds a new string and does not look at inserted text again, so a replacement may itself
// contain the character being replaced.
std::string replaceAll(std::string text, char from, const char* to) {
  std::string out;
  for (char c : text) {
    if (c == from)
      out += to;
    else
      out += c;
  }
  return out;
}

}  // namespace

/// What one cell and its sub page show.
struct CatalogCell {
  SInt32 column = 0;
  std::string thumbName;
  // w and h are the thumbnail's size, including the margins of a square one. W and H are the
  // image's size as it was opened, taken before a stored batch or any scaling changes the
  // document.
  SInt64 w = 0, h = 0, W = 0, H = 0;
  // displayName is the link target and the alt text, and becomes the name on disk once a linked
  // image is written. captionName comes from the listed file. sourcePath is the file actually
  // read, which for a camera raw file may be its extracted preview, while sourceFolder is that of
  // the listed file.
  std::string displayName, captionName, linkedName, sourcePath, sourceFolder, iptcCaption;
  // The linked values stay 0 when no linked image was written; the caption then falls back to W, H
  // and sourceLength.
  SInt64 linkedWidth = 0, linkedHeight = 0, linkedSize = 0, sourceLength = 0;
  // Provisional at first, since the list may still hold files that cannot be opened.
  // writePendingSubPage sets the final value before the sub page is written.
  bool moreFollows = false;
  // thumbNumber counts through the whole run from 1 and names the sub page. pageNumber is the
  // index page that holds the cell and to which the sub page leads back.
  SInt32 thumbNumber = 0, pageNumber = 1;
  /// The names of the cell's sub page and of the sub pages before and after it (empty
  /// when there is none): each the number's page or, when a file of that name is
  /// already there, the first free numbered form of it.
  std::string subPage, previousSubPage, nextSubPage;
};

namespace {

/// Writes page text: fixed markup and the user's own texts as they are, names and
/// captions escaped, everything in the page's charset.
class PageText {
 public:
  // Keeps references to both, so the string and the settings must outlive the writer and must not
  // be moved away while it is in use.
  PageText(std::string& out, const HTMLCatalogSettings& s) : out_(out), s_(s) {}
  // Each piece is converted on its own. One that is not valid UTF-8 is read as Mac Roman without
  // affecting its neighbours, so a character must not be split over two calls.
  void raw(const std::string& text) { out_ += encodeForCatalogCharset(text, s_.charset); }
  // Escaping comes before the charset conversion. The other way round, the "&" of a numeric
  // reference such as "&#8364;" would be escaped and the reader would see the digits.
  void text(const std::string& text) { raw(htmlAttributeEscaped(text)); }
  void nl() { out_ += s_.lineEnd; }
  void tab() {
    if (s_.tabs) out_ += '\t';
  }
  const HTMLCatalogSettings& settings() const { return s_; }

 private:
  std::string& out_;
  const HTMLCatalogSettings& s_;
};

/// The user's head text with its first "%depth%" replaced ("../" on sub pages,
/// nothing on index pages).
void writeCatalogCustomHead(PageText& t, std::string text, bool forSubPage) {
  if (text.empty()) return;
  const std::size_t at = text.find("%depth%");
  if (at != std::string::npos) text.replace(at, 7, forSubPage ? "../" : "");
  t.raw(text);
  t.nl();
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

/// The body's background attribute: the picture in the images folder from an index page,
/// beside it from a sub page.
std::string backgroundAttribute(const HTMLCatalogSettings& s, bool forSubPage) {
  if (s.background.empty()) return {};
  const std::string name = encodeCatalogURLComponent(s.background);
  // Without an images folder the picture lies in the catalogue folder itself, beside the index
  // page, so the bare name is enough there too.
  if (forSubPage || !s.imagesFolder) return "background=\"" + name + "\" ";
  return "background=\"" + encodeCatalogURLComponent(s.imagesPath) + "/" + name + "\" ";
}

void writeBodyTag(PageText& t, const std::string& background) {
  const HTMLCatalogSettings& s = t.settings();
  // The background text is empty or ends with a space, so it can be put in front directly. The
  // user's own attributes follow the page colours and precede the link colours; HTML parsers keep
  // the first of two attributes with the same name.
  std::string tag = "<body " + background + "text=\"" + htmlColorString(s.textColor) + "\" bgcolor=\"" +
                    htmlColorString(s.pageColor) + "\"";
  if (!s.body.empty()) tag += " " + s.body;
  if (s.addLink) tag += " link=\"" + htmlColorString(s.link) + "\"";
  if (s.addALink) tag += " alink=\"" + htmlColorString(s.alink) + "\"";
  if (s.addVLink) tag += " vlink=\"" + htmlColorString(s.vlink) + "\"";
  t.raw(tag + ">");
  t.nl();
}

// Leaves the head element open: an index page adds its meta tags before closing it, a sub page
// closes it at once.
void writeDocumentStart(PageText& t, bool forSubPage) {
  const HTMLCatalogSettings& s = t.settings();
  t.raw("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
  t.nl();
  t.raw("<html>");
  t.nl();
  t.raw("<head>");
  t.nl();
  writeCatalogCustomHead(t, s.head, forSubPage);
  t.raw("<title>");
  t.text(s.title);
  t.raw("</title>");
  t.nl();
  t.raw("<meta name=\"generator\" content=\"Ordalith\">");
  t.nl();
  t.raw("<meta http-equiv=\"content-type\" content=\"text/html; charset=");
  t.text(s.charset);
  t.raw("\">");
  t.nl();
}

// Leaves body, div and table open for the cells. writeCatalogIndexTail closes them, so the two
// have to be changed together.
void writeCatalogIndexHead(PageText& t) {
  const HTMLCatalogSettings& s = t.settings();
  writeDocumentStart(t, false);
  t.raw(s.robots ? "<meta name=\"robots\" content=\"index\">" : "<meta name=\"robots\" content=\"noindex\">");
  t.nl();
  const auto meta = [&](const char* name, const std::string& value) {
    if (value.empty()) return;
    t.raw(std::string("<meta name=\"") + name + "\" content=\"");
    t.text(value);
    t.raw("\">");
    t.nl();
  };
  meta("author", s.author);
  meta("description", s.description);
  if (!s.keywords.empty()) {
    t.raw("<meta name=\"keywords\" lang=\"");
    t.text(s.language);
    t.raw("\" content=\"");
    t.text(s.keywords);
    t.raw("\">");
    t.nl();
  }
  // The local date on which this page was started. The C library counts years from 1900 and months
  // from 0, hence the two additions below.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  t.raw("<meta name=\"date\" content=\"" + std::to_string(local.tm_year + 1900) + "-" + twoDigits(local.tm_mon + 1) +
        "-" + twoDigits(local.tm_mday) + "\">");
  t.nl();
  t.raw("</head>");
  t.nl();
  writeBodyTag(t, backgroundAttribute(s, false));
  t.raw("<div align=\"center\">");
  t.nl();
  if (!s.afterBody.empty()) {
    t.raw(s.afterBody);
    t.nl();
  }
  t.raw("<table");
  // With a frame the border is set on the images instead, in writeCatalogCell.
  if (!s.frame) t.raw(" border=\"0\"");
  t.raw(" cellspacing=\"" + std::to_string(s.cellspacing) + "\">");
  t.nl();
}

// True on a sub page in any case; on an index page only for lines not reserved for sub pages.
bool shown(bool forSubPage, bool onlyOnSubPage) { return forSubPage || !onlyOnSubPage; }

void writeCatalogCaptionHTML(PageText& t, ODBContextManager* context, const CatalogCell& c, bool forSubPage) {
  const HTMLCatalogSettings& s = t.settings();
  if (s.small) t.raw("<small>");
  // Each line starts with its own break. The closing break is added only if at least one line was
  // written, so an empty caption takes no extra height.
  bool any = false;
  if (s.displayName && shown(forSubPage, s.nameOnlySub)) {
    std::string name = c.captionName;
    if (s.withPath && !c.sourceFolder.empty()) name = c.sourceFolder + "/" + name;
    // Runs after the folder was put in front, so underscores in folder names become spaces as
    // well: "/a_b/c_d" is shown as "/a b/c d".
    if (s.underscores) std::replace(name.begin(), name.end(), '_', ' ');
    t.raw("<br>");
    t.text(name);
    any = true;
  }
  if (s.iptc && !c.iptcCaption.empty() && shown(forSubPage, s.otherOnlySub)) {
    t.raw("<br>");
    t.text(c.iptcCaption);
    any = true;
  }
  if (s.dimension && shown(forSubPage, s.otherOnlySub)) {
    t.raw("<br>");
    // Shows the size of the image the reader gets when clicking; the opened image's own size
    // stands in when no linked file was written.
    t.text(c.linkedWidth > 0 ? "(" + std::to_string(c.linkedWidth) + "x" + std::to_string(c.linkedHeight) + ")"
                             : "(" + std::to_string(c.W) + "x" + std::to_string(c.H) + ")");
    any = true;
  }
  if (s.fileSize && shown(forSubPage, s.otherOnlySub)) {
    std::string size;
    // A linked size of 0 means that there is no linked file or that its size could not be read;
    // the source's length is shown then.
    formatByteCount(&size, c.linkedSize > 0 ? c.linkedSize : c.sourceLength, true);
    t.raw("<br>");
    t.text(size);
    any = true;
  }
  (void)context;
  if (s.small) t.raw("</small>");
  if (any) t.raw("<br>");
}

std::string subPageName(SInt32 number) { return std::to_string(number) + ".html"; }

/// The link's folder part: the images folder, or the source's folder as a file URL.
std::string linkFolderPart(const HTMLCatalogSettings& s, const CatalogCell& c) {
  if (s.imagesFolder) return encodeCatalogURLComponent(s.imagesPath);
  std::string folder = c.sourceFolder;
  if (!folder.empty() && folder[0] == '/') folder.erase(0, 1);
  std::string encoded;
  std::size_t start = 0;
  // The path is encoded part by part, because the component encoder would turn the separators into
  // "%2F". With <= the loop also runs once for an empty folder, which gives just the prefix.
  while (start <= folder.size()) {
    const std::size_t slash = folder.find('/', start);
    const std::size_t end = slash == std::string::npos ? folder.size() : slash;
    encoded += encodeCatalogURLComponent(folder.substr(start, end - start));
    if (slash == std::string::npos) break;
    encoded += '/';
    start = slash + 1;
  }
  return "file:///" + encoded;
}


/// The name of the index page holding page n of the run.
std::string indexPageName(ODBContextManager* context, const HTMLCatalogSettings& s, SInt32 page, SInt32 pages) {
  return makeCatalogPageFileName(context, s.baseName, page, pages, false);
}

/// One table cell of an index page.
void writeCatalogCell(PageText& t, ODBContextManager* context, const CatalogCell& c, bool* rowOpen) {
  const HTMLCatalogSettings& s = t.settings();
  // A row opens with column 0 and closes after the last column. In between rowOpen stays true,
  // which tells the page's tail to close a row that was not filled.
  if (c.column == 0) {
    t.raw(s.align == 0 ? "<tr align=\"center\" valign=\"top\">"
                       : s.align == 1 ? "<tr align=\"center\" valign=\"middle\">"
                                      : "<tr align=\"center\" valign=\"bottom\">");
    t.nl();
    *rowOpen = true;
  }
  t.tab();
  t.raw("<td width=\"" + std::to_string(s.thumbWidth) + "\">");
  // This is about the source text only: with oneRow the whole cell is written on one line, without
  // breaks or tabs between the tags.
  if (!s.oneRow) {
    t.nl();
    t.tab();
  }
  const std::string folder = linkFolderPart(s, c);
  if (s.linkThumbs) {
    t.raw(s.beforeA);
    const std::string target = (folder.empty() ? "" : folder + "/") + encodeCatalogURLComponent(c.displayName);
    std::string onclick;
    // The plain href stays in place. "return false" keeps a browser that ran the script from
    // following the link as well, and one without scripts still opens the image.
    if (s.openKind == 2) {
      if (s.newWindowBounds && s.widthKind != 0)
        onclick = " onclick=\"window.open('" + target + "', '_blank', 'align=center width=" +
                  std::to_string(s.widthPercent) + "%'); return false\"";
      else if (s.newWindowBounds)
        onclick = " onclick=\"window.open('" + target + "', '_blank', 'width=" + std::to_string(c.W) +
                  ", height=" + std::to_string(c.H) + "'); return false\"";
      else
        onclick = " onclick=\"window.open('" + target + "', '_blank'); return false\"";
    }
    t.raw("<a ");
    t.raw(s.insideA);
    if (s.openKind != 0)
      t.raw("href=\"" + target + "\"" + onclick + ">");
    else
      t.raw("href=\"" + (folder.empty() ? "" : folder + "/") + encodeCatalogURLComponent(c.subPage) + "\"" + onclick +
            ">");
  }
  // On an index page the caption is written between the link's opening and closing tags, so
  // clicking the words works like clicking the thumbnail.
  if (s.namePosition == 1 || s.namePosition == 3) writeCatalogCaptionHTML(t, context, c, false);
  t.raw("<img src=\"" + encodeCatalogURLComponent(s.thumbsPath) + "/" + encodeCatalogURLComponent(c.thumbName) +
        "\" width=\"" + std::to_string(c.w) + "\" height=\"" + std::to_string(c.h) + "\" alt=\"");
  t.text(c.displayName);
  t.raw("\"");
  if (s.frame) t.raw(" border=\"" + std::to_string(s.borderWidth) + "\"");
  if (s.linkThumbs) {
    t.raw(" title=\"");
    t.text(s.tipThumb);
    t.raw("\"");
  }
  t.raw(">");
  if (s.namePosition == 0 || s.namePosition == 2) writeCatalogCaptionHTML(t, context, c, false);
  if (s.linkThumbs) {
    t.raw("</a>");
    t.raw(s.afterA);
  }
  if (!s.oneRow) {
    t.nl();
    t.tab();
  }
  t.raw("</td>");
  t.nl();
  if (c.column + 1 == s.columns) {
    t.raw("</tr>");
    t.nl();
    *rowOpen = false;
  }
}

void writeSubPageNavigation(PageText& t, const CatalogCell& c, const std::string& indexName) {
  const HTMLCatalogSettings& s = t.settings();
  const std::string index = encodeCatalogURLComponent(indexName);
  // Sub pages lie in the images folder, so their neighbours are linked by bare names while the
  // index page and the navigation pictures need "../" in front.
  if (s.navigationKind < 2) {
    t.raw("[");
    if (!c.previousSubPage.empty()) {
      t.raw("<a href=\"" + encodeCatalogURLComponent(c.previousSubPage) + "\">");
      t.text(label(662, "Previous Page"));
      t.raw("</a> | ");
    }
    t.raw("<a href=\"../" + index + "\">");
    t.text(label(836, "Index"));
    t.raw("</a>");
    // moreFollows and nextSubPage are set together in writePendingSubPage, so a true flag comes
    // with a name to link to.
    if (c.moreFollows) {
      t.raw(" | <a href=\"" + encodeCatalogURLComponent(c.nextSubPage) + "\">");
      t.text(label(663, "Next Page"));
      t.raw("</a>");
    }
    t.raw("]");
  } else {
    if (!c.previousSubPage.empty())
      t.raw("<a href=\"" + encodeCatalogURLComponent(c.previousSubPage) +
            "\"><img src=\"../previous.gif\"  alt=\"previous\" border=\"0\"></a>");
    t.raw("<a href=\"../" + index + "\"><img src=\"../up.gif\"  alt=\"index\" border=\"0\"></a>");
    if (c.moreFollows)
      t.raw("<a href=\"" + encodeCatalogURLComponent(c.nextSubPage) + "\"><img src=\"../next.gif\"  alt=\"next\" border=\"0\"></a>");
  }
  t.nl();
}

/// The page of one image: its navigation, captions and the linked image.
void writeCatalogSubPage(PageText& t, ODBContextManager* context, const CatalogCell& c, const std::string& indexName) {
  const HTMLCatalogSettings& s = t.settings();
  writeDocumentStart(t, true);
  t.raw("</head>");
  t.nl();
  writeBodyTag(t, backgroundAttribute(t.settings(), true));
  t.raw("<div align=\"center\">");
  if (!s.afterBodySub.empty()) {
    t.raw(s.afterBodySub);
    t.nl();
  }
  writeSubPageNavigation(t, c, indexName);
  if (s.rowEnding) {
    t.raw("<br>");
    t.nl();
  }
  if (s.namePosition == 1 || s.namePosition == 2) writeCatalogCaptionHTML(t, context, c, true);
  // A click on the image leads to the next sub page if the setting asks for it and there is one,
  // otherwise back to the index page. Target and tool tip both follow from this choice.
  const bool toNext = s.clickOnThumb && c.moreFollows;
  const std::string target =
      toNext ? encodeCatalogURLComponent(c.nextSubPage) : "../" + encodeCatalogURLComponent(indexName);
  const std::string& title = toNext ? s.tipNext : s.tipImage;
  const std::string source = encodeCatalogURLComponent(c.linkedName);
  t.raw("<br><a href=\"" + target + "\"><img src=\"" + source + "\" alt=\"");
  t.text(c.linkedName);
  t.raw("\"");
  // The browser does the scaling; the linked file keeps its own size.
  if (s.widthKind == 1) t.raw(" align=\"center\" width=\"" + std::to_string(s.widthPercent) + "%\"");
  t.raw(" border=\"0\" title=\"");
  t.text(title);
  t.raw("\"></a><br>");
  t.nl();
  if (s.namePosition == 0 || s.namePosition == 3) writeCatalogCaptionHTML(t, context, c, true);
  if (s.rowEnding) {
    t.raw("<br>");
    t.nl();
  }
  writeSubPageNavigation(t, c, indexName);
  if (!s.beforeBodySub.empty()) {
    t.raw(s.beforeBodySub);
    t.nl();
  }
  t.raw("</div></body></html>");
}

/// The end of an index page: the open row, the table, the page navigation.
/// Pages are named by the count the run was started with (pages) and linked up to the
/// last page the run wrote (last): files left out may leave fewer pages than counted.
void writeCatalogIndexTail(PageText& t, const std::function<std::string(SInt32)>& pageName, bool* rowOpen,
                           SInt32 page, SInt32 last) {
  const HTMLCatalogSettings& s = t.settings();
  // The last page often ends in the middle of a row, and a full row has been closed by
  // writeCatalogCell already.
  if (*rowOpen) {
    *rowOpen = false;
    t.raw("</tr>");
    t.nl();
  }
  t.raw("</table>");
  t.nl();
  // A catalogue of a single page has nothing to link to and gets no navigation.
  if (last > 1) {
    // Asking for a name may settle it, which can put a question to the user about a page that has
    // not been written yet.
    const auto name = [&](SInt32 k) { return encodeCatalogURLComponent(pageName(k)); };
    const auto link = [&](SInt32 k, SInt32 labelId, const char* english) {
      t.raw("<a href=\"" + name(k) + "\">");
      t.text(label(labelId, english));
      t.raw("</a>");
    };
    // The link is left open on purpose; the caller closes it and can add a space behind it.
    const auto image = [&](SInt32 k, const char* gif, const char* alt) {
      t.raw("<a href=\"" + name(k) + "\"><img src=\"" + gif + "\"  alt=\"" + alt + "\" border=\"0\">");
    };
    if (s.navigationKind < 2) {
      t.raw("[");
      // Page 3 of 5 gets all four links. On page 2 the previous page is the first one, so
      // "Previous" is left out, and on page 4 the next page is the last one, so "Next" is.
      if (page >= 2) {
        link(1, 661, "First Page");
        if (page > 2) {
          t.raw(" | ");
          link(page - 1, 662, "Previous Page");
        }
      }
      if (page < last) {
        // The separator is needed only when the left half has been written, that is from page 2
        // on.
        if (page > 1) t.raw(" | ");
        if (page < last - 1) {
          link(page + 1, 663, "Next Page");
          t.raw(" | ");
        }
        link(last, 664, "Last Page");
      }
      t.raw("]");
    } else {
      if (page >= 2) {
        image(1, "first.gif", "first");
        t.raw("</a>");
        if (page > 2) {
          image(page - 1, "previous.gif", "previous");
          t.raw("</a>");
        }
      }
      if (page < last) {
        if (page < last - 1) {
          image(page + 1, "next.gif", "next");
          t.raw("</a> ");
        }
        image(last, "last.gif", "last");
        t.raw("</a>");
      }
    }
    t.nl();
  }
  if (!s.beforeBody.empty()) {
    t.raw(s.beforeBody);
    t.nl();
  }
  t.raw("</div>");
  t.nl();
  t.raw("</body>");
  t.nl();
  t.raw("</html>");
  t.nl();
}

}  // namespace

// ---------------------------------------------------------------------------------
// Text helpers.

std::string escapeSpacesForURL(const std::string& text) { return replaceAll(text, ' ', "%20"); }
std::string escapeQuestionMarksForURL(const std::string& text) { return replaceAll(text, '?', "%3F"); }

std::string encodeCatalogURLComponent(const std::string& name) {
  // A name is one path component: a "/" in it is encoded too.
  std::string out;
  // The slash is replaced after the percent encoding. Put in beforehand, the "%" of "%2F" would
  // itself be encoded.
  for (char c : percentEncode(name)) {
    if (c == '/')
      out += "%2F";
    else
      out += c;
  }
  return out;
}

std::string encodeForCatalogCharset(const std::string& utf8, const std::string& charset) {
  std::string lower = charset;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // Bytes that are not valid UTF-8 are taken as Mac Roman, so old names and captions still give a
  // well-formed page.
  if (lower.empty() || lower == "utf-8" || lower == "utf8") return isValidUTF8(utf8) ? utf8 : macRomanToUTF8(utf8);
  const std::string text = isValidUTF8(utf8) ? utf8 : macRomanToUTF8(utf8);
  const bool latin1 = lower.rfind("iso-8859-1", 0) == 0 || lower == "latin1" || lower == "windows-1252";
  // Code points below the limit are written as one byte, the others as numeric references, which
  // work in a page of any ASCII-based charset. U+00E9 becomes the byte E9 with the limit 0x100 and
  // "&#233;" with 0x80.
  const UInt32 limit = latin1 ? 0x100 : 0x80;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // The text is UTF-8 by now, so the lead byte tells the length. For C3 A9 the lead gives 3, the
    // second byte 41, and 3 * 64 + 41 = 233.
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    UInt32 code = lead;
    std::size_t width = 1;
    if (lead >= 0xF0) {
      code = lead & 0x07;
      width = 4;
    } else if (lead >= 0xE0) {
      code = lead & 0x0F;
      width = 3;
    } else if (lead >= 0xC0) {
      code = lead & 0x1F;
      width = 2;
    }
    // The second condition keeps the loop from reading past the end of the text.
    for (std::size_t k = 1; k < width && i + k < text.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += width;
    if (code < limit)
      out += char(code);
    else
      out += "&#" + std::to_string(code) + ";";
  }
  return out;
}

// ---------------------------------------------------------------------------------
// Names.

std::string makeCatalogPageFileName(ODBContextManager* context, const std::string& baseName, SInt32 pageNumber,
                                    SInt32 pageCount, bool isPicture) {
  std::string base, extension;
  splitFileName(baseName, &base, &extension);
  if (isPicture) {
    const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
    // A single picture page keeps the plain name. With more pages the user's offset is added, in
    // 64 bits so that the sum cannot overflow, and the number is filled with zeros to the wanted
    // digits, nine at most. Page 2 with offset 0 and three digits ends in "002".
    if (pageCount > 1) {
      std::string number = std::to_string(SInt64(pageNumber) + (p ? getParamKatalogIndexOffset(p) : 0));
      const SInt32 digits = p ? getParamKatalogIndexDigits(p) : 3;
      while (SInt32(number.size()) < digits && number.size() < 9) number = "0" + number;
      base += number;
    }
    return extension.empty() ? base : base + "." + extension;
  }
  // The first index page keeps the plain name, so "index.html" is the entry to the catalogue.
  if (pageNumber >= 2) {
    std::string number = std::to_string(pageNumber);
    // The width follows the number of pages, so the names sort in page order: page 2 is "index2"
    // of 9 pages, "index02" of 12 and "index002" of 120. Links match only while the same count is
    // used throughout a run.
    const std::size_t digits = pageCount >= 100 ? 3 : pageCount > 9 ? 2 : 1;
    while (number.size() < digits) number = "0" + number;
    base += number;
  }
  std::string name = extension.empty() ? base : base + "." + extension;
  transliterateFileName(name, 255, false, true);
  return name;
}

std::string makeCatalogCaptionText(ODBContextManager* context, int kind, ODDocumentData* document, SInt64 width,
                                   SInt64 height, SInt64 fileSize) {
  if (!document) return {};
  const T_BildRecS* r = document->bildPtr();
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // 0 gives the name, 1 the dimensions, 2 the file size, 3 the creation date and 4 the
  // modification date; any other kind gives an empty text.
  switch (kind) {
    case 0: {
      std::string name;
      std::error_code error;
      // The name of the file on disk comes first and the name kept in the record second. With
      // neither, the caption is empty.
      const std::filesystem::path path(document->fileURL());
      if (!document->fileURL().empty() && std::filesystem::is_regular_file(path, error))
        name = path.filename().string();
      else if (r->UniValid == 1)
        name = createCFStringFromHFSUniStr(&r->UniStr);
      if (!(p && getParamKatalogDisplayNameWithExtension(p))) name = batchBaseName(name);
      return name;
    }
    case 1:
      // A width of 0 asks for the document's own size, and the height passed is then ignored too.
      // The byte count below treats 0 in the same way.
      if (width == 0) {
        width = r->Breite;
        height = r->Hoehe;
      }
      return "(" + std::to_string(width) + "x" + std::to_string(height) + ")";
    case 2: {
      std::string text;
      formatByteCount(&text, fileSize > 0 ? fileSize : r->Quelllaenge, true);
      return text;
    }
    case 3:
    case 4: {
      FSRef ref{};
      UInt32 created = 0, modified = 0;
      // Dates come from the file, not from the document, so a document without a reachable file
      // gets no date line.
      const std::string& path = document->fileURL();
      if (path.empty() || FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr ||
          getFSRefDatesInSeconds(&ref, &created, &modified) != noErr)
        return {};
      const UInt32 seconds = kind == 3 ? created : modified;
      return makeDateStringFrom1904Seconds(seconds, false) + " " + makeTimeStringFrom1904Seconds(seconds, true);
    }
    default: return {};
  }
}

std::string catalogIPTCCaption(ODDocumentData* document) {
  const T_BildRecS* r = document ? document->bildPtr() : nullptr;
  if (!r || !r->IPTCPtr || !r->IPTCPtr->caption) return {};
  const char* bytes = r->IPTCPtr->caption;
  // The length is the block's size; the caption is not expected to end with a zero byte.
  return std::string(bytes, std::size_t(getSizedBlockSize(bytes)));
}

std::string makeCatalogThumbnailName(ODBContextManager* context, const std::string& baseName, SInt64 bitsPerPixel,
                                     OSType* format) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // 1 means JPEG, 0 chooses JPEG above 8 bits per pixel and GIF up to 8, and anything else PNG. A
  // 24-bit image "a" gives "a.jpg", an 8-bit one "a.gif". Without a parameter record it is JPEG.
  const SInt32 kind = p ? getParamHtmlKatalogThumbnailformat(p) : 1;
  std::string extension = "png";
  OSType code = FOUR_CHAR_CODE("PNGf");
  if (kind == 1 || (kind == 0 && bitsPerPixel > 8)) {
    extension = "jpg";
    code = FOUR_CHAR_CODE("JPEG");
  } else if (kind == 0) {
    extension = "gif";
    code = FOUR_CHAR_CODE("GIFf");
  }
  // The caller saves with this code under the returned name, so extension and code have to be
  // changed together.
  if (format) *format = code;
  std::string name = baseName + "." + extension;
  if (p && getParamHtmlKatalogLowercase(p)) transliterateFileName(name, 255, false, true);
  return name;
}

}  // namespace od

// ---------------------------------------------------------------------------------
// The run.

namespace od {

// The state of one catalogue between beginCatalogRun and endCatalogRun. The caller owns it through
// HTMLCatalogRunPtr and passes it to the functions in between.
class HTMLCatalogRun {
 public:
  HTMLCatalogSettings s;
  std::string page;  // the index page being filled
  // Belongs to the text in page and moves with it into heldPages when the page is full.
  bool rowOpen = false;
  // Cells of the page being filled, set back to 0 with each finished page. The next cell's column
  // is worked out from it.
  SInt32 cellsOnPage = 0;
  // Finished pages; the page being filled therefore has the number pagesDone + 1.
  SInt32 pagesDone = 0;
  // The count made before the run. It stays fixed because it decides the zeros in the page names,
  // even if the run ends up with more or fewer pages.
  SInt32 pageCount = 1;
  // Runs on over page ends, which keeps the numbers of the sub pages distinct.
  SInt32 thumbCount = 0;
  // Without an images folder imagesFolder is the catalogue folder itself.
  FSRef catalogFolder{}, imagesFolder{}, thumbsFolder{};
  /// Picture catalogues: the caption font of the run.
  std::unique_ptr<PictureCatalogFont> font;
  /// The sub page of the last cell, written once it is known whether another cell
  /// follows (a file after it may be left out) and under which name, so that no page
  /// links to one never written: its cell and the name of its index page.
  struct PendingSubPage {
    CatalogCell cell;
    std::string index;
  };
  // At most one at a time: the page before is written out before the next one is held.
  std::optional<PendingSubPage> pendingSubPage;
  /// The names this run gave out in the images folder and has not written yet.
  std::set<std::string> givenNames;
  /// Full index pages without their ends, written when the run ends and the number of
  /// pages is known.
  struct HeldPage {
    std::string text;
    bool rowOpen = false;
  };
  // In page order, so page k stands at index k - 1.
  std::vector<HeldPage> heldPages;
  /// The run's record, for the question asked about an index page's name.
  T_MehrfachKonvertRecS* record = nullptr;
  /// The name each index page is written under, settled (asked about when taken) the
  /// first time a page links to it, so that every link names the page actually written.
  struct IndexPage {
    std::string name;
    bool write = false, stop = false;
  };
  std::map<SInt32, IndexPage> indexPages;
};

namespace {

void startIndexPage(HTMLCatalogRun* run) {
  run->page.clear();
  PageText t(run->page, run->s);
  writeCatalogIndexHead(t);
}

// Copies the run's counters one way into the record. In this code the run's own values decide; of
// the mirrored fields only the page count is read from the record, once at the start. The limits
// keep a large value at the field's maximum instead of letting it wrap.
void mirrorCounters(T_MehrfachKonvertRecS* record, const HTMLCatalogRun* run) {
  record->KatalogIndex = run->pagesDone;
  record->KatalogAktAnz = SInt16(std::min<SInt32>(run->cellsOnPage, 32767));
  record->KatalogSeiten = run->pageCount;
  record->KatalogThumAnz = run->thumbCount;
  record->HTMLPos = SInt32(std::min<std::size_t>(run->page.size(), 0x7FFFFFFF));
  record->HTMLTROffen = run->rowOpen ? 1 : 0;
}

/// Writes the bytes as a file of the folder under the name (type FOUR_CHAR_CODE("TEXT") and the
/// catalogue's creator); a failed write leaves no partial file and is reported.
bool writeCatalogTextFile(ODBContextManager* context, const HTMLCatalogRun* run, const FSRef* folder,
                          const std::string& name, const std::string& bytes) {
  FSIORefNum fork = 0;
  FSRef written{};
  if (!createAndOpenSaveFile(context, name, run->s.creator, kHTMLFileType, &fork, false, folder,
                             kCatalogSilentReportMode, &written))
    return false;
  UInt32 done = 0;
  // A write that ends early without an error is treated like a failed one, hence the comparison
  // with the byte count.
  const OSErr error = FSWriteFork(fork, fsFromStart, 0, UInt32(bytes.size()), bytes.data(), &done);
  if (error != noErr || done != bytes.size()) {
    FSAbandonFork(fork);
    reportMessageByMode(*context, "The catalog page \"" + name + "\" could not be written.", kReportToBatch);
    return false;
  }
  // Closing can still fail after the bytes were accepted, so its result decides whether the page
  // counts as written.
  return FSCloseFork(fork) == noErr;
}

/// True when both paths name one file or two regular files of the same bytes.
bool sameFileBytes(const std::string& a, const std::string& b) {
  std::error_code error;
  // Covers a picture that was chosen from the catalogue folder itself, where copying it would only
  // make a second file.
  if (std::filesystem::equivalent(a, b, error)) return true;
  // symlink_status looks at b itself, so a link standing there does not pass as a regular file.
  // Unequal sizes settle the question before any data is read.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(b, error)) ||
      std::filesystem::file_size(a, error) != std::filesystem::file_size(b, error) || error)
    return false;
  UserFileInput first(a, std::ios::binary), second(b, std::ios::binary);
  std::vector<char> x(65536), y(65536);
  // Files of 100,000 bytes take two rounds, 65,536 and 34,464 bytes, and the short read sets the
  // end mark on both streams. A loop that ends for another reason, such as a read error, gives
  // false.
  while (first && second) {
    first.read(x.data(), std::streamsize(x.size()));
    second.read(y.data(), std::streamsize(y.size()));
    if (first.gcount() != second.gcount() || std::memcmp(x.data(), y.data(), std::size_t(first.gcount())) != 0)
      return false;
  }
  return first.eof() && second.eof();
}

SInt64 fileSizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  // 0 stands for an unknown size, which the captions replace by the source's length.
  return error ? 0 : SInt64(size);
}

/// Saves the document into the folder under the name in the format; the name the
/// file got, empty when it was not written.
std::string saveCatalogImage(ODBContextManager* context, ODDocumentData* document, OSType format,
                             const std::string& name, const FSRef* folder, T_SavePrefsRecS* savePrefs,
                             ODUserDefaultsStore* formatOptions, bool matchProfile) {
  T_BildRecS* r = document->bildPtr();
  r->Format = format;
  r->UniValid = 0;
  // A copy, so the changes below do not reach the preferences used for the rest of the run.
  T_SavePrefsRecS prefs = savePrefs ? *savePrefs : T_SavePrefsRecS{};
  prefs.ResourceAnfuegen = 0;
  if (matchProfile) {
    // The pixels are matched from the image's profile into the working space, and the
    // file then carries neither the profile nor the EXIF data that would name it. The
    // document's profile is spent, so a thumbnail made from it is not matched twice.
    if (r->ProfileValid && getCurrentImageContext(document)) {
      convertContextFromProfile(getCurrentImageContext(document), document->profileURL(),
                                renderingIntentPreference(context));
      r->ProfileValid = 0;
    }
    prefs.JPEGEmbed_EXIF = 0;
    prefs.JPEGEmbed_ICC = 0;
  }
  T_ParameterRec* p = context->paramPtr();
  // The general merge setting is switched off during the save, so matchProfile alone decides about
  // the matching here. It is put back before the result is looked at, so a failed save restores it
  // as well.
  const SInt32 merge = p ? getParamMergeProfileIntoImage(p) : 0;
  if (p) setParamMergeProfileIntoImage(p, 0);
  FSRef result{};
  const bool saved = saveImageDocument(context, document, name, &result, nullptr, nullptr, *folder, false, true,
                                       false, false, kCatalogSilentReportMode, false, &prefs, formatOptions);
  if (p) setParamMergeProfileIntoImage(p, merge);
  if (!saved) return {};
  // The saved file may have got another name than the one asked for, and links must use the real
  // one.
  const std::string written = getNameStringOfFSRef(&result);
  return written.empty() ? name : written;
}

/// The stored batch the user default names applied to the document (no undo step);
/// nothing when the name is empty or no stored batch has it.
void applyNamedCatalogBatch(ODBContextManager* context, ODDocumentData* document, const char* key) {
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  const std::string name = d ? d->stringForKey(key) : std::string();
  if (name.empty()) return;
  const std::string path = findStoredBatchFile(name);
  if (!path.empty()) applyStoredBatchToDocument(context, document, path, false);
}

/// The thumbnail size of a W x H image within the box: scaled down to fit, never enlarged.
void catalogThumbnailSize(SInt64 W, SInt64 H, SInt64 boxWidth, SInt64 boxHeight, SInt64* w, SInt64* h) {
  *w = W;
  *h = H;
  // The width is fitted first, then the height of the result. In a 64 x 52 box 4000 x 3000 becomes
  // 64 x 48 and is done; 3000 x 4000 becomes 64 x 85 and then 39 x 52. The minimum of 1 keeps a
  // very long, thin image from vanishing.
  if (boxWidth < *w && *w > 0) {
    *h = std::max<SInt64>(1, std::llround(double(boxWidth) * double(H) / double(W)));
    *w = boxWidth;
  }
  if (boxHeight < *h && *h > 0) {
    *w = std::max<SInt64>(1, std::llround(double(boxHeight) * double(*w) / double(*h)));
    *h = boxHeight;
  }
}

/// One file's thumbnail and captions drawn into the next cell of the picture page.
void addPicturePage(ODBContextManager* context, T_MehrfachKonvertRecS* record, HTMLCatalogRun* run,
                    const FSRef& file, ODDocumentData* document) {
  const T_ParameterRec* p = context->paramPtr();
  const T_BildRecS* r = document->bildPtr();
  const SInt64 W = r->Breite, H = r->Hoehe;
  ++run->thumbCount;
  // The cell's position on the page counts from 0, so it is taken before the counter goes up.
  const SInt32 cell = run->cellsOnPage++;
  SInt64 w = 0, h = 0;
  catalogThumbnailSize(W, H, std::max<SInt32>(1, getParamKatalogThumbWidth(p)),
                       std::max<SInt32>(1, getParamKatalogThumbHeight(p)), &w, &h);
  // The stored catalogue batch runs on the image first; the thumbnail's size was fixed
  // before it. The thumbnail is scaled with the resampling of the catalogue's thumbnails
  // before it is drawn; the captions still read the image's own size.
  applyNamedCatalogBatch(context, document, "ODCatalogBatch");
  if (document->bildPtr()->Breite != w || document->bildPtr()->Hoehe != h)
    scaleDocumentImage(context, document, w, h, true, false, 0, 0, kCatalogSilentReportMode, kThumbnailScalingMethod,
                       false);
  // Gets both sizes: W x H as the file was opened and w x h as the thumbnail is drawn.
  drawPictureCatalogCell(context, record, *run->font, document, POSIXPathOfFSRef(&file), cell, W, H, w, h);
}

/// A name in the images folder for a file of the run: the name itself, or its first
/// free numbered form when a file stands there or the run gave it out already. Nothing
/// the user put there is written over.
std::string freeImagesFolderName(HTMLCatalogRun* run, const std::string& name) {
  // Looking into the folder is not enough, because a sub page is linked to some time before its
  // file exists. The set covers the names in between.
  const std::string free = makeUniqueFileNameInFolderPath(
      name, POSIXPathOfFSRef(&run->imagesFolder),
      [run](const std::string& n) { return run->givenNames.count(n) != 0; });
  run->givenNames.insert(free);
  return free;
}

/// Writes the sub page of the cell before, now that the page after it is known: its
/// name, or empty when none follows.
void writePendingSubPage(ODBContextManager* context, HTMLCatalogRun* run, const std::string& next) {
  if (!run->pendingSubPage) return;
  // Taken out of the run before anything is written, so the same page cannot be written a second
  // time.
  HTMLCatalogRun::PendingSubPage page = std::move(*run->pendingSubPage);
  run->pendingSubPage.reset();
  page.cell.moreFollows = !next.empty();
  page.cell.nextSubPage = next;
  std::string text;
  PageText st(text, run->s);
  writeCatalogSubPage(st, context, page.cell, page.index);
  if (!writeCatalogTextFile(context, run, &run->imagesFolder, page.cell.subPage, text)) context->abortValue = true;
  // The file now stands in the folder, where the search for a free name finds it.
  run->givenNames.erase(page.cell.subPage);
}

/// Index page k of the run: its name and whether it is written, settled once. An item
/// that holds the page's name is asked about (Rename / Replace / Skip) the first time.
const HTMLCatalogRun::IndexPage& settledIndexPage(ODBContextManager* context, HTMLCatalogRun* run, SInt32 k) {
  // The returned reference stays valid while further pages are settled, because a std::map does
  // not move its entries on insertion. completeCatalogRun relies on this when the links of one
  // page settle the names of others.
  const auto known = run->indexPages.find(k);
  if (known != run->indexPages.end()) return known->second;
  HTMLCatalogRun::IndexPage page;
  // Uses the count from the start of the run, not the number of pages really made, so an early sub
  // page and the final index page agree on the name.
  std::string name = indexPageName(context, run->s, k, run->pageCount);
  SInt64 uniFlag = 0;
  HFSUniStr255 uniName{};
  UInt8 stop = 0;
  page.write = resolveExistingTargetFile(context, &run->catalogFolder, &name, &uniFlag, &uniName, &stop, run->record);
  // When the flag is set, the name to use is the one returned in uniName rather than the one
  // proposed.
  page.name = uniFlag ? createCFStringFromHFSUniStr(&uniName) : name;
  page.stop = stop != 0;
  return run->indexPages.emplace(k, std::move(page)).first->second;
}

/// The cell's sub page, held until the next cell is known.
void holdSubPage(ODBContextManager* context, HTMLCatalogRun* run, const CatalogCell& c) {
  // The first cell with a sub page settles its index page's name here, so a question about an
  // existing file can come long before that index page is written.
  const HTMLCatalogRun::IndexPage& index = settledIndexPage(context, run, c.pageNumber);
  if (index.stop) context->abortValue = true;
  run->pendingSubPage = HTMLCatalogRun::PendingSubPage{c, index.name};
}

/// The linked image and the thumbnail of one page of a file, and its cell.
void addCatalogPage(ODBContextManager* context, HTMLCatalogRun* run, T_BatchFileRecS* entry, const FSRef& file,
                    const FSRef& read, ODDocumentData* document, bool moreFollows, T_SavePrefsRecS* savePrefs,
                    ODUserDefaultsStore* formatOptions, SInt32 page, SInt32 pages) {
  // Takes the measurements and names first, then writes the linked image, the thumbnail and last
  // the cell, which needs the names the two files really got. "file" is the listed file and
  // supplies names; "read" is the one opened, which differs when a camera raw file is shown by its
  // preview.
  const HTMLCatalogSettings& s = run->s;
  const T_ParameterRec* p = context->paramPtr();
  T_BildRecS* r = document->bildPtr();
  CatalogCell c;
  // Read before the stored batch and the scaling below, both of which work on this same document.
  c.W = r->Breite;
  c.H = r->Hoehe;
  c.thumbNumber = ++run->thumbCount;
  // Worked out before the counter goes up: with 3 columns the fourth cell of a page gets 3 % 3 = 0
  // and opens the second row.
  c.column = run->cellsOnPage % s.columns;
  ++run->cellsOnPage;
  c.pageNumber = run->pagesDone + 1;
  c.moreFollows = moreFollows;
  c.sourcePath = POSIXPathOfFSRef(&read);
  c.sourceFolder = std::filesystem::path(POSIXPathOfFSRef(&file)).parent_path().string();
  c.sourceLength = r->Quelllaenge;
  c.iptcCaption = catalogIPTCCaption(document);

  SInt64 w = 0, h = 0;
  catalogThumbnailSize(c.W, c.H, s.thumbWidth, s.thumbHeight, &w, &h);

  // Names: the display name with its extension, the caption name by the setting.
  const std::string sourceName = getNameStringOfFSRef(&file);
  std::string display = sourceName;
  c.captionName = s.withExtension ? sourceName : batchBaseName(sourceName);
  // Without an images folder the link leads to the user's own file, whose name has to stay as it
  // is.
  if (s.imagesFolder && s.lowercase) transliterateFileName(display, 255, false, true);
  applyNamedCatalogBatch(context, document, "ODCatalogBatch");
  bool convert = false;
  // JPEG files stay as they are. GIF, PNG and TIFF stay unless the setting asks for JPEG, and
  // every other format becomes JPEG.
  if (r->Format != FOUR_CHAR_CODE("JPEG")) {
    convert = s.mainImageFormat == 1 ||
              (r->Format != FOUR_CHAR_CODE("GIFf") && r->Format != FOUR_CHAR_CODE("PNGf") && r->Format != FOUR_CHAR_CODE("TIFF"));
  }
  // Colour mode 5 is set to 4 and the image is saved anew as JPEG, even when the file is a JPEG
  // already, so the original is not simply copied.
  if (r->FarbModus == 5) {
    r->FarbModus = 4;
    convert = true;
  }
  std::string base, extension;
  splitFileName(display, &base, &extension);
  // A camera raw file's own preview stands for it: the name gets the preview's extension.
  if (FSCompareFSRefs(&file, &read) != noErr) extension.clear();
  // The extension has to match what will be written: "scan.psd" becomes "scan.jpg", and a PNG file
  // named "photo" becomes "photo.png". A name that has an extension and needs no conversion is
  // kept.
  if (convert || extension.empty()) {
    const char* ext = convert || r->Format == FOUR_CHAR_CODE("JPEG") ? "jpg"
                      : r->Format == FOUR_CHAR_CODE("GIFf")          ? "gif"
                      : r->Format == FOUR_CHAR_CODE("PNGf")          ? "png"
                      : r->Format == FOUR_CHAR_CODE("TIFF")          ? "tiff"
                                                     : "";
    display = *ext ? base + "." + ext : base;
  }
  // A Str255 holds at most 255 bytes, so a longer name is cut for the record; the full name goes
  // on in c.
  getStr255(display.substr(0, utf8PrefixLength(display, 255)), entry->targetName);
  c.displayName = display;
  c.linkedName = display;

  // The linked image.
  if (s.imagesFolder && s.linkThumbs) {
    const std::string unique = freeImagesFolderName(run, display);
    const bool fits = c.W <= s.linkedWidth && c.H <= s.linkedHeight;
    // An image that fits and keeps its format is copied byte for byte, which avoids compressing it
    // again. The copy fails rather than replacing a file that has appeared under the name
    // meanwhile.
    if (fits && !convert) {
      std::error_code error;
      const std::string target = POSIXPathOfFSRef(&run->imagesFolder) + "/" + unique;
      std::filesystem::copy_file(c.sourcePath, target, std::filesystem::copy_options::none, error);
      if (error) {
        context->abortValue = true;
      } else {
        c.linkedName = unique;
        c.linkedSize = fileSizeOf(target);
        c.linkedWidth = c.W;
        c.linkedHeight = c.H;
      }
    } else {
      if (!fits && c.W > 0 && c.H > 0) {
        // The smaller ratio keeps both sides inside the box: 4000 x 3000 into 800 x 800 gives
        // min(0.2, 0.267) = 0.2 and so 800 x 600.
        const double f = std::min(double(s.linkedWidth) / double(c.W), double(s.linkedHeight) / double(c.H));
        const SInt64 lw = std::max<SInt64>(1, std::llround(f * double(c.W)));
        const SInt64 lh = std::max<SInt64>(1, std::llround(f * double(c.H)));
        scaleDocumentImage(context, document, lw, lh, true, false, 0, 0, kCatalogSilentReportMode,
                           kThumbnailScalingMethod, false);
      }
      const OSType format = convert ? FOUR_CHAR_CODE("JPEG") : r->Format;
      const std::string saved =
          saveCatalogImage(context, document, format, unique, &run->imagesFolder, savePrefs, formatOptions,
                           p && getParamMergeProfileIntoKatImage(p));
      if (saved.empty()) {
        context->abortValue = true;
      } else {
        c.linkedName = saved;
        // Read from the record again, since scaling has changed the size taken at the start.
        c.linkedWidth = r->Breite;
        c.linkedHeight = r->Hoehe;
        c.linkedSize = fileSizeOf(POSIXPathOfFSRef(&run->imagesFolder) + "/" + saved);
      }
    }
    // The index page links by displayName, so it has to follow the name the file got on disk.
    c.displayName = c.linkedName;
  }

  // The thumbnail, from the document (scaled down already when the linked image was),
  // or from the source opened afresh when the thumbnails have a stored batch of their own.
  std::shared_ptr<ODDocumentData> reopened;
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  // With the same batch name for both, the document at hand has been through it already and is
  // used again. If opening the page afresh fails, that document serves as well.
  if (defaults && defaults->stringForKey("ODCatalogThumbsBatch") != defaults->stringForKey("ODCatalogBatch")) {
    reopened = reopenDocumentPage(context, read, page, pages);
    if (reopened) applyNamedCatalogBatch(context, reopened.get(), "ODCatalogThumbsBatch");
  }
  ODDocumentData* thumbDocument = reopened ? reopened.get() : document;
  T_BildRecS* tr = thumbDocument->bildPtr();
  OSType thumbFormat = FOUR_CHAR_CODE("JPEG");
  const std::string thumbName =
      makeCatalogThumbnailName(context, batchBaseName(display), tr->BitsProPixel, &thumbFormat);
  scaleDocumentImage(context, thumbDocument, w, h, true, false, 0, 0, kCatalogSilentReportMode,
                     kThumbnailScalingMethod, false);
  bool ready = getCurrentImageContext(thumbDocument) != nullptr;
  if (ready && s.square) {
    // The bottom and right margins take what is left, so the sum is exactly the box: a 64 x 47
    // thumbnail in 64 x 52 gets 2 rows above and 3 below.
    const SInt32 top = SInt32((s.thumbHeight - h) / 2), left = SInt32((s.thumbWidth - w) / 2);
    tr->HFarbe = s.squareColor;
    ready = changeCanvasMargins(context, thumbDocument, top, SInt32(s.thumbHeight - h - top), left,
                                SInt32(s.thumbWidth - left - w), false, true, true, kCatalogSilentReportMode, false);
    // Read back so that the width and height written into the page include the margins.
    w = tr->Breite;
    h = tr->Hoehe;
  }
  if (ready && tr->BitsProPixel > 32)
    ready = changeCurrentImageDepth(context, thumbDocument, 32, false, false, false);
  else if (ready && tr->BitsProPixel == 16)
    ready = changeCurrentImageDepth(context, thumbDocument, 8, true, false, false);
  // Fetched after the changes of margins and depth, and null when one of them failed, in which
  // case sharpening and frame are left out.
  CGContextRef image = ready ? getCurrentImageContext(thumbDocument) : nullptr;
  if (image && s.sharpen && CGBitmapContextGetBitsPerPixel(image) == 32)
    applyMatrixFilterToContext8(context, kFilterKindSharpenSquare, 11, image);
  if (image && s.thumbFrame) {
    // A one-pixel frame on the thumbnail's edge.
    CGContextSetRGBStrokeColor(image, s.frameColor.red / 65535.0, s.frameColor.green / 65535.0,
                               s.frameColor.blue / 65535.0, 1);
    CGContextSetLineWidth(image, 1);
    CGContextStrokeRect(image, CGRectMake(0.5, 0.5, CGFloat(w) - 1, CGFloat(h) - 1));
  }
  c.w = w;
  c.h = h;
  c.thumbName = thumbName;
  if (!ready) {
    context->abortValue = true;
  } else {
    // The folder alone is asked for a free name here, because a thumbnail is saved at once and its
    // name is not promised to a page beforehand.
    const std::string unique = makeUniqueFileNameInFolder(thumbName, &run->thumbsFolder);
    if (defaults) defaults->setObject(PropertyValue(std::int64_t(0)), "ODQuickTimeExportKind");
    const std::string saved =
        saveCatalogImage(context, thumbDocument, thumbFormat, unique, &run->thumbsFolder, savePrefs, formatOptions,
                         p && getParamMergeProfileIntoKatThumbnail(p));
    if (saved.empty())
      context->abortValue = true;
    else
      c.thumbName = saved;
  }

  // The cell, and the sub page beside the linked images once the next cell is known.
  if (s.openKind == 0 && s.linkThumbs) {
    // Settled before the cell is written, because the cell links to this name.
    c.subPage = freeImagesFolderName(run, subPageName(c.thumbNumber));
    // Must be read now: the held page is written and dropped a few lines below.
    if (run->pendingSubPage) c.previousSubPage = run->pendingSubPage->cell.subPage;
  }
  PageText t(run->page, s);
  writeCatalogCell(t, context, c, &run->rowOpen);
  if (s.openKind == 0 && s.linkThumbs) {
    // First the page before is written, with this cell's sub page as its next one, then this cell
    // is held in its place. Swapped, the earlier page would be overwritten without having been
    // written.
    writePendingSubPage(context, run, c.subPage);
    holdSubPage(context, run, c);
  }
}

}  // namespace

namespace {

using CatalogBackgroundLookup = std::function<std::string()>;
CatalogBackgroundLookup& catalogBackgroundLookup() {
  // A static inside the function is made on first use, so the lookup can be installed from other
  // static initialisers in any order. Until then it is empty, which beginCatalogRun checks.
  static CatalogBackgroundLookup lookup;
  return lookup;
}

}  // namespace

void installCatalogBackgroundImageLookup(std::function<std::string()> lookup) {
  catalogBackgroundLookup() = std::move(lookup);
}

SInt32 catalogPageCount(ODBContextManager* context, SInt32 files, bool isPicture) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // Without settings or files the answer is still 1, so callers can divide by it or number pages
  // with it.
  if (!p || files <= 0) return 1;
  SInt64 perPage = 1;
  if (isPicture) {
    // Each caption line that is switched on makes the cells higher. On an 800 x 600 page with 64 x
    // 52 thumbnails, font size 10 and two lines there are 800 / 66 = 12 columns and 600 / 76 = 7
    // rows, 84 cells.
    const SInt64 lines = SInt64(getParamKatalogDisplayName(p) != 0) + (getParamKatalogDisplayFileSize(p) != 0) +
                         (getParamKatalogDisplayDimension(p) != 0) + (getParamKatalogDisplayCreationDate(p) != 0) +
                         (getParamKatalogDisplayModificationDate(p) != 0);
    const SInt64 columns = std::max<SInt64>(1, getParamKatalogWidth(p) / (SInt64(getParamKatalogThumbWidth(p)) + 2));
    const SInt64 rows = std::max<SInt64>(
        1, getParamKatalogHeight(p) / std::max<SInt64>(1, SInt64(getParamKatalogThumbHeight(p)) +
                                                              SInt64(getParamKatalogFontSize(p)) * lines + 4));
    perPage = columns * rows;
  } else {
    perPage = SInt64(std::max<SInt32>(1, getParamKatalogXAnz(p))) * std::max<SInt32>(1, getParamKatalogYAnz(p));
  }
  // Rounds up: 25 files at 12 cells a page give (25 + 11) / 12 = 3 pages. Files are counted, not
  // the pages inside them, so a run that shows all pages of a file can need more.
  return SInt32(std::max<SInt64>(1, (SInt64(files) + perPage - 1) / perPage));
}

SInt32 catalogCellsOnPage(const HTMLCatalogRun* run) { return run ? run->cellsOnPage : 0; }

bool beginCatalogRun(ODBContextManager* context, T_MehrfachKonvertRecS* record, bool isPicture,
                     HTMLCatalogRunPtr* run) {
  if (!context || !record || !run) return false;
  // Held locally until everything has worked, so a failed start frees it and leaves the caller's
  // pointer alone.
  HTMLCatalogRunPtr state(new HTMLCatalogRun);
  state->s = readHTMLCatalogSettings(context);
  state->pageCount = std::max<SInt32>(1, record->KatalogSeiten);
  state->catalogFolder = record->catalogFolder;
  if (isPicture) {
    if (!beginPictureCatalogPages(context, record)) return false;
    state->font = std::make_unique<PictureCatalogFont>(context);
    state->s.baseName = pictureCatalogBaseName(context);
    mirrorCounters(record, state.get());
    *run = std::move(state);
    return true;
  }
  if (createFolderIfNeeded(&state->catalogFolder, state->s.thumbsPath, &state->thumbsFolder) != noErr) return false;
  if (state->s.imagesFolder) {
    if (createFolderIfNeeded(&state->catalogFolder, state->s.imagesPath, &state->imagesFolder) != noErr) return false;
  } else {
    // Without an images folder things meant for it, such as the background picture, go beside the
    // index pages.
    state->imagesFolder = state->catalogFolder;
  }
  record->imagesFolder = state->imagesFolder;
  record->thumbsFolder = state->thumbsFolder;
  // The background picture goes beside the linked images under its own name.
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  const CatalogBackgroundLookup& lookup = catalogBackgroundLookup();
  if (defaults && defaults->integerForKey("ODHTMLKatalogBackgroundImage") != 0 && lookup) {
    const std::string picture = lookup();
    std::error_code error;
    if (!picture.empty() && std::filesystem::is_regular_file(picture, error)) {
      // A file of that name already there is kept: it serves when it is the picture
      // itself or holds the same bytes, else the copy takes a free name.
      const std::string folder = POSIXPathOfFSRef(&state->imagesFolder);
      std::string name = std::filesystem::path(picture).filename().string();
      if (!sameFileBytes(picture, folder + "/" + name)) {
        name = makeUniqueFileNameInFolderPath(name, folder);
        std::filesystem::copy_file(picture, folder + "/" + name, std::filesystem::copy_options::none, error);
      }
      // The name is set only after a successful copy or when a usable file was there. Otherwise
      // the pages go without a background and the run continues.
      if (!error) state->s.background = name;
    }
  }
  if (state->s.navigationKind >= 2) {
    // The navigation pictures beside the index pages; a set the program lacks gives
    // the first set, so that no page links to a missing picture.
    static const char* const kNavigationNames[5] = {"first.gif", "last.gif", "next.gif", "previous.gif", "up.gif"};
    for (int i = 0; i < 5; ++i) {
      getStr255(kNavigationNames[i], record->NavigationNameArr[i]);
      // The sets lie side by side, ten numbers apart for each picture. For kind 3 "next.gif" (i =
      // 2) is 200 + 20 + 1 = 221, and if that is missing, 220 from the first set is installed.
      const long number = 200 + 10 * i + (state->s.navigationKind - 2);
      if (!installBundledResourceFile(context, "gif", number, "gif", kNavigationNames[i], &state->catalogFolder,
                                      FOUR_CHAR_CODE("GIFf"), FOUR_CHAR_CODE("ODLT")))
        installBundledResourceFile(context, "gif", 200 + 10 * i, "gif", kNavigationNames[i], &state->catalogFolder,
                                   FOUR_CHAR_CODE("GIFf"), FOUR_CHAR_CODE("ODLT"));
    }
  }
  record->HTMLAnz = 0;
  // Comes after the background picture has been settled, because the page head written here
  // already contains its name.
  startIndexPage(state.get());
  mirrorCounters(record, state.get());
  *run = std::move(state);
  return true;
}

bool addFileToCatalog(ODBContextManager* context, T_MehrfachKonvertRecS* record, HTMLCatalogRun* run,
                      T_BatchFileRecS* entry, bool isPicture, T_SavePrefsRecS* savePrefs,
                      ODUserDefaultsStore* formatOptions) {
  if (!context || !record || !run || !entry || (isPicture && !run->font)) return false;
  // Cleared for each file, so the return value tells about this file and not about an earlier one.
  context->abortValue = false;
  run->record = record;
  FSRef file{};
  // An entry whose file cannot be found takes no cell and does not stop the run.
  if (makeFSRefOfBatchEntry(entry, &file) != noErr) return true;
  T_ParameterRec* p = context->paramPtr();
  // A camera raw file may stand in the catalogue by the JPEG preview it carries, read
  // from a temporary file that goes when the file is done.
  FSRef read = file;
  std::string preview;
  if (p && getParamUseJPEGofRAWforCatalog(p)) {
    std::string base, extension;
    splitFileName(getNameStringOfFSRef(&file), &base, &extension);
    FSRef previewFile{};
    if (isRAWFileExtension(extension, true) &&
        extractEmbeddedJPEGWithRawDecoder(POSIXPathOfFSRef(&file), &preview) == noErr && !preview.empty()) {
      if (FSPathMakeRef(reinterpret_cast<const UInt8*>(preview.c_str()), &previewFile, nullptr) == noErr) {
        read = previewFile;
      } else {
        // A preview that cannot be referred to is deleted at once, and the raw file itself is
        // opened instead.
        std::error_code error;
        std::filesystem::remove(preview, error);
        preview.clear();
      }
    }
  }
  // The question is switched off while the files are opened. The loop below is left by break and
  // not by return, so the setting is put back and the preview deleted in every case.
  const SInt32 askYUV = p ? getParamAskAlwaysYUV(p) : 0;
  if (p) setParamAskAlwaysYUV(p, 0);
  SInt32 pages = 1;
  for (SInt32 page = 0; page < pages; ++page) {
    std::shared_ptr<ODDocumentData> document;
    if (page == 0) {
      // Only a whole picture takes a cell: a cut or damaged one would be shown as if
      // whole (its missing part grey or black). The file is named in the run's report.
      LeftOutFiles leftOut;
      document = openSelectionPicture(context, POSIXPathOfFSRef(&read), &leftOut);
      if (!leftOut.empty()) {
        std::string sentence = leftOut.notice();
        // A camera raw file read by its preview is named by its own name.
        const std::string read = std::filesystem::path(preview).filename().string();
        if (const std::size_t at = read.empty() ? std::string::npos : sentence.find(read); at != std::string::npos)
          sentence.replace(at, read.size(), getNameStringOfFSRef(&file));
        reportMessageByMode(*context, sentence, kReportToBatch);
      }
    } else {
      document = reopenDocumentPage(context, read, page, pages);
    }
    if (!document) break;  // unreadable: no cell, the run goes on
    // Captions name and date the listed file, not a preview taken from it.
    if (!preview.empty()) document->setFileURL(POSIXPathOfFSRef(&file));
    if (isPicture) {
      addPicturePage(context, record, run, file, document.get());
      // The page is full when its grid of columns and rows is; the grid depends on the line height
      // of the run's font.
      const PictureCatalogGrid grid = pictureCatalogGrid(context, run->font->lineHeight());
      if (run->cellsOnPage >= grid.columns * grid.rows &&
          !finishCatalogPage(context, record, run, true, savePrefs, formatOptions))
        context->abortValue = true;
      // A picture catalogue shows just the first page of a file.
      break;
    }
    // The loop starts with one page and learns the real number from the document opened first.
    if (page == 0 && run->s.addAllPages) pages = std::max<SInt32>(1, document->bildPtr()->Seiten);
    const bool more = page + 1 < pages || entry->next != nullptr;
    addCatalogPage(context, run, entry, file, read, document.get(), more, savePrefs, formatOptions, page, pages);
    ++record->HTMLAnz;
    // Cells are added one at a time and the limit is fixed, so the count meets it exactly.
    if (run->cellsOnPage == run->s.columns * run->s.rows &&
        !finishCatalogPage(context, record, run, false, savePrefs, formatOptions))
      context->abortValue = true;
  }
  if (p) setParamAskAlwaysYUV(p, askYUV);
  if (!preview.empty()) {
    std::error_code error;
    std::filesystem::remove(preview, error);
  }
  mirrorCounters(record, run);
  return !context->abortValue;
}

bool finishCatalogPage(ODBContextManager* context, T_MehrfachKonvertRecS* record, HTMLCatalogRun* run,
                       bool isPicture, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions) {
  if (!context || !record || !run) return false;
  // Counted up first, so pagesDone is the number of the page being finished here.
  ++run->pagesDone;
  run->cellsOnPage = 0;
  // A run with more pages than counted goes on numbering past the count.
  const SInt32 pages = std::max(run->pageCount, run->pagesDone);
  if (isPicture) {
    std::string name = makeCatalogPageFileName(context, run->s.baseName, run->pagesDone, pages, true);
    bool written = false;
    SInt64 uniFlag = 0;
    HFSUniStr255 uniName{};
    UInt8 stop = 0;
    // A false answer means that the page is not to be written, and the function then returns
    // false. Picture pages are written at once, since they carry no links to later ones.
    if (resolveExistingTargetFile(context, &run->catalogFolder, &name, &uniFlag, &uniName, &stop, record))
      written = writePictureCatalogPage(context, record, uniFlag ? createCFStringFromHFSUniStr(&uniName) : name,
                                        savePrefs, formatOptions);
    if (stop) context->abortValue = true;
    mirrorCounters(record, run);
    return written;
  }
  (void)pages;
  // The page is written when the run ends: only then is it known how many follow.
  run->heldPages.push_back({std::move(run->page), run->rowOpen});
  run->rowOpen = false;
  // A new page is started even when no file follows. completeCatalogRun finishes a page only if it
  // holds cells, so an unused one is dropped.
  startIndexPage(run);
  mirrorCounters(record, run);
  return true;
}

bool completeCatalogRun(ODBContextManager* context, T_MehrfachKonvertRecS* record, HTMLCatalogRun* run,
                        bool isPicture, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions) {
  if (!context || !record || !run) return false;
  bool written = true;
  if (run->cellsOnPage > 0) written = finishCatalogPage(context, record, run, isPicture, savePrefs, formatOptions);
  if (isPicture) return written;
  run->record = record;
  // The empty name says that nothing follows, so the last sub page gets no link to a next one.
  writePendingSubPage(context, run, std::string());
  // Named by the count the run started with, as the sub pages name their index pages.
  const SInt32 last = SInt32(run->heldPages.size());
  const auto pageName = [context, run](SInt32 k) { return settledIndexPage(context, run, k).name; };
  for (SInt32 k = 1; k <= last; ++k) {
    HTMLCatalogRun::HeldPage& held = run->heldPages[std::size_t(k - 1)];
    const HTMLCatalogRun::IndexPage& index = settledIndexPage(context, run, k);
    PageText t(held.text, run->s);
    // The tail is added only now, and writing its links settles the names of the neighbouring
    // pages and of the first and last one.
    writeCatalogIndexTail(t, pageName, &held.rowOpen, k, last);
    const bool pageWritten =
        index.write && writeCatalogTextFile(context, run, &run->catalogFolder, index.name, held.text);
    // One page that fails or is skipped makes the result false, but the remaining pages are still
    // written.
    written = written && pageWritten;
    // A stop ends the loop, and the pages after this one are not written.
    if (index.stop) {
      context->abortValue = true;
      break;
    }
  }
  run->heldPages.clear();
  mirrorCounters(record, run);
  return written;
}

// Defined here, where the class is complete; deleting it through a mere declaration would not run
// its destructor properly.
void HTMLCatalogRunDeleter::operator()(HTMLCatalogRun* run) const { delete run; }

void endCatalogRun(HTMLCatalogRunPtr* run) {
  // Only frees the state. A sub page still pending and index pages still held are lost unless
  // completeCatalogRun has run before.
  if (run) run->reset();
}

}  // namespace od
