// The collage document: one page of a pixel size and resolution, a canvas background
// (one object of each kind, one of them active), three layouts (freestyle, mosaic, grid)
// of which one is active, the stack of elements, the slides' shadow and border.
//
// It reads and writes two types: a single keyed archive (".odcollage"), whose image
// locations keep their files as bookmarks, and a folder package (".odcollagepkg") with
// the archive as "collage.data" and a copy of every image in "resources", the locations
// naming their copies by id. Every edit goes through the document's undo manager as an
// exact inverse: the document's own setters and the settings of its backgrounds, border
// and layouts are observed, so the window may change those objects directly. Every step
// marks the document changed. Toolkit-free; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "CollageMaker/Model/ODCollageBackgrounds.h"
#include "CollageMaker/Model/ODCollageBorders.h"
#include "CollageMaker/Model/ODCollageElement.h"
#include "CollageMaker/Model/ODCollageLayout.h"
#include "CollageMaker/Model/ODCollageLayoutFreestyle.h"
#include "CollageMaker/Model/ODCollageLayoutGrid.h"
#include "CollageMaker/Model/ODCollageLayoutMosaic.h"
#include "Controllers/DocumentModel/ODDocument.h"

namespace od {

inline constexpr const char* kODCollageDocumentType = "com.quenbright.ordalith9.format.odcollage";
inline constexpr const char* kODCollagePackageDocumentType = "com.quenbright.ordalith9.format.odcollagepkg";
inline constexpr const char* kODCollageExtension = "odcollage";
inline constexpr const char* kODCollagePackageExtension = "odcollagepkg";
/// What a damaged collage file or package reports.
inline constexpr const char* kODCollageDamagedMessage = "The collage file is damaged or not a collage.";

/// Move types of moveElement / moveCropOfSlide (their undo names).
enum ODCollageMoveType : std::int64_t { kODCollageMoveNone = 0, kODCollageMove = 1, kODCollageResize = 2, kODCollageRotate = 3 };

/// The slides' effective shadow: colour, blur radius and offset in page units.
struct ODCollageShadow {
  ODCollageColorPtr color;
  double blurRadius = 0;
  CGSize offset{};
};

class ODCollage : public ODDocument, public ODKeyValueObservable, public ODCollageBorderOwner {
 public:
  /// A new collage: A4 portrait at 300 ppi, a white colour background, the freestyle
  /// layout with six empty slides, border and shadow off.
  static std::shared_ptr<ODCollage> makeCollage();
  /// A collage with empty content, to be read into (what opening a file makes).
  static std::shared_ptr<ODCollage> makeEmptyCollage();
  ~ODCollage() override;

  /// The type of the two collage types a path names by its extension; empty for others.
  static std::string collageTypeForPath(const std::string& path);
  /// A folder with the package extension that holds "collage.data".
  static bool isCollagePackageDocumentAtURL(const std::string& path);

  // ---- Page ----
  CGSize pageSize() const { return pageSize_; }
  /// An equal size does nothing; else every layout gets the new aspect ratio.
  void setPageSize(CGSize size);
  std::int64_t resolution() const { return resolution_; }
  void setResolution(std::int64_t ppi);
  /// "%ld x %ld pixels, %ld ppi" (width and height truncated toward zero).
  std::string pageSizeString() const { return sizeString(pageSize_, resolution_); }
  /// The same text for any size and resolution.
  static std::string sizeString(CGSize size, std::int64_t resolution);

  // ---- Backgrounds ----
  const std::shared_ptr<ODCollageCanvasBackgroundGradient>& canvasBackgroundGradient() const { return gradient_; }
  const std::shared_ptr<ODCollageCanvasBackgroundColor>& canvasBackgroundColor() const { return color_; }
  const std::shared_ptr<ODCollageCanvasBackgroundPattern>& canvasBackgroundPattern() const { return pattern_; }
  const std::shared_ptr<ODCollageCanvasBackgroundImage>& canvasBackgroundImage() const { return image_; }
  const std::shared_ptr<ODCollageCanvasBackgroundTransparent>& canvasBackgroundTransparent() const { return transparent_; }
  void setCanvasBackgroundGradient(std::shared_ptr<ODCollageCanvasBackgroundGradient> b);
  void setCanvasBackgroundColor(std::shared_ptr<ODCollageCanvasBackgroundColor> b);
  void setCanvasBackgroundPattern(std::shared_ptr<ODCollageCanvasBackgroundPattern> b);
  void setCanvasBackgroundImage(std::shared_ptr<ODCollageCanvasBackgroundImage> b);
  std::int64_t activeCanvasBackgroundType() const { return activeBackgroundType_; }
  void setActiveCanvasBackgroundType(std::int64_t type);
  /// The background of the active type; none for 0 and values outside 1 to 5.
  ODCollageCanvasBackgroundPtr activeCanvasBackground() const;
  bool canvasBackgroundGradientIsActive() const { return activeBackgroundType_ == kODCollageBackgroundGradient; }
  bool canvasBackgroundColorIsActive() const { return activeBackgroundType_ == kODCollageBackgroundColor; }
  bool canvasBackgroundPatternIsActive() const { return activeBackgroundType_ == kODCollageBackgroundPattern; }
  bool canvasBackgroundImageIsActive() const { return activeBackgroundType_ == kODCollageBackgroundImage; }
  bool canvasBackgroundTransparentIsActive() const {
    return activeBackgroundType_ == kODCollageBackgroundTransparent;
  }

  // ---- Layouts ----
  const std::shared_ptr<ODCollageLayoutFreestyle>& layoutFreestyle() const { return freestyle_; }
  const std::shared_ptr<ODCollageLayoutMosaic>& layoutMosaic() const { return mosaic_; }
  const std::shared_ptr<ODCollageLayoutGrid>& layoutGrid() const { return grid_; }
  ODCollageLayoutPtr layoutForType(std::int64_t type) const;
  /// The active layout (none for a type outside 0 to 2).
  ODCollageLayoutPtr layout() const { return layoutForType(activeLayoutType_); }
  std::int64_t activeLayoutType() const { return activeLayoutType_; }
  /// An equal value does nothing; else the new layout takes the old one's count.
  void setActiveLayoutType(std::int64_t type);
  std::int64_t selectedLayoutType() const { return activeLayoutType_; }
  /// Switches the layout as an undoable step; the current type registers nothing.
  void setSelectedLayoutType(std::int64_t type);
  void updateLayoutType(std::int64_t type, std::int64_t oldType, const std::vector<ODElementLocationAndCrop>& list,
                        bool revert);

  std::size_t layoutFreestyleCount() const { return freestyle_->count(); }
  std::size_t layoutMosaicCount() const { return mosaic_->count(); }
  std::int64_t layoutGridRows() const { return grid_->rows(); }
  std::int64_t layoutGridColumns() const { return grid_->columns(); }
  /// Each re-lays the stack to the new number of cells as one undoable step.
  void setLayoutFreestyleCount(std::size_t count);
  void setLayoutMosaicCount(std::size_t count);
  void setLayoutGridRows(std::int64_t rows);
  void setLayoutGridColumns(std::int64_t columns);
  void updateCollageWithGridLayoutOfDimension(ODMatrix2DDimension dimension);
  /// Where each element of a stack is: what a re-lay changes in elements it keeps.
  using ElementPlaces = std::vector<std::pair<ODCollageElementPtr, ODElementLocation>>;
  static ElementPlaces placesOfStack(const ODCollageElementStack& stack);
  /// The undoable worker of the three count setters: the layout gets the data, the stack
  /// becomes the list with its elements at the places.
  void updateWithLayoutData(const ODCollageLayoutPtr& layout, const ODCollageLayoutDataPtr& dataNew,
                            const ODCollageElementStack& listNew, const ElementPlaces& placesNew,
                            const ODCollageLayoutDataPtr& dataOld, const ODCollageElementStack& listOld,
                            const ElementPlaces& placesOld);

  /// New random data for the active layout, undoable.
  void shuffleLayout();
  void updateLayoutWithData(const ODCollageLayoutDataPtr& data, const ODCollageLayoutDataPtr& dataOld);

  // ---- Elements ----
  const ODCollageElementStack& elementStack() const { return elements_; }
  /// Stores a new stack (announced as "elementStack"); registers no undo.
  void setElementStack(ODCollageElementStack stack);
  /// Every element in its cell of the active layout (no undo).
  void syncElementStackWithLayout();
  /// The stack made as long as the active layout has cells (no undo).
  void syncElementStackWithLayoutSlideCount();
  /// The elements moved and scaled after a page-size change (no undo).
  void updateElementStackWithOldCanvasSize(CGSize oldSize);

  /// Sets the element's location as an undoable step named by the move type.
  void moveElement(const ODCollageElementPtr& element, const ODElementLocation& from, const ODElementLocation& to,
                   std::int64_t moveType);
  /// The same for the slide's crop ("Crop Move", "Crop Resize", "Crop Rotate").
  void moveCropOfSlide(const ODCollageSlidePtr& slide, const ODElementLocation& from, const ODElementLocation& to,
                       std::int64_t moveType, bool revert);
  /// Gives the slide another image, undoable ("Slide Image").
  void replaceImageRL(const ODCollageResourceLocationPtr& oldRL, const ODCollageResourceLocationPtr& newRL,
                      const ODCollageSlidePtr& slide);
  /// Gives the element at each index the list's image there (null for none), undoable.
  void exchangeImagesByImageList(const std::vector<ODCollageResourceLocationPtr>& list,
                                 const std::vector<ODCollageResourceLocationPtr>& oldList);
  /// The images shuffled over the elements: one undoable step from two elements on.
  void shuffleImages();

  void enumerateExternalItems(const std::function<void(const ODCollageResourceLocationPtr&)>& block) const;
  void enumerateUsedImages(const std::function<void(const ODCollageResourceLocationPtr&)>& block) const;
  /// "base N.ext" for the first N from 1 that no resource written so far uses.
  std::string uniqueResourceIDForResourceID(const std::string& id) const;
  /// Resource id to source file, while a package is being written (empty otherwise).
  const std::map<std::string, std::string>& resourceUrlCache() const { return resourceUrlCache_; }

  // ---- Shadow and border ----
  bool useShadow() const { return useShadow_; }
  void setUseShadow(bool on);
  const ODCollageColorPtr& shadowColor() const { return shadowColor_; }
  void setShadowColor(ODCollageColorPtr color);
  double shadowBlurRadius() const { return shadowBlurRadius_; }
  void setShadowBlurRadius(double v);
  double shadowDistance() const { return shadowDistance_; }
  void setShadowDistance(double v);
  double shadowAngle() const { return shadowAngle_; }
  void setShadowAngle(double v);
  /// None while the shadow is off.
  std::optional<ODCollageShadow> shadow() const;

  const std::shared_ptr<ODCollageSlideSolidColorBorder>& borderColor() const { return borderColor_; }
  const std::shared_ptr<ODCollageSlideImageFrame>& borderFrame() const { return borderFrame_; }
  const std::shared_ptr<ODCollageSlideBorderEmpty>& borderEmpty() const { return borderEmpty_; }
  void setBorderColor(std::shared_ptr<ODCollageSlideSolidColorBorder> border);
  void setBorderFrame(std::shared_ptr<ODCollageSlideImageFrame> border);
  bool useBorder() const { return useBorder_; }
  void setUseBorder(bool on);
  std::int64_t selectedBorderType() const { return selectedBorderType_; }
  void setSelectedBorderType(std::int64_t type);
  /// The border slides are drawn with: the selected one while borders are on, else the
  /// empty one; none for an unknown type.
  ODCollageSlideBorderPtr activeBorder() const;
  /// A relative border width in page units.
  double valueOfBorderWidth(double relativeWidth) const override;

  // ---- Files ----
  /// The collage archive.
  std::vector<std::uint8_t> encodedCollageData() const;
  /// Replaces the content from an archive; false (nothing changed) for bytes that are no
  /// collage archive.
  bool readFromEncodedCollageData(const std::vector<std::uint8_t>& bytes);
  const std::string& loadURL() const { return loadURL_; }
  /// Reads a package folder: the archive, then each location's id turned into the file
  /// of its copy in "resources". A member that is no plain name, or that is a link
  /// leaving the package, is not used: that location keeps no image.
  bool readPackageAtPath(const std::string& path, ODError* error);
  /// Writes a package: whole, beside the destination, then put in its place (an old
  /// package there stays intact until then). A resource that cannot be read fails the
  /// save naming the file.
  bool writePackageToPath(const std::string& path, ODError* error);

  bool readFromURL(const std::string& url, const std::string& type, ODError* error) override;
  bool writeToURL(const std::string& url, const std::string& type, ODSaveOperationType operation,
                  const std::string& originalContentsURL, ODError* error) override;
  bool autosavesInPlace() const override { return true; }
  bool writesFolderPackage(const std::string& type) const override { return type == kODCollagePackageDocumentType; }
  std::string recoveryCopyExtension() const override { return kODCollageExtension; }
  bool writeRecoveryCopy(const std::string& path) override {
    return writeToURL(path, kODCollageDocumentType, kODSaveToOperation, {}, nullptr);
  }
  /// Printing is refused; every other command has the base answer.
  bool validateUserInterfaceItem(const std::string& action, int tag) override;
  void makeWindowControllers() override;
  void close() override;

  /// The window a collage opens in (installed by the interface).
  using WindowFactory = std::function<ODWindowControllerPtr(ODCollage& collage)>;
  static void setWindowControllerFactory(WindowFactory factory);

  /// The collage's save panel (installed by the interface): the chosen path and type
  /// (one of the two collage types), none when cancelled.
  struct SavePanelAnswer {
    std::string path;
    std::string type;
  };
  using SavePanel = std::function<std::optional<SavePanelAnswer>(const ODSavePanelRequest& request)>;
  /// The save panel's answer for the name typed: a name ending in one of the collage
  /// extensions is saved as that kind (".odcollage" one file, ".odcollagepkg" a package),
  /// whatever kind the panel's filter shows; any other name gets the filter's extension.
  static SavePanelAnswer savePanelAnswerForTypedPath(std::string path, bool packageChosen);
  static void setSavePanel(SavePanel panel);
  /// Runs the collage's save panel and saves to the chosen file in the chosen type.
  void runModalSavePanelForSaveOperation(ODSaveOperationType operation, Completion didSave) override;

  void registerPropertyObservers();
  void unregisterPropertyObservers();

 protected:
  ODCollage();

 private:
  void setUpUndoManager();
  void setUpNewContent();
  void adoptBorders();
  /// Registers the inverse as an undo step (keeping the document alive in it).
  void registerUndo(std::function<void(ODCollage&)> inverse);
  void setUndoActionName(const std::string& name);
  void observeSetting(ODKeyValueObservable* object, const std::string& key,
                      std::function<std::function<void()>()> snapshot, const std::string& actionName);
  /// The announcement of a document property around the change.
  template <class T>
  void setProperty(T& field, T value, const std::string& key);
  /// The count setters' common road: the layout's stack fitted to the new data.
  void relayWithLayoutData(const ODCollageLayoutPtr& layout, const ODCollageLayoutDataPtr& dataNew);

  CGSize pageSize_{};
  std::int64_t resolution_ = 0;
  std::shared_ptr<ODCollageCanvasBackgroundGradient> gradient_;
  std::shared_ptr<ODCollageCanvasBackgroundColor> color_;
  std::shared_ptr<ODCollageCanvasBackgroundPattern> pattern_;
  std::shared_ptr<ODCollageCanvasBackgroundImage> image_;
  std::shared_ptr<ODCollageCanvasBackgroundTransparent> transparent_;
  std::int64_t activeBackgroundType_ = 0;
  std::shared_ptr<ODCollageLayoutFreestyle> freestyle_;
  std::shared_ptr<ODCollageLayoutMosaic> mosaic_;
  std::shared_ptr<ODCollageLayoutGrid> grid_;
  std::int64_t activeLayoutType_ = 0;
  ODCollageElementStack elements_;
  bool useShadow_ = false;
  ODCollageColorPtr shadowColor_;
  double shadowBlurRadius_ = 0, shadowDistance_ = 0, shadowAngle_ = 0;
  std::shared_ptr<ODCollageSlideSolidColorBorder> borderColor_;
  std::shared_ptr<ODCollageSlideImageFrame> borderFrame_;
  std::shared_ptr<ODCollageSlideBorderEmpty> borderEmpty_;
  bool useBorder_ = false;
  std::int64_t selectedBorderType_ = 0;
  std::map<std::string, std::string> resourceUrlCache_;
  std::string loadURL_;

  struct Observation {
    ODKeyValueObservable* object;
    ODKeyValueObservable::Token token;
  };
  std::vector<Observation> observations_;
  bool observing_ = false;
};

using ODCollagePtr = std::shared_ptr<ODCollage>;

/// Whether the collage maker is offered: the user default "ODEnableCollageMaker"
/// (registered off).
bool enableCollageMaker();
/// Lets the document controller open both collage types into collages (a package by its
/// folder) while the collage maker is on. Once per process.
void registerCollageDocumentKind();

}  // namespace od
