/*
 * Builds the pages of a printed catalogue, many pictures to a sheet with captions, and draws them.
 * knowsPageRange puts the walk back before the first file; rectForPage then lays out page after
 * page through recacheInfoForCurrentPage, which reads folders into filePaths_ and hands the page
 * to the grid or the flowing arrangement. Both arrangements pull pictures from
 * nextImageDocumentData, whose position (currentFileIndex_ and currentImageData_) carries over
 * from one page to the next, so pages have to be laid out in ascending order. drawRect paints the
 * cells cached for the current page and loads nothing itself, so rectForPage has to come first.
 * Coordinates grow upwards, so the top row has the largest y.
 */
#include "PrintSupport/ODImageCatalogPrintView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "Backend/Utils/Drawing/FontFamilies.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Effects/FilterMatrices.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Metadata/Utilities/ODExifHelper.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Quartz/CoreText.h"
#include "PrintSupport/ODImagePrintView.h"
#include "PrintSupport/ODPrintGeometry.h"

namespace od {

namespace {

UserDefaults& catalogPrefs() { return UserDefaults::standardUserDefaults(); }
bool catalogFlag(const char* key) { return catalogPrefs().boolForKey(key); }

// The spacing unit; a value that is no length counts as none.
double catalogSpace() {
  const double v = catalogPrefs().doubleForKey("ODPrintCatalogSpace");
  // The callers multiply this unit: a value of 2 gives 20 points of spacing around cells and 10
  // points between a picture and its caption.
  return std::isfinite(v) && v > 0 && v < 1000 ? v : 0.0;
}

// Tests the switch before it builds the text, so a long file list costs nothing when the verbose
// console is off.
void verboseList(const char* title, const std::vector<std::string>& list) {
  if (!catalogFlag("ODUseVerboseConsole")) return;
  std::string text = "(";
  for (std::size_t i = 0; i < list.size(); ++i) text += (i ? ",\n    \"" : "\n    \"") + list[i] + "\"";
  text += "\n)";
  std::fprintf(stderr, "[OD] %s: %s\n", title, text.c_str());
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes of non-ASCII names can be. The ignore list and the file extensions both pass through here,
// so they match without regard to case.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

// The ignore list split at every white-space character: two in a row, or one at either
// end, give an empty element, which stands for files without an extension.
std::set<std::string> ignoredExtensions() {
  std::set<std::string> out;
  const std::string list = upper(catalogPrefs().stringForKey("ODPrintCatalogIgnoreList").value_or(""));
  std::string word;
  for (char c : list) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      out.insert(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // The last word has no white space after it, so it is added after the loop. "xmp  txt" with two
  // blanks gives XMP, an empty element and TXT; the set drops repeated words.
  out.insert(word);
  // An empty list has no element at all.
  if (list.empty()) out.clear();
  return out;
}

// Gives the part after the last dot, without the dot: "a.tar.gz" gives "gz". A name with no dot,
// one that ends in a dot, and one whose sole dot is its first character give an empty string,
// which matches the empty element of the ignore list.
std::string extensionOf(const std::string& name) {
  const std::filesystem::path p(name);
  std::string ext = p.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  return ext;
}

// Keeps a leading slash as a component of its own and drops repeated and trailing slashes:
// "/a//b/" gives "/", "a" and "b". Callers that count components have to count the root as well.
std::vector<std::string> pathComponents(const std::string& path) {
  std::vector<std::string> out;
  if (!path.empty() && path[0] == '/') out.push_back("/");
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) out.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) out.push_back(part);
  return out;
}

// A font size kept as an integer; sizes nobody could read fall back to the label size.
double captionFontSize() {
  const std::int64_t size = catalogPrefs().integerForKey("ODPrintCatalogThumbnailFontSize");
  return size >= 1 && size <= 1000 ? double(size) : 10.0;
}

std::optional<ODFontDescription> captionFont() {
  const std::string family = catalogPrefs().stringForKey("ODPrintCatalogThumbnailFontName").value_or("");
  // A family that is not installed leaves the font out: the default text font sets it.
  if (family.empty() || !isFontFamilyInstalled(family)) return std::nullopt;
  return ODFontDescription{family, captionFontSize(), 0};
}

double textHeight(const AttributedString& text, double width) {
  // Written as a negated comparison so that a width that is not a number also ends here, together
  // with zero and negative widths.
  if (text.string.empty() || !(width > 0)) return 0;
  CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(text));
  if (!setter) return 0;
  return CTFramesetterSuggestFrameSizeWithConstraints(setter.get(), CGSize{width, 0}).height;
}

AttributedString withAttributes(const std::string& text, std::shared_ptr<const ODTextAttributes> attributes) {
  return AttributedString(text, std::move(attributes));
}

// Exact comparison is enough here: invalidateFrame computes the rectangle from the same settings
// each time, so unchanged settings give identical numbers.
bool sameRect(CGRect a, CGRect b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

// The resolution the flowing arrangement lays out at: the chosen one from 72 up to 4000
// dots per inch; a missing or out-of-range value lays out at 300.
double layoutScale(std::int64_t resolution) {
  // The result is pixels per point. At 300 dots per inch it is 300 / 72, about 4.17, so a picture
  // 1200 pixels wide takes 288 points on paper.
  return (resolution >= 72 && resolution <= 4000 ? double(resolution) : 300.0) / 72.0;
}

// A rectangle no larger than P: what lies outside the page rectangle is cut off.
CGRect insidePage(CGRect r, CGRect P) {
  const CGRect cut = CGRectIntersection(r, P);
  // A rectangle that has no area, or none on the page, becomes the whole page instead of an empty
  // frame. layOutFlowing relies on this for a picture that gets a page to itself.
  return CGRectIsEmpty(cut) ? P : cut;
}

}  // namespace

// A missing entry and one that cannot be decoded both give no colour, and the drawing code then
// leaves out the background or the frame line.
std::optional<ODRGBAColor> ODCatalogStoredColor(const std::string& key) {
  const std::optional<PropertyValue::Data> data = catalogPrefs().dataForKey(key);
  return data ? ODCatalogColorFromData(*data) : std::nullopt;
}

std::optional<ODRGBAColor> ODCatalogColorFromData(const std::vector<std::uint8_t>& data) {
  // Data over 1 MiB (1 << 20 bytes) is turned away before any decoding; a stored colour is far
  // smaller.
  if (data.empty() || data.size() > (1u << 20)) return std::nullopt;
  auto c = std::dynamic_pointer_cast<ArchivedColor>(unarchiveObjectOfClasses(data, {"NSColor"}));
  if (!c) return std::nullopt;
  // The test for finite values comes before the clamp because std::clamp hands back a value that
  // is not a number unchanged. 1.2 becomes 1, and an infinite component becomes 0.
  const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
  // Grey colours carry a single white value, which is repeated for red, green and blue; the
  // colour's other components are not read for them.
  if (c->space == ArchivedColor::Space::calibratedWhite || c->space == ArchivedColor::Space::deviceWhite)
    return ODRGBAColor{unit(c->white), unit(c->white), unit(c->white), unit(c->alpha)};
  return ODRGBAColor{unit(c->red), unit(c->green), unit(c->blue), unit(c->alpha)};
}

// Serves as the order for std::sort, so it has to be a strict ordering: equal strings give false
// both ways. With numbers set, "img2" comes before "img10"; without it the characters '1' and '2'
// decide and "img10" comes first.
bool ODCatalogPathLess(const std::string& a, const std::string& b, bool numbers) {
  if (numbers) {
    // Runs of digits by their value, letters without regard to case.
    if (const int c = compareMatrixNames(a, b)) return c < 0;
    // Names that rank equal so far, such as "A.jpg" and "a.jpg", are ordered by their bytes, so
    // the result does not depend on the order they came in.
    return a < b;
  }
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int la = std::tolower(static_cast<unsigned char>(a[i])), lb = std::tolower(static_cast<unsigned char>(b[i]));
    if (la != lb) return la < lb;
  }
  // One name is the start of the other when case is ignored, so the shorter goes first: "a" before
  // "ab".
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Filters by extension alone and does not look at the disk, unlike loadFiles: a path that no
// longer exists stays in the list, and so does a duplicate.
std::vector<std::string> ODCatalogPrintableFiles(const std::vector<std::string>& files) {
  const std::set<std::string> ignored = ignoredExtensions();
  std::vector<std::string> out;
  for (const std::string& f : files)
    if (!ignored.count(upper(extensionOf(std::filesystem::path(f).filename().string())))) out.push_back(f);
  const ODUserDefaultsBridge* shared = ODUserDefaultsBridge::sharedUserDefaults();
  // Without the shared defaults object the plain order without number values is used.
  const bool numbers = shared && shared->useNumberSorting();
  std::sort(out.begin(), out.end(), [numbers](const std::string& a, const std::string& b) { return ODCatalogPathLess(a, b, numbers); });
  return out;
}

// "/" stays "/", "/a" stays "/a", and "/x/a/b" becomes ".../a/b". The root counts as a component,
// so "/a/b" already has three and is shortened to ".../a/b".
std::string ODCatalogTwoLevelPath(const std::string& folder) {
  const std::vector<std::string> parts = pathComponents(folder);
  if (parts.empty()) return {};
  if (parts.size() == 1) return parts[0];
  const std::string& a = parts[parts.size() - 2];
  const std::string two = (a == "/" ? std::string("/") : a + "/") + parts.back();
  return parts.size() >= 3 ? ".../" + two : two;
}

ODImageCatalogPrintView::ODImageCatalogPrintView(CGRect frame) : ODImagePrintBaseView(frame) {}

// ---- Set-up ----------------------------------------------------------------------------

void ODImageCatalogPrintView::setFoldersPaths(const std::vector<std::string>& paths) {
  verboseList("Folder paths", paths);
  if (paths != foldersPaths_) foldersPaths_ = paths;
}

// Replaces the list but leaves currentFileIndex_, which points into it, as it is. The call
// therefore belongs before the page walk, which starts when knowsPageRange sets the index back.
void ODImageCatalogPrintView::setFilePaths(const std::vector<std::string>& paths, const std::string& root) {
  filePaths_ = paths;
  rootPath_ = root;
}

void ODImageCatalogPrintView::setFoldersPaths(const std::vector<std::string>& paths, const std::string& root) {
  if (paths != foldersPaths_) foldersPaths_ = paths;
  rootPath_ = root;
}

// ---- Which files are printed -------------------------------------------------------------

void ODImageCatalogPrintView::removeSubfolders() {
  // Folders are measured against the root, or against its parent when the root itself heads the
  // list. With root "/x/p" in front, "/x/p" is kept and "/x/p/a" goes; when the list holds just
  // folders inside the root, "/x/p/a" is kept and "/x/p/a/b" goes.
  std::string base = rootPath_;
  if (!foldersPaths_.empty() && foldersPaths_.front() == rootPath_)
    base = std::filesystem::path(rootPath_).parent_path().string();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::vector<std::string> kept;
  for (const std::string& folder : foldersPaths_) {
    // A folder outside the base is one the user chose: it stays.
    const bool below = folder.size() > base.size() + 1 && folder.compare(0, base.size(), base) == 0 &&
                       (base == "/" || folder[base.size()] == '/');
    // The character after the base has to be a slash, so "/x/pq" does not count as lying below
    // "/x/p" although the text starts the same.
    if (!below) {
      kept.push_back(folder);
      continue;
    }
    // The base "/" is itself the separator, so the remainder starts at 1; for a longer base the
    // slash after it has to be skipped too.
    const std::size_t from = base == "/" ? 1 : base.size() + 1;
    if (pathComponents(folder.substr(from)).size() == 1) kept.push_back(folder);
  }
  setFoldersPaths(kept);
}

// Reads the first folder of foldersPaths_, appends its files to filePaths_ and passes on to
// loadNextFolder. That one removes the folder and, unless folders get separate pages, calls back
// here, so a single call then works through the whole list. The recursion ends at the empty list.
void ODImageCatalogPrintView::loadFiles() {
  if (foldersPaths_.empty()) return;
  const std::string folder = foldersPaths_.front();
  if (catalogFlag("ODUseVerboseConsole")) std::fprintf(stderr, "[OD] Current folder: %s\n", folder.c_str());
  const std::set<std::string> ignored = ignoredExtensions();
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code forms keep a folder that cannot be read from throwing: the loop ends, and the
  // names found up to then are used.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (ignored.count(upper(extensionOf(name)))) continue;
    std::error_code kind;
    // status follows symbolic links, so a link to a folder is skipped like a folder and a link
    // without a target like a missing file.
    const auto status = std::filesystem::status(it->path(), kind);
    if (kind || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) continue;
    files.push_back((std::filesystem::path(folder) / name).string());
  }
  // Sorting happens before the files are appended, so the order holds within a folder and the
  // files of different folders do not mix.
  if (!files.empty()) {
    const ODUserDefaultsBridge* shared = ODUserDefaultsBridge::sharedUserDefaults();
    const bool numbers = shared && shared->useNumberSorting();
    std::sort(files.begin(), files.end(),
              [numbers](const std::string& a, const std::string& b) { return ODCatalogPathLess(a, b, numbers); });
  }
  verboseList("Files", files);
  if (files.empty()) return loadNextFolder();
  if (catalogFlag("ODPrintImageUseSmartPrintOrientation")) {
    std::shared_ptr<ODImageDocumentDataBridge> first;
    // Looks for the first file that can be read, because its shape decides the paper orientation.
    // Files that fail are noted and taken out here, so they do not reach filePaths_. The document
    // opened for this is just measured; nextImageDocumentData opens the file again when its turn
    // comes.
    while (!files.empty() && !(first = ODLoaderBridge::selectionPreviewDataForURL(files.front(), nullptr))) {
      noteFailed(files.front());
      files.erase(files.begin());
    }
    if (!first) return loadNextFolder();
    if (NSPrintInfo* info = printInfo()) {
      // A square picture counts as landscape.
      info->setOrientation(first->imageWidth() >= first->imageHeight() ? NSPaperOrientationLandscape
                                                                        : NSPaperOrientationPortrait);
      // The pages are laid out in the frame: it follows the turned paper, or the rows
      // of a frame made for the other orientation run off the paper.
      invalidateFrame(std::max<std::int64_t>(cachedCurrentPage_, 0));
    }
  }
  // Appends instead of replacing: currentFileIndex_ and the fileIndex of finished cells point into
  // filePaths_, and entries already passed have to keep their places.
  filePaths_.insert(filePaths_.end(), files.begin(), files.end());
  loadNextFolder();
}

// With separate pages this stops after removing the folder, and recacheInfoForCurrentPage calls
// loadFiles for the next one when its page is due.
void ODImageCatalogPrintView::loadNextFolder() {
  if (!foldersPaths_.empty()) foldersPaths_.erase(foldersPaths_.begin());
  if (!catalogFlag("ODPrintCatalogSeparatePageForEachFolder")) loadFiles();
}

bool ODImageCatalogPrintView::printsAllPagesForMultipageFile() {
  return catalogFlag("ODPrintCatalogPrintsAllPagesForMultipageFile");
}

// Keeps a path once, in the order of first failure, since the same file can fail both in loadFiles
// and in nextImageDocumentData.
void ODImageCatalogPrintView::noteFailed(const std::string& path) {
  if (std::find(failed_.begin(), failed_.end(), path) == failed_.end()) failed_.push_back(path);
}

// Gives the next picture to place: the next page or film frame of the open document if those are
// printed too, otherwise the next file that can be read. Null means that the files listed so far
// are used up.
std::shared_ptr<ODImageDocumentDataBridge> ODImageCatalogPrintView::nextImageDocumentData() {
  if (filePaths_.empty()) {
    currentFileIndex_ = -1;
    currentImageData_.reset();
    return nullptr;
  }
  if (currentImageData_ && printsAllPagesForMultipageFile()) {
    ODImageDocumentDataBridge& d = *currentImageData_;
    // Pages and frames count from 0. A document with three pages gives page 0 when it is opened,
    // then 1 and 2; after that 2 + 1 < 3 fails and the walk goes on to the next file. The file
    // index does not move meanwhile, so the cells of one document share it.
    bool moved = false;
    if (d.isMultipageFile()) {
      if (d.currentPage() + 1 < d.pageCount()) {
        d.silentSelectPage(d.currentPage() + 1);
        moved = true;
      }
    } else if (d.isFilmWorksLikeGIF() && d.currentFilmFrame() + 1 < d.filmFrameCount()) {
      d.silentDoFilmSelectFrame(d.currentFilmFrame() + 1);
      moved = true;
    }
    if (moved) return rotatedImageDocumentIfNeed(currentImageData_);
  }
  currentImageData_.reset();
  // A loop, so that a long run of unreadable files costs no stack.
  while (currentFileIndex_ + 1 < std::int64_t(filePaths_.size())) {
    ++currentFileIndex_;
    const std::string path = filePaths_[std::size_t(currentFileIndex_)];
    auto data = ODLoaderBridge::selectionPreviewDataForURL(path, nullptr);
    if (data) {
      // The document itself is kept here, not the turned copy that may be returned, because the
      // position among its pages lives in this object.
      currentImageData_ = data;
      if (data->fileURL().empty()) data->setFileURL(path);
      return rotatedImageDocumentIfNeed(data);
    }
    noteFailed(path);
    // Erasing moves the following files down by one, so the index steps back to meet the next one.
    // With a, bad, c and the index at 0, "bad" is tried at 1 and erased, the index returns to 0,
    // and the next round finds c at 1. Cells already made hold smaller indexes and stay valid.
    filePaths_.erase(filePaths_.begin() + currentFileIndex_);
    --currentFileIndex_;
  }
  // The index stays on the last file, so the walk goes on from there if loadFiles appends more.
  return nullptr;
}

std::shared_ptr<ODImageDocumentDataBridge> ODImageCatalogPrintView::rotatedImageDocumentIfNeed(
    std::shared_ptr<ODImageDocumentDataBridge> data) {
  if (!data || !catalogFlag("ODPrintCatalogRotatesImageForOptimalPaperUsage")) return data;
  NSPrintInfo* info = printInfo();
  const bool landscape = info && info->orientation() == NSPaperOrientationLandscape;
  const std::int64_t w = data->imageWidth(), h = data->imageHeight();
  // A quarter turn is made when picture and paper lie in different directions; a square picture is
  // not turned. Without print information the paper counts as upright.
  if (!((landscape && w < h) || (!landscape && w > h))) return data;
  if (data->isMultipageFile() || data->isFilmWorksLikeGIF()) {
    // The turn goes on a copy, so that the file keeps its state for its next page.
    auto copy = ODImageDocumentDataBridge::createCopyFrom(data->docData().get(), std::string());
    if (!copy) return data;
    copy->setFileURL(data->fileURL());
    copy->rotateCounterclockwise();
    return copy;
  }
  // A document with a single picture is turned in place. This happens once per opening, because
  // nextImageDocumentData does not hand out the same single picture again.
  data->rotateCounterclockwise();
  return data;
}

CGPtr<CGImage> ODImageCatalogPrintView::newImageForDocumentData(ODImageDocumentDataBridge& data) {
  if (data.movie()) return ODPrintMovieFrame(data);
  return CGPtr<CGImage>(data.newReadyToDrawImage());
}

// An empty result means that no reduction applies, and the callers then keep the full image. It
// covers the switched-off setting and a missing image as well as a picture that is small enough
// already.
CGPtr<CGImage> ODImageCatalogPrintView::newScaledImage(CGImageRef image, CGSize size) {
  if (!image || !catalogFlag("ODPrintCatalogReduceToPrinterResolution")) return {};
  // Pixels per point, held between 1 and 10. A setting of 150 gives about 2.08, so a frame of 180
  // x 144 points needs 375 x 300 pixels; a missing setting reads as 0 and gives 1.
  const double f =
      std::clamp(double(catalogPrefs().integerForKey("ODPrintCatalogReduceImagesResolutionValue")) / 72.0, 1.0, 10.0);
  const double w = size.width * f, h = size.height * f;
  if (!(w > 0 && h > 0)) return {};
  // If one side would reach the size it already has, the picture is left alone, so this step does
  // not enlarge.
  if (w >= double(CGImageGetWidth(image)) || h >= double(CGImageGetHeight(image))) return {};
  return CGPtr<CGImage>(newCGImageFromCGImage(image, CGSize{std::ceil(w), std::ceil(h)}, kCGInterpolationHigh, false));
}

// ---- Settings of the job -----------------------------------------------------------------

std::int32_t ODImageCatalogPrintView::printCatalogArrangeType() {
  // The arrangement is read from the print job's settings, not from the user defaults. Without a
  // print job the type is 0, the flowing arrangement; 1 means a grid of chosen counts and 2 a grid
  // from a chosen cell size.
  NSPrintInfo* info = printInfo();
  return info ? std::int32_t(info->settingInteger("ODPrintCatalogArrangeType")) : 0;
}
std::int64_t ODImageCatalogPrintView::printCatalogArrangeResolution() {
  NSPrintInfo* info = printInfo();
  return info ? info->settingInteger("ODPrintCatalogArrangeResolution") : 0;
}
std::int64_t ODImageCatalogPrintView::printCatalogArrangeImagesByHorizontal() {
  NSPrintInfo* info = printInfo();
  return info ? info->settingInteger("ODPrintCatalogArrangeImagesByHorizontal") : 0;
}
std::int64_t ODImageCatalogPrintView::printCatalogArrangeImagesByVertical() {
  NSPrintInfo* info = printInfo();
  return info ? info->settingInteger("ODPrintCatalogArrangeImagesByVertical") : 0;
}
double ODImageCatalogPrintView::printCatalogArrangeImageFixedWidth() {
  NSPrintInfo* info = printInfo();
  return info ? info->settingDouble("ODPrintCatalogArrangeImageFixedWidth") : 0;
}
double ODImageCatalogPrintView::printCatalogArrangeImageFixedHeight() {
  NSPrintInfo* info = printInfo();
  return info ? info->settingDouble("ODPrintCatalogArrangeImageFixedHeight") : 0;
}

// ---- Captions ------------------------------------------------------------------------------

std::shared_ptr<const ODTextAttributes> ODImageCatalogPrintView::metadataAttributes() {
  // Built at the first call and then shared by the captions, so code that needs other attributes
  // has to work on a copy, as metadataHeightForCaption does.
  if (metadataAttributes_) return metadataAttributes_;
  auto a = std::make_shared<ODTextAttributes>();
  a->font = captionFont();
  a->foregroundColor = ODCatalogStoredColor("ODPrintCatalogThumbnailFontColor");
  // Centred; one line truncated in the middle, or wrapped at words from the top of
  // the block when captions run over several lines.
  a->paragraphStyle = ODParagraphStyle{ODTextAlignment::center, catalogFlag("ODPrintCatalogMultilineMetadataText")
                                                                    ? ODLineBreakMode::wordWrapping
                                                                    : ODLineBreakMode::truncatingMiddle};
  metadataAttributes_ = a;
  return metadataAttributes_;
}

AttributedString ODImageCatalogPrintView::metadataStringForData(ODImageDocumentDataBridge* data) {
  // Without a document or without metadata the text stays empty, but the string still carries the
  // caption attributes.
  std::string text;
  if (data && data->docData())
    if (auto items = ODExifHelper::printCatalogMetadataInfoFromData(data->docData().get()))
      text = ODExifHelper::metadataStringFromDictionary(*items, false, true);
  return withAttributes(text, metadataAttributes());
}

AttributedString ODImageCatalogPrintView::cellCaptionForData(ODImageDocumentDataBridge* data) {
  return catalogFlag("ODPrintCatalogUseMetaData") ? metadataStringForData(data) : withAttributes(std::string(), metadataAttributes());
}

double ODImageCatalogPrintView::metadataHeightForData(ODImageDocumentDataBridge* data, CGSize size) {
  return metadataHeightForCaption(cellCaptionForData(data), size);
}

double ODImageCatalogPrintView::metadataHeightForCaption(const AttributedString& caption, CGSize size) {
  if (!catalogFlag("ODPrintCatalogUseMetaData")) return 0;
  double t = 0;
  if (catalogFlag("ODPrintCatalogResizeThumbDependingMetadata")) {
    // Measures the real caption at the cell's width, so cells with little metadata leave more room
    // for the picture.
    t = textHeight(caption, size.width);
  } else {
    // As many lines as tags are chosen, whatever the file gives: every cell reserves
    // the same height.
    const std::size_t n = ODExifHelper::printCatalogTags(catalogPrefs().objectForKey(ODExifHelper::kPrintCatalogTagsKey)).size();
    if (n > 0) {
      // A copy, because the paragraph style changes and the original is shared with the captions
      // that get drawn.
      auto one = std::make_shared<ODTextAttributes>(*metadataAttributes());
      one->paragraphStyle = ODParagraphStyle{ODTextAlignment::center, ODLineBreakMode::truncatingTail};
      // One blank on each line: the text layer gives an empty line no height.
      std::string lines = " ";
      // n lines need n - 1 line breaks, so the loop starts at 1: three tags give three blanks with
      // two breaks between them. More than 200 tags count as 200.
      for (std::size_t i = 1; i < std::min<std::size_t>(n, 200); ++i) lines += "\n ";
      t = textHeight(withAttributes(lines, one), size.width);
    }
  }
  // Five spacing units separate picture and caption. The cap leaves at least 16 percent of the
  // height to the picture: in a cell 144 points high, with a unit of 2 and 36 points of text, 46
  // are reserved, and however long the text, not more than 120.96.
  return std::min(0.84 * size.height, 5 * catalogSpace() + t);
}

CGRect ODImageCatalogPrintView::drawingRectForImage(CGImageRef image, const AttributedString& caption, CGRect F) {
  // The caption takes the bottom c points of the cell and the picture is fitted into the A points
  // above it, keeping its proportions. Without a picture the whole upper part is returned.
  const double c = metadataHeightForCaption(caption, F.size);
  const double A = F.size.height - c;
  const double pw = image ? double(CGImageGetWidth(image)) : 0, ph = image ? double(CGImageGetHeight(image)) : 0;
  if (!(pw > 0 && ph > 0)) return CGRectMake(F.origin.x, F.origin.y + c, F.size.width, std::max(0.0, A));
  const double a = pw / ph;
  // Width limits the picture here, and it sits at the top of the cell; otherwise height limits it
  // and it is centred sideways. In a cell of 200 x 150 at the origin with 30 points of caption, a
  // 2:1 picture becomes 200 x 100 at y = 50, and a square one 120 x 120 at x = 40, y = 30.
  if (A > F.size.width / a)
    return CGRectMake(F.origin.x, F.origin.y + c + A - F.size.width / a, F.size.width, F.size.width / a);
  return CGRectMake(F.origin.x + (F.size.width - a * A) * 0.5, F.origin.y + c, a * A, A);
}

// ---- Pagination ------------------------------------------------------------------------------

double ODImageCatalogPrintView::headerLabelHeight() {
  // A negative value marks a height not measured yet; the label is measured once and then kept.
  if (catalogHeaderLabelHeight_ < 0) catalogHeaderLabelHeight_ = ODPrintHeaderLabelHeight();
  return catalogHeaderLabelHeight_;
}

double ODImageCatalogPrintView::footerLabelHeight() {
  if (catalogFooterLabelHeight_ < 0) catalogFooterLabelHeight_ = ODPrintHeaderLabelHeight();
  return catalogFooterLabelHeight_;
}

void ODImageCatalogPrintView::invalidateFrame(std::int64_t pageIndex) {
  NSPrintInfo* info = printInfo();
  if (!info) return;
  const auto margin = [](const char* key) {
    // Margins are stored in inches and used in points, 72 to the inch; a negative or unusable
    // value counts as no margin.
    const double v = catalogPrefs().doubleForKey(key) * 72;
    return std::isfinite(v) && v > 0 ? v : 0.0;
  };
  const double L = margin("ODPrintLeftMarginInInch"), R = margin("ODPrintRightMarginInInch");
  // The top margin makes room for the footer label and the bottom one for the header label,
  // because the page footer is drawn at the top of the paper.
  const double T = std::max(margin("ODPrintTopMarginInInch"), footerLabelHeight());
  const double B = std::max(margin("ODPrintBottomMarginInInch"), headerLabelHeight());
  // Page indexes count from 0, so the odd ones are the second, fourth and so on. Swapping the two
  // margins leaves the printable width, and so the frame, as it is.
  const bool mirrored = pageIndex % 2 == 1 && catalogFlag("ODPrintCatalogToggleLeftAndRightMargin");
  info->setLeftMargin(mirrored ? R : L);
  info->setRightMargin(mirrored ? L : R);
  info->setTopMargin(T);
  info->setBottomMargin(B);
  const CGSize paper = info->paperSize();
  // With half an inch on each side and labels lower than that, paper of 612 x 792 points leaves a
  // frame of 540 x 720. Margins larger than the paper give a size of 0, not a negative one.
  const CGRect next = CGRectMake(0, 0, std::max(0.0, paper.width - L - R), std::max(0.0, paper.height - B - T));
  if (!sameRect(next, frame())) setFrame(next);
}

bool ODImageCatalogPrintView::knowsPageRange(NSRange& range) {
  ODImagePrintBaseView::knowsPageRange(range);
  // Both counters at -1 stand before the first entry, so the next rectForPage(1) lays out page
  // index 0 beginning with the first file.
  currentFileIndex_ = -1;
  cachedCurrentPage_ = -1;
  currentImageData_.reset();
  return true;
}

CGRect ODImageCatalogPrintView::rectForPage(std::int64_t page) {
  // Pages arrive counted from 1; the cached page and the margin swap count from 0.
  const std::int64_t i = page - 1;
  // The margins have to be set before the layout, which reads the frame. Without the swap they do
  // not depend on the page, so there is nothing to renew here.
  if (catalogFlag("ODPrintCatalogToggleLeftAndRightMargin")) invalidateFrame(i);
  const bool separate = catalogFlag("ODPrintCatalogSeparatePageForEachFolder");
  // Advances one page at a time because a page begins where the one before it stopped: a first
  // request for page 3 lays out pages 1 and 2 on the way. A repeated request for the same page
  // keeps the cached cells.
  while (cachedCurrentPage_ < i) {
    ++cachedCurrentPage_;
    recacheInfoForCurrentPage();
    // A folder without printable files makes no empty page.
    while (separate && !foldersPaths_.empty() && cachedInfoForCurrentPage_.empty()) recacheInfoForCurrentPage();
  }
  return cachedInfoForCurrentPage_.empty() ? CGRectZero : frame();
}

void ODImageCatalogPrintView::recacheInfoForCurrentPage() {
  const bool separate = catalogFlag("ODPrintCatalogSeparatePageForEachFolder");
  if (!loadingStarted_) {
    loadingStarted_ = true;
    // Has to run before loadFiles, which takes folders off the front of the list; removeSubfolders
    // looks at that front entry to see whether it is the root.
    if (!catalogFlag("kODPrintCatalogIncludesSubfolders")) removeSubfolders();
    if (filePaths_.empty() || !separate) loadFiles();
  } else if (cachedInfoForNextPage_.empty()) {
    if (!separate || currentFileIndex_ + 1 >= std::int64_t(filePaths_.size())) {
      // With separate pages the next folder starts a page of its own: the open
      // document of the last folder is done.
      if (separate && !foldersPaths_.empty()) {
        currentImageData_.reset();
        loadFiles();
      } else if (!separate) {
        loadFiles();
      }
    }
  }
  cachedInfoForCurrentPage_.clear();
  // A picture that did not fit on the last page becomes the first cell of this one. The list is
  // cleared before the swap, so the next page starts with no waiting cell.
  cachedInfoForCurrentPage_.swap(cachedInfoForNextPage_);
  const CGRect f = frame();
  // Two points stay free on each side, so a frame of 540 x 720 gives 536 x 716 for the cells.
  const CGRect P = CGRectMake(f.origin.x + 2, f.origin.y + 2, std::max(0.0, f.size.width - 4), std::max(0.0, f.size.height - 4));
  const double S = catalogSpace() * 10;
  switch (printCatalogArrangeType()) {
    case 1:
    case 2: layOutGrid(P, S); break;
    case 0: layOutFlowing(P, S); break;
    default: break;
  }
  // Remembered for pageFolder, which names the folder of the first picture on the page in the
  // header or footer.
  cachedTopFileIndex_ = cachedInfoForCurrentPage_.empty() ? 0 : cachedInfoForCurrentPage_.front().fileIndex;
}

void ODImageCatalogPrintView::layOutGrid(CGRect P, double S) {
  std::int64_t rows = 0, columns = 0;
  if (printCatalogArrangeType() == 1) {
    rows = printCatalogArrangeImagesByVertical();
    columns = printCatalogArrangeImagesByHorizontal();
  } else {
    // A size left open (or no size) takes the registered 180 x 144 points.
    double w = printCatalogArrangeImageFixedWidth(), h = printCatalogArrangeImageFixedHeight();
    if (!(std::isfinite(w) && w > 0)) w = 180;
    if (!(std::isfinite(h) && h > 0)) h = 144;
    // Whole cells that fit, with the fraction dropped: 536 x 716 points and cells of 180 x 144
    // give 2 columns and 4 rows. Limiting the quotient before the cast keeps it within the integer
    // range when the chosen size is tiny.
    rows = std::int64_t(std::min(P.size.height / h, 10000.0));
    columns = std::int64_t(std::min(P.size.width / w, 10000.0));
  }
  if (rows <= 0 || columns <= 0 || rows > 10000 || columns > 10000) return;
  // The cells are then stretched to share the page evenly: 2 columns and 4 rows on 536 x 716 give
  // cells of 268 x 179, so the chosen size acts as a minimum.
  const double cw = P.size.width / double(columns), ch = P.size.height / double(rows);
  // Runs from the highest row index down, because y grows upwards and the first picture belongs at
  // the top left.
  for (std::int64_t r = rows - 1; r >= 0; --r)
    for (std::int64_t k = 0; k < columns; ++k) {
      // The inset applies to both neighbours, so two cells stand 2 * S apart and the outer ones S
      // from the edge.
      const CGRect cell = CGRectInset(CGRectMake(P.origin.x + double(k) * cw, P.origin.y + double(r) * ch, cw, ch), S, S);
      auto data = nextImageDocumentData();
      if (!data) return;
      ODCatalogCell record;
      record.caption = cellCaptionForData(data.get());
      record.image = newImageForDocumentData(*data);
      record.frame = cell;
      record.imageFrame = drawingRectForImage(record.image.get(), record.caption, cell);
      // Comes after imageFrame, since the number of pixels needed depends on the size the picture
      // is drawn at.
      if (CGPtr<CGImage> reduced = newScaledImage(record.image.get(), record.imageFrame.size)) record.image = std::move(reduced);
      record.fileIndex = currentFileIndex_;
      cachedInfoForCurrentPage_.push_back(std::move(record));
    }
}

void ODImageCatalogPrintView::layOutFlowing(CGRect P, double S) {
  const double s = layoutScale(printCatalogArrangeResolution());
  std::vector<ODCatalogCell>& page = cachedInfoForCurrentPage_;
  // x is where the next cell starts and y the top edge of the current row; hRow is the height of
  // its tallest cell, xEnd how far the row is filled, and kRow the index of its first cell in the
  // page.
  double x = P.origin.x, y = P.origin.y + P.size.height, hRow = 0, xEnd = 0;
  std::size_t kRow = 0;
  // A cell carried over from the last page already stands at the top left, so the row goes on to
  // its right.
  if (!page.empty()) {
    const CGRect C = page.front().frame;
    x = C.origin.x + C.size.width + S;
    xEnd = x;
    y = C.origin.y + C.size.height;
    hRow = C.size.height;
  }
  const auto justify = [&] {
    const std::size_t m = page.size() > kRow ? page.size() - kRow : 0;
    if (m == 0) return;
    // The free width is split into one more part than there are cells. With 60 points left and
    // three cells the gap is 15, and the cells move right by 15, 30 and 45.
    const double gap = std::max(0.0, (P.size.width - xEnd) / double(m + 1));
    for (std::size_t j = 1; j <= m; ++j) {
      ODCatalogCell& cell = page[kRow + j - 1];
      CGRect f = cell.frame;
      const double top = f.origin.y + f.size.height;
      f.origin.x += double(j) * gap;
      // The cells of a row all take the row's height with their top edges kept in place. The
      // picture's rectangle depends on the frame and is therefore worked out again below.
      f.size.height = hRow;
      f.origin.y = top - hRow;
      // A frame never outgrows the page rectangle: a picture wider or taller than the
      // page is fitted into it.
      cell.frame = insidePage(f, P);
      cell.imageFrame = drawingRectForImage(cell.image.get(), cell.caption, cell.frame);
    }
  };
  const auto make = [&](const AttributedString& caption, CGPtr<CGImage> image, CGRect frame) {
    ODCatalogCell cell;
    cell.caption = caption;
    cell.frame = insidePage(frame, P);
    cell.imageFrame = drawingRectForImage(image.get(), cell.caption, cell.frame);
    const CGSize at{cell.imageFrame.size.width * s, cell.imageFrame.size.height * s};
    CGPtr<CGImage> reduced = newScaledImage(image.get(), at);
    // The image is moved last, since the fitting and the reduction above still read it.
    cell.image = reduced ? std::move(reduced) : std::move(image);
    cell.fileIndex = currentFileIndex_;
    return cell;
  };
  const auto overflow = [&](const AttributedString& caption, CGPtr<CGImage> image, double w, double h) {
    // The picture has already been taken from nextImageDocumentData and would be lost if it were
    // not placed. On a page with cells it waits for the next page; on an empty page it gets the
    // whole page, because a further page would offer no more room.
    if (!page.empty()) {
      cachedInfoForNextPage_.push_back(make(caption, std::move(image), CGRectMake(P.origin.x, P.origin.y + P.size.height - h, w, h)));
    } else {
      page.push_back(make(caption, std::move(image), P));
    }
  };
  while (y > P.origin.y) {
    auto data = nextImageDocumentData();
    if (!data) break;
    CGPtr<CGImage> image = newImageForDocumentData(*data);
    const AttributedString caption = cellCaptionForData(data.get());
    const double c = metadataHeightForCaption(caption, CGSize{double(data->imageWidth()), double(data->imageHeight())});
    const double pw = image ? double(CGImageGetWidth(image.get())) : 0, ph = image ? double(CGImageGetHeight(image.get())) : 0;
    // Converts pixels to points: at 300 dots per inch a picture of 1200 x 900 pixels takes 288 x
    // 216 points, with the caption height added below it.
    const double w = pw / s, h = ph / s + c;
    CGRect candidate = CGRectMake(x, y - h, w, h);
    if (x + w >= P.origin.x + P.size.width) {
      // The finished row has to be spread before xEnd and kRow are changed for the new one,
      // because justify reads both.
      justify();
      y = y - S - std::max(hRow, h);
      candidate = CGRectMake(P.origin.x, y - h, w, h);
      xEnd = w;
      kRow = page.size();
      if (candidate.origin.y > P.origin.y) {
        page.push_back(make(caption, std::move(image), candidate));
        hRow = h;
        x = P.origin.x + w + S;
        continue;
      }
      hRow = std::max(hRow, h);
      overflow(caption, std::move(image), w, h);
      // Leaves without the closing justify, since the finished row was spread when the line broke.
      return;
    }
    if (!(y - h > P.origin.y)) {
      overflow(caption, std::move(image), w, h);
      // Breaks to the closing justify so that the unfinished row is still spread. If the page was
      // empty, hRow is 0: justify flattens its one cell to no height, and insidePage turns that
      // back into the whole page.
      break;
    }
    page.push_back(make(caption, std::move(image), candidate));
    x = x + w + S;
    hRow = std::max(hRow, h);
    xEnd = x;
  }
  justify();
}

// ---- Drawing ------------------------------------------------------------------------------------

std::optional<ODRGBAColor> ODImageCatalogPrintView::backgroundColor() {
  // A background needs both the switch and a readable stored colour; imageFrameColor follows the
  // same rule.
  if (!catalogFlag("ODPrintCatalogDrawsBackground")) return std::nullopt;
  return ODCatalogStoredColor("ODPrintCatalogBackgroundColor");
}

std::optional<ODRGBAColor> ODImageCatalogPrintView::imageFrameColor() {
  if (!catalogFlag("ODPrintCatalogThumbnailDrawsFrame")) return std::nullopt;
  return ODCatalogStoredColor("ODPrintCatalogThumbnailFrameColor");
}

void ODImageCatalogPrintView::drawImageInfo(CGContextRef context, const ODCatalogCell& cell) {
  // Widened to whole points, so the picture and the line around it use the same edges.
  const CGRect r = CGRectIntegral(cell.imageFrame);
  if (cell.image) {
    ODPrintDrawImage(context, cell.image.get(), r);
    if (const auto colour = imageFrameColor()) {
      // Saving the state keeps the thin line, its colour and the switched-off smoothing from
      // reaching what is drawn afterwards.
      CGContextSaveGState(context);
      CGContextSetShouldAntialias(context, false);
      CGContextSetRGBStrokeColor(context, colour->red, colour->green, colour->blue, colour->alpha);
      CGContextSetLineWidth(context, 0.01);
      CGContextStrokeRect(context, r);
      CGContextRestoreGState(context);
    }
  }
  if (!catalogFlag("ODPrintCatalogUseMetaData")) return;
  CGRect caption = cell.frame;
  // The caption keeps the cell's bottom edge and ends five spacing units below the picture. A cell
  // 150 points high with a picture of 100 and a unit of 2 leaves 40 for the text; with nothing
  // left, no text is drawn.
  caption.size.height -= 5 * catalogSpace() + r.size.height;
  if (!(caption.size.height > 0)) return;
  const AttributedString& text = cell.caption;
  if (text.string.empty()) return;
  CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(text));
  if (!setter) return;
  CGContextSaveGState(context);
  // Keeps text that is larger than its space from running into the picture or a neighbouring cell.
  CGContextClipToRect(context, caption);
  CGContextSetRGBFillColor(context, 0, 0, 0, 1);
  if (CGPtr<CTFrame> frame(CTFramesetterCreateFrame(setter.get(), caption)); frame) CTFrameDraw(frame.get(), context);
  CGContextRestoreGState(context);
}

// The rectangle passed in is not used: the page is drawn whole, with the background first so that
// it lies under the cells.
void ODImageCatalogPrintView::drawRect(CGContextRef context, CGRect) {
  if (const auto colour = backgroundColor()) {
    CGContextSaveGState(context);
    CGContextSetRGBFillColor(context, colour->red, colour->green, colour->blue, colour->alpha);
    CGContextFillRect(context, frame());
    CGContextRestoreGState(context);
  }
  for (const ODCatalogCell& cell : cachedInfoForCurrentPage_) drawImageInfo(context, cell);
}

std::string ODImageCatalogPrintView::pageFolder() const {
  // The index may point past the list, for instance when no file could be loaded; the root folder
  // is named then.
  if (cachedTopFileIndex_ >= 0 && std::size_t(cachedTopFileIndex_) < filePaths_.size())
    return std::filesystem::path(filePaths_[std::size_t(cachedTopFileIndex_)]).parent_path().string();
  return rootPath_;
}

std::string ODImageCatalogPrintView::stringFromHeaderOrFooter(const std::vector<std::string>& elements) {
  // An element is replaced when the whole of it is one of the names below; anything else is
  // printed as it stands. A blank follows each element, so "&page" on the second page, whose
  // number is 1 here, gives "Page 2 " with the blank at the end.
  std::string out;
  for (const std::string& e : elements) {
    if (e == "&path") {
      out += pageFolder();
    } else if (e == "&pathTwoLevels") {
      out += ODCatalogTwoLevelPath(pageFolder());
    } else if (e == "&folder") {
      std::string root = rootPath_;
      while (root.size() > 1 && root.back() == '/') root.pop_back();
      // The last component of the root: "/x/p/" gives "p", and "/" gives "/".
      const std::vector<std::string> parts = pathComponents(root);
      if (!parts.empty()) out += parts.back();
    } else if (e == "&page") {
      out += "Page " + std::to_string(currentPageNumber() + 1);
    } else if (e == "&date") {
      out += shortDayString(currentDate());
    } else {
      out += e;
    }
    out += ' ';
  }
  return out;
}

namespace {

// A missing list gives an empty one, and entries that are not strings are passed over.
std::vector<std::string> storedList(const char* key) {
  std::vector<std::string> out;
  if (const auto list = catalogPrefs().arrayForKey(key))
    for (const PropertyValue& v : *list)
      if (const std::string* s = v.asString()) out.push_back(*s);
  return out;
}

}  // namespace

std::optional<AttributedString> ODImageCatalogPrintView::attributedStringFromHeaderOrFooter(
    const std::vector<std::string>& left, const std::vector<std::string>& center, const std::vector<std::string>& right) {
  if (!catalogFlag("ODCatalogPrintHeaderAndFooter")) return std::nullopt;
  // No line at all when the three lists are empty. If one has an element, the line is made and the
  // other parts stay blank.
  if (left.empty() && center.empty() && right.empty()) return std::nullopt;
  auto a = std::make_shared<ODTextAttributes>();
  a->font = captionFont();
  a->foregroundColor = ODCatalogStoredColor("ODPrintCatalogThumbnailFontColor");
  return withAttributes("\t" + stringFromHeaderOrFooter(left) + "\t" + stringFromHeaderOrFooter(center) + "\t" +
                            stringFromHeaderOrFooter(right),
                        a);
}

// The line set at its three tab stops (the left margin, the middle and the right edge
// of the printable width) as three cells: left-aligned, centred and right-aligned.
std::optional<ODPageLabel> ODImageCatalogPrintView::lineOf(const char* left, const char* center, const char* right) {
  const std::vector<std::string> l = storedList(left), c = storedList(center), r = storedList(right);
  const auto line = attributedStringFromHeaderOrFooter(l, c, r);
  if (!line) return std::nullopt;
  // Takes over font and colour from the finished line, so that the three cells look like it; a
  // line without runs falls back to default attributes.
  std::shared_ptr<const ODTextAttributes> base = line->runs.empty() ? nullptr : line->runs.front().attributes;
  const auto cell = [&](const std::vector<std::string>& part, ODTextAlignment alignment) {
    // Each cell needs attributes of its own because the alignment differs. The cells share the
    // width in thirds, and text too long for its third is cut in the middle.
    auto a = std::make_shared<ODTextAttributes>(base ? *base : ODTextAttributes{});
    a->paragraphStyle = ODParagraphStyle{alignment, ODLineBreakMode::truncatingMiddle};
    return ODPageLabelCell{withAttributes(stringFromHeaderOrFooter(part), a), 1.0 / 3, 0, 0};
  };
  ODPageLabel label;
  label.cells = {cell(l, ODTextAlignment::left), cell(c, ODTextAlignment::center), cell(r, ODTextAlignment::right)};
  if (label.empty()) return std::nullopt;
  return label;
}

// The footer lists print as the page header and the header lists as the page footer;
// the print operation draws the page footer at the top of the paper.
std::optional<ODPageLabel> ODImageCatalogPrintView::pageHeader() {
  return lineOf("ODPrintCatalogFooterLeft", "ODPrintCatalogFooter", "ODPrintCatalogFooterRight");
}

std::optional<ODPageLabel> ODImageCatalogPrintView::pageFooter() {
  return lineOf("ODPrintCatalogHeaderLeft", "ODPrintCatalogHeader", "ODPrintCatalogHeaderRight");
}

}  // namespace od
