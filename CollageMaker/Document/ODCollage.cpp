/*
 * Keeps a collage as an undoable document: page, canvas background, three layouts, element stack,
 * shadow and borders, with their archive and package forms. Structural edits register an inverse
 * that calls the same method with old and new swapped, so running it records the redo; many
 * settings get their undo steps from key-value observers instead. A collage is made through
 * makeEmptyCollage, because its wiring needs a shared_ptr to the document. Reading decodes the
 * archive first, then swaps the values in with observers and undo off. Saving a package names its
 * resources, fills a folder beside the target and then moves it into place.
 */
#include "CollageMaker/Document/ODCollage.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PresetFiles.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "CollageMaker/Model/ODCollageArchive.h"
#include "CollageMaker/Model/ODCollageRandom.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"

namespace od {

namespace fs = std::filesystem;

namespace {

// A4 portrait at 300 ppi.
constexpr CGSize kNewCollagePageSize{2480, 3507};
// Goes with the page size above: 210 mm / 25.4 * 300 gives 2480 pixels and 297 mm / 25.4 * 300
// gives 3507, so a change of one constant needs the other changed too.
constexpr std::int64_t kNewCollageResolution = 300;
constexpr std::size_t kNewCollageSlideCount = 6;

// The factory is static inside a function, so it is built at first use and can be set while other
// statics are still being initialised. It stays empty until setWindowControllerFactory is called;
// makeWindowControllers tests for that.
ODCollage::WindowFactory& windowFactorySlot() {
  static ODCollage::WindowFactory factory;
  return factory;
}

// Works as the window factory's slot does; an empty panel makes runModalSavePanelForSaveOperation
// report that nothing was saved.
ODCollage::SavePanel& savePanelSlot() {
  static ODCollage::SavePanel panel;
  return panel;
}

std::string localized(const char* text) { return getLocalizedString(text); }

// The one error the reading methods here give, whether the archive is missing, too large, of the
// wrong type or not decodable.
ODError damagedCollageError() { return makeCocoaError(kNSFileReadUnknownError, kODCollageDamagedMessage); }

// Gives the extension without its dot and in lower case, so "Trip.JPG" gives "jpg"; a name without
// one gives an empty string. The lambda takes an unsigned char because tolower is undefined for
// negative values, which bytes of UTF-8 names can be as plain char.
std::string lowerExtension(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension;
}

// A resource id names a file directly inside "resources": no separator, no "." or "..",
// nothing empty.
bool isPlainResourceName(const std::string& id) {
  // "a.jpg" passes, while "x/a.jpg", ".." and "" do not. The NUL test matters because a C path
  // ends at the first NUL, so the name checked and the name opened could differ.
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

// The largest archive a collage reads (the archive reader's own bound).
constexpr std::size_t kMaximumCollageArchiveSize = kMaximumKeyedArchiveSize;

// The classes the decoder is told to accept: those of the collage model plus the plain containers
// and numbers. A new model class that is archived has to be in this list to be read back.
std::vector<std::string> collageArchiveClasses() {
  std::vector<std::string> names = collageModelArchiveClasses();
  for (const char* extra : {"NSNumber", "NSDictionary", "NSMutableDictionary"}) names.push_back(extra);
  return names;
}

}  // namespace

// ---- Making ---------------------------------------------------------------------------

ODCollage::ODCollage() = default;

// The observers capture the document as a bare pointer, and the observed objects can outlive it
// when someone else shares them, so the observers must go first. After close() the list is already
// empty and this does nothing.
ODCollage::~ODCollage() { unregisterPropertyObservers(); }

// Builds a collage with one object for each background, layout and border, but no page, slides or
// layout choice. The observers come last, since they attach to the objects made above;
// adoptBorders and registerUndo call shared_from_this, so this wiring cannot run in the
// constructor.
std::shared_ptr<ODCollage> ODCollage::makeEmptyCollage() {
  registerCollageModelArchiveClasses();
  auto collage = std::shared_ptr<ODCollage>(new ODCollage());
  collage->gradient_ = std::make_shared<ODCollageCanvasBackgroundGradient>();
  collage->color_ = std::make_shared<ODCollageCanvasBackgroundColor>();
  collage->pattern_ = std::make_shared<ODCollageCanvasBackgroundPattern>();
  collage->image_ = std::make_shared<ODCollageCanvasBackgroundImage>();
  collage->transparent_ = std::make_shared<ODCollageCanvasBackgroundTransparent>();
  collage->freestyle_ = std::make_shared<ODCollageLayoutFreestyle>();
  collage->mosaic_ = std::make_shared<ODCollageLayoutMosaic>();
  collage->grid_ = std::make_shared<ODCollageLayoutGrid>();
  collage->shadowColor_ = ArchivedColor::blackColor();
  collage->borderColor_ = std::make_shared<ODCollageSlideSolidColorBorder>();
  collage->borderFrame_ = std::make_shared<ODCollageSlideImageFrame>();
  collage->borderEmpty_ = std::make_shared<ODCollageSlideBorderEmpty>();
  collage->adoptBorders();
  collage->setUpUndoManager();
  collage->registerPropertyObservers();
  return collage;
}

// An empty collage plus the starting content. Opening a file uses makeEmptyCollage alone, as the
// archive brings its own content.
std::shared_ptr<ODCollage> ODCollage::makeCollage() {
  auto collage = makeEmptyCollage();
  collage->setUpNewContent();
  return collage;
}

// Gives a new collage its page and slides. The steps depend on each other: the page size hands the
// layouts their aspect ratio, the layout type and count decide how many slides are wanted, then
// the stack is brought to that count and the slides are placed in their cells.
void ODCollage::setUpNewContent() {
  // The new content is no edit: nothing of it is undoable.
  ODUndoManager* undo = undoManager();
  // The observers are already attached at this point and would otherwise record the setters below
  // as undo steps. The matching enable is at the end, so an early return added between them would
  // leave undo switched off.
  if (undo) undo->disableUndoRegistration();
  setPageSize(kNewCollagePageSize);
  setResolution(kNewCollageResolution);
  color_->setColor(ArchivedColor::whiteColor());
  setActiveCanvasBackgroundType(kODCollageBackgroundColor);
  setActiveLayoutType(kODCollageLayoutFreestyle);
  freestyle_->setCount(kNewCollageSlideCount);
  // The slides must exist before they can be placed: this changes the number of elements, and the
  // next call gives them their cells.
  syncElementStackWithLayoutSlideCount();
  syncElementStackWithLayout();
  setUseShadow(false);
  setUseBorder(false);
  setSelectedBorderType(kODCollageBorderEmpty);
  if (undo) undo->enableUndoRegistration();
}

// Must run again whenever a border object is replaced, as reading an archive does, because a
// decoded border has no owner yet. The aliasing shared_ptr points at the document's border-owner
// base but shares the document's own reference count, so the weak pointer expires together with
// the document.
void ODCollage::adoptBorders() {
  // The borders ask the collage for their widths; they keep it weakly.
  std::weak_ptr<ODCollageBorderOwner> owner =
      std::shared_ptr<ODCollageBorderOwner>(std::static_pointer_cast<ODCollage>(shared_from_this()),
                                            static_cast<ODCollageBorderOwner*>(this));
  if (borderColor_) borderColor_->setCollage(owner);
  if (borderFrame_) borderFrame_->setCollage(owner);
  if (borderEmpty_) borderEmpty_->setCollage(owner);
}

// The change observer captures the bare document, which works because the manager belongs to it.
void ODCollage::setUpUndoManager() {
  setUndoManager(std::make_shared<ODUndoManager>());
  // Every step kept is an unsaved change, and undoing it takes the change back: the
  // edited mark and the close question follow the edits.
  undoManager()->setChangeObserver([this](ODUndoChange change) {
    updateChangeCount(documentChangeOf(change));
  });
}

// Wraps an inverse so that it runs on the document if that still exists and does nothing
// otherwise. The inverses here call the same methods that registered them, so an undo registers
// the redo by the same path. Without an undo manager the edit still happens, but it cannot be
// undone.
void ODCollage::registerUndo(std::function<void(ODCollage&)> inverse) {
  ODUndoManager* undo = undoManager();
  if (!undo) return;
  // The manager belongs to the document: its steps hold the document weakly.
  std::weak_ptr<ODCollage> weak = std::static_pointer_cast<ODCollage>(shared_from_this());
  // The inverse is moved into the step together with what it captures; elements, slides and layout
  // data captured by shared pointer stay alive as long as the step does, even after they have left
  // the collage.
  undo->registerUndoWithTarget(this, [weak, inverse = std::move(inverse)] {
    if (auto self = weak.lock()) inverse(*self);
  });
}

// Takes the untranslated name and translates it here, so callers pass the key text.
void ODCollage::setUndoActionName(const std::string& name) {
  if (ODUndoManager* undo = undoManager()) undo->setActionName(localized(name.c_str()));
}

// The observers go first, so that nothing changed while closing can register a step in the stack
// that is being emptied. Settings changed after this are no longer recorded.
void ODCollage::close() {
  unregisterPropertyObservers();
  // The steps keep the document alive through their closures.
  if (ODUndoManager* undo = undoManager()) undo->removeAllActions();
  ODDocument::close();
}

// ---- Types ----------------------------------------------------------------------------

std::string ODCollage::collageTypeForPath(const std::string& path) {
  // The match ignores case, since the extension is lowered first. An empty result means the path
  // is not a collage, and savePanelAnswerForTypedPath relies on it.
  const std::string extension = lowerExtension(path);
  if (extension == kODCollageExtension) return kODCollageDocumentType;
  if (extension == kODCollagePackageExtension) return kODCollagePackageDocumentType;
  return {};
}

// An extension the user typed wins over the type chosen in the panel. Any other ending is kept as
// part of the name and the chosen extension is added: "Trip.v2" becomes "Trip.v2." followed by the
// collage extension, not "Trip." followed by it.
ODCollage::SavePanelAnswer ODCollage::savePanelAnswerForTypedPath(std::string path, bool packageChosen) {
  std::string type = collageTypeForPath(path);
  if (type.empty()) {
    path += std::string(".") + (packageChosen ? kODCollagePackageExtension : kODCollageExtension);
    type = packageChosen ? kODCollagePackageDocumentType : kODCollageDocumentType;
  }
  return {std::move(path), std::move(type)};
}

bool ODCollage::isCollagePackageDocumentAtURL(const std::string& path) {
  // The name is tested before the disk is touched, so a listing of many files costs no file access
  // for other extensions. The calls with an error code give false for an unreadable path instead
  // of throwing.
  if (lowerExtension(path) != kODCollagePackageExtension) return false;
  std::error_code ec;
  return fs::is_directory(path, ec) && fs::is_regular_file(fs::path(path) / "collage.data", ec);
}

// Off unless the user default is set to true.
bool enableCollageMaker() { return ODUserDefaults::boolForKey("ODEnableCollageMaker", false); }

// Makes the collage known to the document controller and the browser, once per process however
// often it is called. The setting is asked inside the callbacks, so switching it on or off takes
// effect without registering again.
void registerCollageDocumentKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    ODDocumentKind kind;
    kind.typeForPath = [](const std::string& path) -> std::string {
      if (!enableCollageMaker()) return {};
      const std::string type = ODCollage::collageTypeForPath(path);
      // For a path that does not exist yet the single-file type is given but the package type is
      // not, because is_directory is false in both tests.
      std::error_code ec;
      // A package is a folder, the single-file type a file.
      if (type == kODCollagePackageDocumentType) return fs::is_directory(path, ec) ? type : std::string();
      if (type == kODCollageDocumentType) return fs::is_directory(path, ec) ? std::string() : type;
      return {};
    };
    // The empty collage is enough here, as readFromURL fills it.
    kind.makeDocument = [](const std::string&) -> ODDocumentPtr { return ODCollage::makeEmptyCollage(); };
    ODBaseDocumentController::registerDocumentKind(std::move(kind));
    // The browser shows a collage package as one item, which opens as a collage.
    registerDocumentPackageTest(
        [](const std::string& path) { return enableCollageMaker() && ODCollage::isCollagePackageDocumentAtURL(path); });
  });
}

// ---- Properties -----------------------------------------------------------------------

template <class T>
void ODCollage::setProperty(T& field, T value, const std::string& key) {
  // Observers of willChange still see the old value in the field, which the undo snapshots in
  // observeSetting depend on; the assignment must therefore stay between the two calls. The values
  // are not compared, so setting an equal value is announced too.
  willChangeValueForKey(key);
  field = std::move(value);
  didChangeValueForKey(key);
}

// Hands the new aspect ratio to the three layouts between the announcements, so observers told of
// the change find page and layouts in agreement. For 2480 by 3507 the ratio is about 0.707; a page
// without height gives 0 instead of a division by zero. The elements are not moved here:
// updateElementStackWithOldCanvasSize does that.
void ODCollage::setPageSize(CGSize size) {
  if (size.width == pageSize_.width && size.height == pageSize_.height) return;
  willChangeValueForKey("pageSize");
  // The layout base unit is announced as well because it changes along with the page size; the two
  // keys are closed in reverse order so that their pairs nest.
  willChangeValueForKey("layoutBaseUnit");
  pageSize_ = size;
  const double ratio = size.height != 0 ? size.width / size.height : 0;
  for (const ODCollageLayoutPtr& layout : {layoutForType(0), layoutForType(1), layoutForType(2)})
    if (layout) layout->setPageAspectRatio(ratio);
  didChangeValueForKey("layoutBaseUnit");
  didChangeValueForKey("pageSize");
}

void ODCollage::setResolution(std::int64_t ppi) { setProperty(resolution_, ppi, "resolution"); }

std::string ODCollage::sizeString(CGSize size, std::int64_t resolution) {
  char text[128];
  // Sides past any page (a hostile file's) are held in range before the cast.
  const auto side = [](double v) { return long(std::trunc(std::clamp(std::isfinite(v) ? v : 0.0, -9.0e15, 9.0e15))); };
  // Fractions are cut, not rounded: 2480.9 shows as 2480. NaN and infinities show as 0. A
  // translated format has to keep the three %ld in this order, as the arguments are passed by
  // position.
  std::snprintf(text, sizeof text, localized("%ld x %ld pixels, %ld ppi").c_str(), side(size.width), side(size.height),
                long(resolution));
  return text;
}

void ODCollage::setCanvasBackgroundGradient(std::shared_ptr<ODCollageCanvasBackgroundGradient> b) {
  setProperty(gradient_, std::move(b), "canvasBackgroundGradient");
}
void ODCollage::setCanvasBackgroundColor(std::shared_ptr<ODCollageCanvasBackgroundColor> b) {
  setProperty(color_, std::move(b), "canvasBackgroundColor");
}
void ODCollage::setCanvasBackgroundPattern(std::shared_ptr<ODCollageCanvasBackgroundPattern> b) {
  setProperty(pattern_, std::move(b), "canvasBackgroundPattern");
}
void ODCollage::setCanvasBackgroundImage(std::shared_ptr<ODCollageCanvasBackgroundImage> b) {
  setProperty(image_, std::move(b), "canvasBackgroundImage");
}
// Stores the type without checking it, so a value from an archive may name no background;
// activeCanvasBackground then gives null.
void ODCollage::setActiveCanvasBackgroundType(std::int64_t type) {
  setProperty(activeBackgroundType_, type, "activeCanvasBackgroundType");
}

// Picks one of the five background objects, which exist side by side, so switching type and back
// loses none of their settings. The result is null for an unknown type.
ODCollageCanvasBackgroundPtr ODCollage::activeCanvasBackground() const {
  switch (activeBackgroundType_) {
    case kODCollageBackgroundTransparent: return transparent_;
    case kODCollageBackgroundImage: return image_;
    case kODCollageBackgroundPattern: return pattern_;
    case kODCollageBackgroundColor: return color_;
    case kODCollageBackgroundGradient: return gradient_;
    default: return nullptr;
  }
}

// Gives null for an unknown type, which an archive can bring in, so users of the result have to
// test it. The loops over types 0 to 2 in this code use it to reach the layouts.
ODCollageLayoutPtr ODCollage::layoutForType(std::int64_t type) const {
  switch (type) {
    case kODCollageLayoutFreestyle: return freestyle_;
    case kODCollageLayoutMosaic: return mosaic_;
    case kODCollageLayoutGrid: return grid_;
    default: return nullptr;
  }
}

// Switches the layout and asks the new one for the number of cells the old one had, so a collage
// of 6 slides stays one of 6. It neither records undo nor moves elements; setSelectedLayoutType is
// the way for a user's choice.
void ODCollage::setActiveLayoutType(std::int64_t type) {
  if (type == activeLayoutType_) return;
  // Fetched before the type changes, since layout() follows activeLayoutType_.
  const ODCollageLayoutPtr previous = layout();
  willChangeValueForKey("activeLayoutType");
  activeLayoutType_ = type;
  if (ODCollageLayoutPtr next = layout(); next && previous) next->setCount(previous->count());
  didChangeValueForKey("activeLayoutType");
}

// The user's change of layout. The slides' places and crops are collected before anything moves,
// because updateLayoutType needs them to restore hand-made positions that no layout could compute
// again.
void ODCollage::setSelectedLayoutType(std::int64_t type) {
  if (type == activeLayoutType_) return;
  std::vector<ODElementLocationAndCrop> list;
  for (const ODCollageElementPtr& element : elements_)
    if (auto slide = std::dynamic_pointer_cast<ODCollageSlide>(element))
      list.push_back({slide->location(), slide->cropLocation()});
  updateLayoutType(type, activeLayoutType_, list, false);
}

// Does both the change and its undo. With revert false the crops are reset to the unit square
// without a turn and the slides are laid out anew; with revert true the saved places and crops are
// written back as they were. The inverse swaps the types and flips revert, so undo restores and
// redo lays out again.
void ODCollage::updateLayoutType(std::int64_t type, std::int64_t oldType,
                                 const std::vector<ODElementLocationAndCrop>& list, bool revert) {
  // Taking the old layout's count changes the new layout's data: the inverse puts it back.
  const ODCollageLayoutPtr target = layoutForType(type);
  // Read before setActiveLayoutType, which may replace the target's data through setCount. The
  // inverse puts it back after the switch, so the layout left behind is as it was before the user
  // chose it.
  const ODCollageLayoutDataPtr targetData = target ? target->layoutData() : nullptr;
  registerUndo([=](ODCollage& c) {
    c.updateLayoutType(oldType, type, list, !revert);
    if (target && targetData) target->setLayoutData(targetData);
  });
  setActiveLayoutType(type);
  if (revert) {
    for (std::size_t i = 0; i < elements_.size() && i < list.size(); ++i)
      if (auto slide = std::dynamic_pointer_cast<ODCollageSlide>(elements_[i])) {
        slide->setLocation(list[i].location);
        slide->setCropLocation(list[i].cropLocation);
      }
    // Returns before the layout pass below, which would overwrite the places just restored.
    return;
  }
  for (const ODCollageElementPtr& element : elements_)
    if (auto slide = std::dynamic_pointer_cast<ODCollageSlide>(element)) slide->setCropLocation({{{0, 0}, {1, 1}}, 0});
  syncElementStackWithLayout();
}

// Pairs elements with their places instead of relying on indexes, so the list stays valid when the
// stack gains or loses elements. Null elements are left out.
ODCollage::ElementPlaces ODCollage::placesOfStack(const ODCollageElementStack& stack) {
  ElementPlaces places;
  for (const ODCollageElementPtr& element : stack)
    if (element) places.emplace_back(element, element->location());
  return places;
}

// The step behind changes of cell count and grid size: it puts in a stack, a layout data and
// places together. The inverse passes the old three as the new ones and the reverse, so one method
// serves edit, undo and redo. The layout must not be null; relayWithLayoutData checks that.
void ODCollage::updateWithLayoutData(const ODCollageLayoutPtr& layout, const ODCollageLayoutDataPtr& dataNew,
                                     const ODCollageElementStack& listNew, const ElementPlaces& placesNew,
                                     const ODCollageLayoutDataPtr& dataOld, const ODCollageElementStack& listOld,
                                     const ElementPlaces& placesOld) {
  registerUndo([=](ODCollage& c) {
    c.updateWithLayoutData(layout, dataOld, listOld, placesOld, dataNew, listNew, placesNew);
  });
  willChangeValueForKey("layoutBaseUnit");
  // The places are written last, so they hold even if setting the data makes the "changed"
  // observer lay the stack out on the way.
  setElementStack(listNew);
  layout->setLayoutData(dataNew);
  // The layout moves the elements it keeps in place: their places go with the step.
  for (const auto& [element, location] : placesNew) element->setLocation(location);
  didChangeValueForKey("layoutBaseUnit");
}

// Works out the result of new layout data before applying it as one undoable step. The layout fits
// a copy of the stack to the new data, the resulting places are noted, the old ones are put back,
// and updateWithLayoutData then makes the change. Null data, from a layout that cannot give the
// wanted count, changes nothing.
void ODCollage::relayWithLayoutData(const ODCollageLayoutPtr& layout, const ODCollageLayoutDataPtr& dataNew) {
  if (!layout || !dataNew) return;
  const ODCollageLayoutDataPtr dataOld = layout->layoutData();
  const ElementPlaces placesOld = placesOfStack(elements_);
  // The copy shares its elements with elements_: adding or removing affects the copy alone, but a
  // moved element has moved in both. That is why the old places are taken beforehand and put back
  // afterwards.
  ODCollageElementStack stack = elements_;
  layout->updateElementStack(stack, dataNew, pageSize_);
  const ElementPlaces placesNew = placesOfStack(stack);
  // Put back what the fitting moved, so that the step does it.
  for (const auto& [element, location] : placesOld) element->setLocation(location);
  updateWithLayoutData(layout, dataNew, stack, placesNew, dataOld, elements_, placesOld);
}

// An unchanged count returns early, so it leaves no empty step in the undo menu.
void ODCollage::setLayoutFreestyleCount(std::size_t count) {
  if (count == freestyle_->count()) return;
  relayWithLayoutData(freestyle_, freestyle_->layoutDataForCellCount(count));
}

void ODCollage::setLayoutMosaicCount(std::size_t count) {
  if (count == mosaic_->count()) return;
  relayWithLayoutData(mosaic_, mosaic_->layoutDataForCellCount(count));
}

// Rows and columns change one at a time, the other side being taken from the grid as it is: a 2 by
// 3 grid set to 4 rows becomes 4 by 3.
void ODCollage::setLayoutGridRows(std::int64_t rows) {
  if (rows == grid_->rows()) return;
  updateCollageWithGridLayoutOfDimension({rows, grid_->columns()});
}

void ODCollage::setLayoutGridColumns(std::int64_t columns) {
  if (columns == grid_->columns()) return;
  updateCollageWithGridLayoutOfDimension({grid_->rows(), columns});
}

void ODCollage::updateCollageWithGridLayoutOfDimension(ODMatrix2DDimension dimension) {
  // Zero and negative sides are refused before the casts, which would turn a negative number into
  // a huge one. A grid with more cells than the maximum is refused without a step.
  if (dimension.rows < 1 || dimension.columns < 1 ||
      std::uint64_t(dimension.rows) * std::uint64_t(dimension.columns) > kODCollageMaximumCellCount)
    return;
  ODCollageLayoutGridDataPtr grid = grid_->layoutDataGrid();
  if (!grid) return;
  relayWithLayoutData(grid_, grid->layoutDataForMatrixDimension(dimension));
}

// Gives the active layout a random arrangement. The old data is passed as a copy, so the undo step
// holds its own and does not depend on what happens to the layout's object later.
void ODCollage::shuffleLayout() {
  ODCollageLayoutPtr active = layout();
  if (!active || !active->layoutData()) return;
  updateLayoutWithData(active->randomLayoutData(), active->layoutData()->copy());
}

// Acts on the layout that is active when it runs, in undo as well. It does not place the elements
// itself; the "changed" observer from registerPropertyObservers does that when the active layout
// announces the change.
void ODCollage::updateLayoutWithData(const ODCollageLayoutDataPtr& data, const ODCollageLayoutDataPtr& dataOld) {
  ODCollageLayoutPtr active = layout();
  if (!active) return;
  registerUndo([=](ODCollage& c) { c.updateLayoutWithData(dataOld, data); });
  active->updateWithLayoutData(data);
}

// ---- Elements -------------------------------------------------------------------------

void ODCollage::setElementStack(ODCollageElementStack stack) { setProperty(elements_, std::move(stack), "elementStack"); }

// Puts element i into cell i of the active layout. No undo step is registered, because the places
// follow from the layout data and are computed again when that is undone.
void ODCollage::syncElementStackWithLayout() {
  ODCollageLayoutPtr active = layout();
  if (!active) return;
  active->enumerateSlideCellsForPageSize(pageSize_, [&](CGSize size, CGPoint origin, double angle, std::size_t i, bool& stop) {
    // With 6 cells and 4 elements the walk stops at i = 4. With more elements than cells the
    // surplus ones keep their places.
    if (i >= elements_.size()) {
      stop = true;
      return;
    }
    elements_[i]->setLocationWithBounds({origin, size}, angle);
  });
}

// Brings the number of elements to the layout's count on a copy and sets it through the setter, so
// that observers of "elementStack" hear of the change.
void ODCollage::syncElementStackWithLayoutSlideCount() {
  ODCollageLayoutPtr active = layout();
  if (!active) return;
  ODCollageElementStack stack = elements_;
  active->updateElementStackToLayoutSlideCount(stack, pageSize_);
  setElementStack(std::move(stack));
}

// To be called after setPageSize: the caller passes the old size, and pageSize_ has to be the new
// one already. If they are the same, the layout has no change of size to follow.
void ODCollage::updateElementStackWithOldCanvasSize(CGSize oldSize) {
  ODCollageLayoutPtr active = layout();
  if (!active) return;
  ODCollageElementStack stack = elements_;
  active->updateElementStackWithCanvasSize(stack, oldSize, pageSize_);
  setElementStack(std::move(stack));
}

// Sets a place and records the way back. The caller gives the starting place and it is not
// compared with the element's present one, so a drag that has already moved the element on screen
// still undoes to where it began.
void ODCollage::moveElement(const ODCollageElementPtr& element, const ODElementLocation& from,
                            const ODElementLocation& to, std::int64_t moveType) {
  if (!element) return;
  registerUndo([=](ODCollage& c) { c.moveElement(element, to, from, moveType); });
  // Index 0 is a filler so that move types 1 to 3 index their names directly; other types keep the
  // step without setting a name.
  static const char* const names[] = {nullptr, "Move", "Resize", "Rotate"};
  if (moveType >= 1 && moveType <= 3) setUndoActionName(names[moveType]);
  element->setLocation(to);
}

// The same pattern as moveElement, applied to the part of the image the slide shows and not to the
// slide's place on the page.
void ODCollage::moveCropOfSlide(const ODCollageSlidePtr& slide, const ODElementLocation& from,
                                const ODElementLocation& to, std::int64_t moveType, bool) {
  if (!slide) return;
  registerUndo([=](ODCollage& c) { c.moveCropOfSlide(slide, to, from, moveType, true); });
  static const char* const names[] = {nullptr, "Crop Move", "Crop Resize", "Crop Rotate"};
  if (moveType >= 1 && moveType <= 3) setUndoActionName(names[moveType]);
  slide->setCropLocation(to);
}

// Swaps the image of one slide. The undo call captures the crop in force at that moment before
// changing the image, so a redo brings back the newer crop as well.
void ODCollage::replaceImageRL(const ODCollageResourceLocationPtr& oldRL, const ODCollageResourceLocationPtr& newRL,
                               const ODCollageSlidePtr& slide) {
  // The crop is read before setImageRL further down, which may change it.
  if (!slide) return;
  // The crop goes with the image: the inverse puts back the crop the old image had.
  const ODElementLocation oldCrop = slide->cropLocation();
  // The crop is set after the image in the inverse, because the change of image could otherwise
  // override it.
  registerUndo([=](ODCollage& c) {
    c.replaceImageRL(newRL, oldRL, slide);
    slide->setCropLocation(oldCrop);
  });
  setUndoActionName("Slide Image");
  slide->setImageRL(newRL);
}

// Gives element i the image i of the list, as one step. Both lists follow the order of the stack;
// where the lengths differ, the shorter one sets the limit.
void ODCollage::exchangeImagesByImageList(const std::vector<ODCollageResourceLocationPtr>& list,
                                          const std::vector<ODCollageResourceLocationPtr>& oldList) {
  std::vector<ODElementLocation> crops;
  for (const ODCollageElementPtr& element : elements_) {
    auto slide = std::dynamic_pointer_cast<ODCollageSlide>(element);
    // Elements that are no slides get a default entry, so that crops[i] still belongs to element
    // i.
    crops.push_back(slide ? slide->cropLocation() : ODElementLocation{});
  }
  // The step keeps its own copy of the stack and restores the crops through it, so the crops
  // return to the same slides.
  registerUndo([=, stack = elements_](ODCollage& c) {
    c.exchangeImagesByImageList(oldList, list);
    for (std::size_t i = 0; i < stack.size() && i < crops.size(); ++i)
      if (auto slide = std::dynamic_pointer_cast<ODCollageSlide>(stack[i])) slide->setCropLocation(crops[i]);
  });
  for (std::size_t i = 0; i < elements_.size() && i < list.size(); ++i)
    if (auto slide = std::dynamic_pointer_cast<ODCollageSlide>(elements_[i])) slide->setImageRL(list[i]);
}

void ODCollage::shuffleImages() {
  // With fewer than two elements there is nothing to exchange, and no empty undo step is made.
  if (elements_.size() < 2) return;
  std::vector<ODCollageResourceLocationPtr> images;
  for (const ODCollageElementPtr& element : elements_) {
    auto slide = std::dynamic_pointer_cast<ODCollageSlide>(element);
    images.push_back(slide ? slide->imageRL() : nullptr);
  }
  std::vector<ODCollageResourceLocationPtr> shuffled = images;
  // Durstenfeld's shuffle.
  for (std::size_t n = shuffled.size(); n > 1;) {
    // The drawn index must be below n, which still counts the last open position. With 6 images
    // the first draw is from 0 to 5 and swaps with position 5, the next from 0 to 4 and swaps with
    // position 4; drawing position n itself leaves that image in place.
    const std::size_t c = ODCollageRandom::shared().nextBelow(std::uint32_t(n));
    --n;
    std::swap(shuffled[n], shuffled[c]);
  }
  exchangeImagesByImageList(shuffled, images);
}

// Visits the resource locations a package has to carry: the frame mask, the background image and
// those of the elements. Saving gives them their ids here and reading resolves the ids here, so a
// new kind of resource must be added to this walk to survive a save.
void ODCollage::enumerateExternalItems(const std::function<void(const ODCollageResourceLocationPtr&)>& block) const {
  if (borderFrame_ && borderFrame_->maskImageRL()) block(borderFrame_->maskImageRL());
  if (image_ && image_->imageRL()) block(image_->imageRL());
  for (const ODCollageElementPtr& element : elements_)
    if (element) element->enumerateExternalItems(block);
}

// Differs from enumerateExternalItems in leaving out the frame's mask, which is part of the
// decoration and not one of the collage's pictures.
void ODCollage::enumerateUsedImages(const std::function<void(const ODCollageResourceLocationPtr&)>& block) const {
  if (image_ && image_->imageRL()) block(image_->imageRL());
  for (const ODCollageElementPtr& element : elements_)
    if (element) element->enumerateUsedImages(block);
}

// Counts up until an id is free in resourceUrlCache_: with base "photo" and extension "jpg" it
// tries "photo 1.jpg", then "photo 2.jpg". It reserves nothing, so the caller has to enter the id
// before asking for another.
std::string ODCollage::uniqueResourceIDForResourceID(const std::string& id) const {
  std::string base, extension;
  splitFileName(id, &base, &extension);
  for (unsigned long n = 1;; ++n) {
    std::string candidate = base + " " + std::to_string(n);
    if (!extension.empty()) candidate += "." + extension;
    if (!resourceUrlCache_.count(candidate)) return candidate;
  }
}

// ---- Shadow and border ----------------------------------------------------------------

void ODCollage::setUseShadow(bool on) { setProperty(useShadow_, on, "useShadow"); }
void ODCollage::setShadowColor(ODCollageColorPtr color) { setProperty(shadowColor_, std::move(color), "shadowColor"); }
void ODCollage::setShadowBlurRadius(double v) { setProperty(shadowBlurRadius_, v, "shadowBlurRadius"); }
void ODCollage::setShadowDistance(double v) { setProperty(shadowDistance_, v, "shadowDistance"); }
void ODCollage::setShadowAngle(double v) { setProperty(shadowAngle_, v, "shadowAngle"); }

// Turns the relative shadow settings into values for the present page. The size of the shadow
// depends on the active layout's margin and count too, so the result is to be asked anew after a
// change of layout. It is empty when the shadow is off.
std::optional<ODCollageShadow> ODCollage::shadow() const {
  if (!useShadow_) return std::nullopt;
  ODCollageLayoutPtr active = layout();
  const double margin = active ? active->margin() : 0;
  const std::size_t count = active ? active->count() : 0;
  ODCollageShadow result;
  result.color = shadowColor_;
  result.blurRadius = ODCollageLayoutHelper::valueOfShadowSpread(shadowBlurRadius_, pageSize_, margin, count);
  const double a = shadowAngle_ * M_PI / 180;
  const double d = ODCollageLayoutHelper::valueOfShadowDistance(shadowDistance_, pageSize_, margin, count);
  // The angle runs from the positive x axis: a distance of 10 at 90 degrees gives an offset of
  // about (0, 10), at 180 degrees about (-10, 0).
  result.offset = {std::cos(a) * d, std::sin(a) * d};
  return result;
}

void ODCollage::setBorderColor(std::shared_ptr<ODCollageSlideSolidColorBorder> border) {
  setProperty(borderColor_, std::move(border), "borderColor");
}
void ODCollage::setBorderFrame(std::shared_ptr<ODCollageSlideImageFrame> border) {
  setProperty(borderFrame_, std::move(border), "borderFrame");
}
void ODCollage::setUseBorder(bool on) { setProperty(useBorder_, on, "useBorder"); }
void ODCollage::setSelectedBorderType(std::int64_t type) { setProperty(selectedBorderType_, type, "selectedBorderType"); }

ODCollageSlideBorderPtr ODCollage::activeBorder() const {
  // With borders off the switch runs on 0 and not on the chosen type, which stays stored and
  // applies again when borders are switched on.
  switch (useBorder_ ? selectedBorderType_ : 0) {
    case kODCollageBorderImageFrame: return borderFrame_;
    case kODCollageBorderSolidColor: return borderColor_;
    case kODCollageBorderEmpty: return borderEmpty_;
    default: return nullptr;
  }
}

// Serves the border objects, which hold a relative width and reach the collage through the owner
// set in adoptBorders. Without an active layout the margin and count are taken as 0.
double ODCollage::valueOfBorderWidth(double relativeWidth) const {
  ODCollageLayoutPtr active = layout();
  return ODCollageLayoutHelper::valueOfBorderWidth(relativeWidth, pageSize_, active ? active->margin() : 0,
                                                   active ? active->count() : 0);
}

// ---- Undo of settings -----------------------------------------------------------------

void ODCollage::observeSetting(ODKeyValueObservable* object, const std::string& key,
                               std::function<std::function<void()>()> snapshot, const std::string& actionName) {
  // Settings objects may be absent; there is then nothing to observe.
  if (!object) return;
  // The value before the change is taken when the change is announced; the step that
  // puts it back is registered once it is done.
  auto pending = std::make_shared<std::function<void()>>();
  const ODKeyValueObservable::Token token =
      object->addObserver(key, [this, snapshot, pending, actionName](const std::string&, KeyValueChange change) {
        // At willChange the value is still the old one, so the snapshot taken here is what undo
        // must restore. When the restoring setter runs it announces its own change, passes through
        // this observer again and so records the redo.
        if (change == KeyValueChange::willChange) {
          *pending = snapshot();
          return;
        }
        // A didChange without a snapshot before it registers nothing. The snapshot is moved out
        // and cleared, so it cannot serve two changes.
        if (!*pending) return;
        std::function<void()> restore = std::move(*pending);
        *pending = nullptr;
        registerUndo([restore](ODCollage&) { restore(); });
        if (!actionName.empty()) setUndoActionName(actionName);
      });
  // The object is kept as a bare pointer, so the observation must be removed while the object
  // still lives; reading an archive therefore unregisters before it replaces the settings objects.
  observations_.push_back({object, token});
}

void ODCollage::registerPropertyObservers() {
  // Guards against attaching twice, which would record two undo steps for one change.
  if (observing_) return;
  observing_ = true;
  // Each snapshot keeps the object observed and its value now; running it sets the
  // value back through the object's own setter.
#define OD_SNAPSHOT(objectExpr, getter, setter)                              \
  [object = (objectExpr)]() -> std::function<void()> {                      \
    auto value = object->getter();                                          \
    return [object, value] { object->setter(value); };                     \
  }
  observeSetting(image_.get(), "imageRL", OD_SNAPSHOT(image_, imageRL, setImageRL), "Canvas Background Image");
  observeSetting(color_.get(), "color", OD_SNAPSHOT(color_, color, setColor), "Canvas Background Color");
  observeSetting(gradient_.get(), "gradientType", OD_SNAPSHOT(gradient_, gradientType, setGradientType),
                 "Canvas Background Gradient");
  observeSetting(gradient_.get(), "colorFrom", OD_SNAPSHOT(gradient_, colorFrom, setColorFrom),
                 "Canvas Background Gradient");
  observeSetting(gradient_.get(), "colorTo", OD_SNAPSHOT(gradient_, colorTo, setColorTo), "Canvas Background Gradient");
  observeSetting(gradient_.get(), "angle", OD_SNAPSHOT(gradient_, angle, setAngle), "Canvas Background Gradient");
  // An empty action name registers the step but sets no name for it.
  observeSetting(borderColor_.get(), "color", OD_SNAPSHOT(borderColor_, color, setColor), "");
  observeSetting(borderColor_.get(), "width", OD_SNAPSHOT(borderColor_, width, setWidth), "");
  observeSetting(borderFrame_.get(), "maskImageRL", OD_SNAPSHOT(borderFrame_, maskImageRL, setMaskImageRL), "");
  observeSetting(freestyle_.get(), "margin", OD_SNAPSHOT(freestyle_, margin, setMargin), "");
  observeSetting(mosaic_.get(), "margin", OD_SNAPSHOT(mosaic_, margin, setMargin), "");
  observeSetting(mosaic_.get(), "space", OD_SNAPSHOT(mosaic_, space, setSpace), "");
  observeSetting(grid_.get(), "margin", OD_SNAPSHOT(grid_, margin, setMargin), "");
  observeSetting(grid_.get(), "space", OD_SNAPSHOT(grid_, space, setSpace), "");
#undef OD_SNAPSHOT
  // The document's own settings: their setters announce them.
  ODCollage* self = this;
// These snapshots hold the document as a bare pointer: a shared one inside a step of the
// document's own undo manager would form a cycle and keep both alive. It is valid when used,
// because registerUndo locks the document before it runs the step.
#define OD_OWN_SNAPSHOT(getter, setter)                   \
  [self]() -> std::function<void()> {                     \
    auto value = self->getter();                          \
    return [self, value] { self->setter(value); };        \
  }
  observeSetting(this, "activeCanvasBackgroundType",
                 OD_OWN_SNAPSHOT(activeCanvasBackgroundType, setActiveCanvasBackgroundType), "");
  observeSetting(this, "useShadow", OD_OWN_SNAPSHOT(useShadow, setUseShadow), "");
  observeSetting(this, "shadowColor", OD_OWN_SNAPSHOT(shadowColor, setShadowColor), "");
  observeSetting(this, "shadowBlurRadius", OD_OWN_SNAPSHOT(shadowBlurRadius, setShadowBlurRadius), "");
  observeSetting(this, "shadowDistance", OD_OWN_SNAPSHOT(shadowDistance, setShadowDistance), "");
  observeSetting(this, "shadowAngle", OD_OWN_SNAPSHOT(shadowAngle, setShadowAngle), "");
  observeSetting(this, "useBorder", OD_OWN_SNAPSHOT(useBorder, setUseBorder), "");
  observeSetting(this, "selectedBorderType", OD_OWN_SNAPSHOT(selectedBorderType, setSelectedBorderType), "");
#undef OD_OWN_SNAPSHOT
  // A change of the active layout re-lays the stack; the inactive ones wait.
  for (const ODCollageLayoutPtr& layout : {layoutForType(0), layoutForType(1), layoutForType(2)}) {
    ODCollageLayout* observed = layout.get();
    const ODKeyValueObservable::Token token =
        observed->addObserver("changed", [this, observed](const std::string&, KeyValueChange change) {
          // The layout is compared with the active type at the time of the change, not at
          // registration, so one observer per layout is enough as the user switches between them.
          // The re-lay waits for didChange, when the new values are in place.
          if (change != KeyValueChange::didChange || observed->type() != activeLayoutType_) return;
          syncElementStackWithLayout();
        });
    observations_.push_back({observed, token});
  }
}

// Can be called repeatedly; it also clears observing_, so that registerPropertyObservers can
// attach to new objects afterwards.
void ODCollage::unregisterPropertyObservers() {
  for (const Observation& o : observations_) o.object->removeObserver(o.token);
  observations_.clear();
  observing_ = false;
}

// ---- Archive --------------------------------------------------------------------------

std::vector<std::uint8_t> ODCollage::encodedCollageData() const {
  // The keys are the file format: readFromEncodedCollageData asks for the same names, so a renamed
  // key makes older files lose that value. The transparent background and the empty border are not
  // written, since makeEmptyCollage supplies them. For a package the resource ids must already be
  // set on the locations.
  return KeyedArchiver::archivedDataWithTopLevelKeys([this](KeyedArchiver& coder) {
    coder.encodeObject(ArchivedGeometryValue::sizeValue(pageSize_.width, pageSize_.height), "pageSize");
    coder.encodeInteger(resolution_, "resolution");
    coder.encodeObject(gradient_, "canvasBackgroundGradient");
    coder.encodeObject(color_, "canvasBackgroundColor");
    coder.encodeObject(pattern_, "canvasBackgroundPattern");
    coder.encodeObject(image_, "canvasBackgroundImage");
    coder.encodeInteger(activeBackgroundType_, "activeCanvasBackgroundType");
    coder.encodeObject(freestyle_, "layoutFreestyle");
    coder.encodeObject(mosaic_, "layoutMosaic");
    coder.encodeObject(grid_, "layoutGrid");
    coder.encodeInteger(activeLayoutType_, "activeLayoutType");
    // The encoder takes archivable objects, so the stack is copied into a vector of that pointer
    // type; the elements themselves are shared, not copied.
    std::vector<std::shared_ptr<const ArchivableObject>> elements(elements_.begin(), elements_.end());
    coder.encodeObjectArray(elements, "elements");
    coder.encodeBool(useShadow_, "useShadow");
    coder.encodeObject(shadowColor_, "shadowColor");
    coder.encodeDouble(shadowBlurRadius_, "shadowBlurRadius");
    coder.encodeDouble(shadowDistance_, "shadowDistance");
    coder.encodeDouble(shadowAngle_, "shadowAngle");
    coder.encodeObject(borderColor_, "borderColor");
    coder.encodeObject(borderFrame_, "borderFrame");
    coder.encodeBool(useBorder_, "useBorder");
    coder.encodeInteger(selectedBorderType_, "selectedBorderType");
  });
}

namespace {

// The values an archive gives, read before any of them replaces the document's.
struct DecodedCollage {
  // Here and for the elements, optional tells "not in the archive", which keeps the document's
  // value, from a value that is zero or an empty list. Null pointers below have the same meaning.
  std::optional<CGSize> pageSize;
  std::int64_t resolution = 0;
  std::shared_ptr<ODCollageCanvasBackgroundGradient> gradient;
  std::shared_ptr<ODCollageCanvasBackgroundColor> color;
  std::shared_ptr<ODCollageCanvasBackgroundPattern> pattern;
  std::shared_ptr<ODCollageCanvasBackgroundImage> image;
  std::int64_t activeBackgroundType = 0;
  std::shared_ptr<ODCollageLayoutFreestyle> freestyle;
  std::shared_ptr<ODCollageLayoutMosaic> mosaic;
  std::shared_ptr<ODCollageLayoutGrid> grid;
  std::int64_t activeLayoutType = 0;
  std::optional<ODCollageElementStack> elements;
  bool useShadow = false;
  ODCollageColorPtr shadowColor;
  double blur = 0, distance = 0, angle = 0;
  std::shared_ptr<ODCollageSlideSolidColorBorder> borderColor;
  std::shared_ptr<ODCollageSlideImageFrame> borderFrame;
  bool useBorder = false;
  std::int64_t selectedBorderType = 0;
};

// Keeps NaN and infinities from a file out of the page, shadow and layout arithmetic, where they
// would spread to the results.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

template <class T>
std::shared_ptr<T> decodeAs(KeyedUnarchiver& coder, const char* key) {
  // An object of another class gives null, just as a missing key does, so a wrong type in the
  // archive falls back to the document's own object.
  return std::dynamic_pointer_cast<T>(coder.decodeObject(key));
}

}  // namespace

// Replaces the document's content with an archive's. Everything is decoded into a separate struct
// first, so a false return leaves the collage as it was. After that nothing can fail, and the
// values go in with observers and undo off, then both are switched on again.
bool ODCollage::readFromEncodedCollageData(const std::vector<std::uint8_t>& bytes) {
  registerCollageModelArchiveClasses();
  // The size is bounded before decoding starts, so an oversized file costs no decoding work.
  if (bytes.empty() || bytes.size() > kMaximumCollageArchiveSize) return false;
  DecodedCollage d;
  const bool opened = decodeTopLevelKeysOfClasses(bytes, collageArchiveClasses(), [&](KeyedUnarchiver& coder) {
    if (auto size = decodeAs<ArchivedGeometryValue>(coder, "pageSize"))
      d.pageSize = CGSize{finiteOrZero(size->width), finiteOrZero(size->height)};
    d.resolution = coder.decodeInteger("resolution");
    d.gradient = decodeAs<ODCollageCanvasBackgroundGradient>(coder, "canvasBackgroundGradient");
    d.color = decodeAs<ODCollageCanvasBackgroundColor>(coder, "canvasBackgroundColor");
    d.pattern = decodeAs<ODCollageCanvasBackgroundPattern>(coder, "canvasBackgroundPattern");
    d.image = decodeAs<ODCollageCanvasBackgroundImage>(coder, "canvasBackgroundImage");
    d.activeBackgroundType = coder.decodeInteger("activeCanvasBackgroundType");
    d.freestyle = decodeAs<ODCollageLayoutFreestyle>(coder, "layoutFreestyle");
    d.mosaic = decodeAs<ODCollageLayoutMosaic>(coder, "layoutMosaic");
    d.grid = decodeAs<ODCollageLayoutGrid>(coder, "layoutGrid");
    d.activeLayoutType = coder.decodeInteger("activeLayoutType");
    if (coder.containsValueForKey("elements"))
      if (auto list = coder.decodeObjectArray("elements", kODCollageMaximumCellCount)) {
        ODCollageElementStack stack;
        // Objects that are no collage elements are dropped, and the list itself is limited to the
        // maximum number of cells. An archive with an empty list empties the stack; one without
        // the key leaves it alone.
        for (const auto& object : *list)
          if (auto element = std::dynamic_pointer_cast<ODCollageElement>(object)) stack.push_back(element);
        d.elements = std::move(stack);
      }
    d.useShadow = coder.decodeBool("useShadow");
    d.shadowColor = decodeAs<ArchivedColor>(coder, "shadowColor");
    d.blur = finiteOrZero(coder.decodeDouble("shadowBlurRadius"));
    d.distance = finiteOrZero(coder.decodeDouble("shadowDistance"));
    d.angle = finiteOrZero(coder.decodeDouble("shadowAngle"));
    d.borderColor = decodeAs<ODCollageSlideSolidColorBorder>(coder, "borderColor");
    d.borderFrame = decodeAs<ODCollageSlideImageFrame>(coder, "borderFrame");
    d.useBorder = coder.decodeBool("useBorder");
    d.selectedBorderType = coder.decodeInteger("selectedBorderType");
  });
  if (!opened) return false;

  // Reading is no edit: the observations go around the replacement.
  unregisterPropertyObservers();
  // Undo is also disabled because setters and layouts could register steps by other ways than the
  // observers removed above.
  ODUndoManager* undo = undoManager();
  if (undo) undo->disableUndoRegistration();
  if (d.pageSize) setPageSize(*d.pageSize);
  setResolution(d.resolution);
  if (d.gradient) setCanvasBackgroundGradient(d.gradient);
  if (d.color) setCanvasBackgroundColor(d.color);
  if (d.pattern) setCanvasBackgroundPattern(d.pattern);
  if (d.image) setCanvasBackgroundImage(d.image);
  setActiveCanvasBackgroundType(d.activeBackgroundType);
  // Taken from pageSize_ and not from the archive's value, so it is right as well when the archive
  // gives no page size. A ratio of 0 stands for "not set": a decoded layout that has its own ratio
  // keeps it.
  const double ratio = pageSize_.height != 0 ? pageSize_.width / pageSize_.height : 0;
  if (d.freestyle) freestyle_ = d.freestyle;
  if (d.mosaic) mosaic_ = d.mosaic;
  if (d.grid) grid_ = d.grid;
  for (const ODCollageLayoutPtr& layout : {layoutForType(0), layoutForType(1), layoutForType(2)})
    if (layout && layout->pageAspectRatio() == 0) layout->setPageAspectRatio(ratio);
  setActiveLayoutType(d.activeLayoutType);
  if (d.elements) setElementStack(std::move(*d.elements));
  setUseShadow(d.useShadow);
  if (d.shadowColor) setShadowColor(d.shadowColor);
  setShadowBlurRadius(d.blur);
  setShadowDistance(d.distance);
  setShadowAngle(d.angle);
  if (d.borderColor) setBorderColor(d.borderColor);
  if (d.borderFrame) setBorderFrame(d.borderFrame);
  // Needed after the two setters above, since decoded borders do not know their collage and could
  // not ask it for their widths.
  adoptBorders();
  setUseBorder(d.useBorder);
  setSelectedBorderType(d.selectedBorderType);
  if (undo) undo->enableUndoRegistration();
  // Attaches to the objects now in place, which may be the decoded ones and not those observed
  // before.
  registerPropertyObservers();
  return true;
}

// ---- Packages -------------------------------------------------------------------------

bool ODCollage::readPackageAtPath(const std::string& path, ODError* error) {
  std::error_code ec;
  const fs::path package(path);
  const fs::path data = package / "collage.data";
  // The archive must be a plain file of the package itself, not a link to elsewhere.
  if (!fs::is_directory(fs::symlink_status(package, ec)) && !fs::is_directory(package, ec)) {
    if (error) *error = damagedCollageError();
    return false;
  }
  // symlink_status does not follow a link, so a link in the archive's place is refused here, while
  // the test of the package above accepts a link to a folder.
  if (!fs::is_regular_file(fs::symlink_status(data, ec))) {
    if (error) *error = damagedCollageError();
    return false;
  }
  std::optional<std::vector<std::uint8_t>> bytes = readPresetFile(data.string(), kMaximumCollageArchiveSize);
  if (!bytes || !readFromEncodedCollageData(*bytes)) {
    if (error) *error = damagedCollageError();
    return false;
  }
  const fs::path resources = package / "resources";
  // The real path of the package, with links resolved, so that it can be compared with the real
  // paths of its members.
  const fs::path resolvedPackage = fs::canonical(package, ec);
  enumerateExternalItems([&](const ODCollageResourceLocationPtr& location) {
    const std::string id = location->persistentResourceID();
    // A location without an id refers to nothing in the package and keeps the URL it has.
    if (id.empty()) return;
    // An id is a plain name of a regular file whose real place is inside the package;
    // any other location has no image.
    if (!isPlainResourceName(id)) {
      location->setPersistentResourceID({});
      location->setURL({});
      return;
    }
    std::error_code e;
    const fs::path member = resources / id;
    // Resolving the member fails when the file does not exist, and the error then makes it count
    // as not inside.
    const fs::path real = fs::canonical(member, e);
    bool inside = !e && fs::is_regular_file(real, e) && !resolvedPackage.empty();
    if (inside) {
      // Compares whole path components and not characters: "/a/Trip2/x.jpg" begins with the text
      // "/a/Trip" but is not in that folder, as "Trip2" differs from "Trip". The package is inside
      // if its components are all matched at the start of the file's path.
      auto r = real.begin();
      for (auto p = resolvedPackage.begin(); p != resolvedPackage.end(); ++p, ++r)
        if (r == real.end() || *r != *p) {
          inside = false;
          break;
        }
    }
    if (!inside) {
      // An id naming no usable member keeps its id and has no file.
      location->setURL({});
      return;
    }
    // From here on the URL identifies the picture and the id is cleared; writePackageToPath gives
    // out new ids from the URLs at the next save.
    location->setURL(member.lexically_normal().string());
    location->setPersistentResourceID({});
  });
  return true;
}

namespace {

// Copies a regular file, creating the target; false with errno's message otherwise.
bool copyResourceFile(const std::string& from, const std::string& to, std::string* why) {
  // The test follows links, so a link to a picture is copied as the picture itself and the package
  // does not depend on the link's target.
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) {
    *why = "not a readable file";
    return false;
  }
  // With copy_options::none an existing target is an error and is not overwritten, so two
  // resources given one id could not silently replace each other.
  if (!fs::copy_file(from, to, fs::copy_options::none, ec)) {
    *why = ec.message();
    return false;
  }
  return true;
}

// Makes "name.tmp-N" beside the destination, exclusively.
std::string makeSiblingFolder(const fs::path& destination) {
  // The name is hidden and carries the process id: "Trip" gives ".Trip.saving-4321-0". It lies in
  // the destination's own folder so that the later rename stays on one file system. mkdir fails on
  // a taken name, which makes the claim exclusive; a taken name tries the next number, and other
  // errors give up with an empty string.
  for (int n = 0; n < 1000; ++n) {
    fs::path candidate = destination.parent_path() /
                         ("." + destination.filename().string() + ".saving-" + std::to_string(::getpid()) + "-" +
                          std::to_string(n));
    if (::mkdir(candidate.c_str(), 0755) == 0) return candidate.string();
    if (errno != EEXIST) return {};
  }
  return {};
}

// Starts the writing of a file's data to the disk without waiting for it.
void startWriteback(const fs::path& path) {
  // Failures are ignored, since this is a head start: flushFile does the waiting and reports
  // errors.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
}

// Waits until a file or folder is on the disk.
bool flushFile(const fs::path& path) {
  // Opening for reading is enough for fsync and works for folders too, where it makes the entries
  // in the folder durable.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// Saves in this order: give ids to the resources, encode the archive, build the folder beside the
// destination, then move it into place. Until the last step the destination is untouched, so a
// failure on the way leaves an existing package as it was.
bool ODCollage::writePackageToPath(const std::string& path, ODError* error) {
  const auto fail = [&](const std::string& message) {
    if (error) *error = makeCocoaError(kNSFileWriteUnknownError, message);
    return false;
  };
  // Ids given: every location names one member; one file serves all locations of one URL.
  resourceUrlCache_.clear();
  // Two pictures /a/x.jpg and /b/x.jpg get the ids "x.jpg" and "x 1.jpg". A further location of
  // /b/x.jpg finds "x.jpg" taken by another URL, then finds its own URL under "x 1.jpg" and shares
  // it, so the file is copied once.
  enumerateExternalItems([&](const ODCollageResourceLocationPtr& location) {
    // A location without a file is passed over and keeps its id, so an id whose picture was
    // missing on reading goes back into the archive unchanged.
    if (location->url().empty()) return;
    const std::string name = fs::path(location->url()).filename().string();
    if (!isPlainResourceName(name)) return;
    auto found = resourceUrlCache_.find(name);
    if (found == resourceUrlCache_.end()) {
      resourceUrlCache_[name] = location->url();
      location->setPersistentResourceID(name);
    } else if (found->second == location->url()) {
      location->setPersistentResourceID(name);
    } else {
      // The same name may already serve this URL under a numbered id.
      for (const auto& [id, url] : resourceUrlCache_)
        if (url == location->url()) {
          location->setPersistentResourceID(id);
          return;
        }
      const std::string id = uniqueResourceIDForResourceID(name);
      resourceUrlCache_[id] = location->url();
      location->setPersistentResourceID(id);
    }
  });
  // Encoded after the walk above, because the archive stores the ids just given out.
  const std::vector<std::uint8_t> archive = encodedCollageData();
  const std::map<std::string, std::string> resources = std::move(resourceUrlCache_);
  // A moved-from map has no certain content, so it is cleared explicitly.
  resourceUrlCache_.clear();
  // Checked before the folder is made, so this failure leaves nothing to clean up.
  if (archive.empty()) return fail("The collage could not be written.");

  // The package is made whole beside the destination and only then put in its place.
  const fs::path destination = fs::path(path);
  const std::string staging = makeSiblingFolder(destination);
  if (staging.empty()) return fail("The collage could not be written: its folder is not writable.");
  std::error_code ec;
  // Removes the half-made folder before reporting. It uses its own error code, so a failed
  // clean-up does not hide the message of the real failure.
  const auto abandon = [&](const std::string& message) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return fail(message);
  };
  // A package that takes an old one's place is on the disk whole before the exchange, so
  // that a crash leaves the old one or the new one; a package under a new name is not
  // flushed, as a copy by cp is not (a crash can cost only the new package).
  const bool replacing = fs::exists(fs::symlink_status(destination, ec));
  const fs::path stagedResources = fs::path(staging) / "resources";
  if (!fs::create_directory(stagedResources, ec)) return abandon("The collage could not be written.");
  for (const auto& [id, url] : resources) {
    std::string why;
    if (!copyResourceFile(url, (stagedResources / id).string(), &why))
      return abandon("The collage could not be saved because the picture \u201C" + url + "\u201D could not be read (" +
                     why + ").");
    // Each copy starts on its way to the disk at once; the waits below then overlap.
    if (replacing) startWriteback(stagedResources / id);
  }
  std::string why;
  if (!writePresetFileAtomically((fs::path(staging) / "collage.data").string(), archive, &why))
    return abandon("The collage could not be written: " + why);
  // The contents are flushed first, then the "resources" folder that lists them, then the package
  // folder that lists the archive and "resources".
  if (replacing) {
    for (const auto& entry : resources)
      if (!flushFile(stagedResources / entry.first)) return abandon("The collage could not be written to the disk.");
    if (!flushFile(stagedResources) || !flushFile(staging)) return abandon("The collage could not be written to the disk.");
  }

  if (replacing) {
    // Both in place at once: the old package leaves only when the new one is there.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) != 0)
      return abandon("The collage could not replace \u201C" + path + "\u201D.");
    // After the exchange the staging name holds the old package, so this deletes the old one. Its
    // result is not reported, because the new collage is already in place.
    fs::remove_all(staging, ec);
  } else if (::rename(staging.c_str(), destination.c_str()) != 0) {
    // rename puts a folder over nothing but an empty folder, so a package that appeared under this
    // name in the meantime is kept and the save fails.
    return abandon("The collage could not be written to \u201C" + path + "\u201D.");
  }
  return true;
}

// ---- Document -------------------------------------------------------------------------

bool ODCollage::readFromURL(const std::string& url, const std::string& type, ODError* error) {
  // Set before reading, so it is recorded even when the read fails.
  loadURL_ = url;
  if (type == kODCollagePackageDocumentType) return readPackageAtPath(url, error);
  if (type == kODCollageDocumentType) {
    std::error_code ec;
    std::optional<std::vector<std::uint8_t>> bytes;
    // A folder or other special file is not opened and ends in the same error as a damaged
    // archive.
    if (fs::is_regular_file(url, ec)) bytes = readPresetFile(url, kMaximumCollageArchiveSize);
    if (bytes && readFromEncodedCollageData(*bytes)) return true;
    if (error) *error = damagedCollageError();
    return false;
  }
  if (error) *error = damagedCollageError();
  return false;
}

bool ODCollage::writeToURL(const std::string& url, const std::string& type, ODSaveOperationType,
                           const std::string&, ODError* error) {
  // The package writer reports its own errors; the single file holds the archive alone, with no
  // pictures copied and no ids given out.
  if (type == kODCollagePackageDocumentType) return writePackageToPath(url, error);
  if (type == kODCollageDocumentType) {
    std::string why;
    if (writePresetFileAtomically(url, encodedCollageData(), &why)) return true;
    if (error) *error = makeCocoaError(kNSFileWriteUnknownError, "The collage could not be written: " + why);
    return false;
  }
  // Other types are left to the base class, which reports or handles them.
  return ODDocument::writeToURL(url, type, kODSaveOperation, {}, error);
}

bool ODCollage::validateUserInterfaceItem(const std::string& action, int tag) {
  // Printing is shown as unavailable for a collage; other actions follow the base class.
  if (action == "printDocument:") return false;
  return ODDocument::validateUserInterfaceItem(action, tag);
}

void ODCollage::setWindowControllerFactory(WindowFactory factory) { windowFactorySlot() = std::move(factory); }

void ODCollage::makeWindowControllers() {
  // Without a factory the document exists with no window, and a factory that returns null adds
  // none.
  if (!windowFactorySlot()) return;
  if (ODWindowControllerPtr window = windowFactorySlot()(*this)) addWindowController(window);
}

void ODCollage::setSavePanel(SavePanel panel) { savePanelSlot() = std::move(panel); }

void ODCollage::runModalSavePanelForSaveOperation(ODSaveOperationType operation, Completion didSave) {
  // Holds the document for the length of this call, as closing it while the panel runs could
  // otherwise release the last reference before didSave is called.
  auto keep = shared_from_this();
  std::optional<SavePanelAnswer> answer;
  if (savePanelSlot()) answer = savePanelSlot()(savePanelRequest(operation));
  bool saved = false;
  // A cancelled panel, a missing panel and an incomplete answer end alike: nothing is saved, no
  // error is shown, and didSave gets false. An error is presented just for a save that was tried
  // and failed.
  if (answer && !answer->path.empty() && !answer->type.empty()) {
    ODError error;
    saved = saveToURL(answer->path, answer->type, operation, &error);
    if (!saved) presentError(error);
  }
  if (didSave) didSave(this, saved);
}

}  // namespace od
