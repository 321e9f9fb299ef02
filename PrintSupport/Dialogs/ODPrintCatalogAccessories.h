// The catalogue's two option tabs of the print panel: "Catalog General" (captions, font,
// colours, spacing, frame, background, header and footer, all pages, subfolders) and
// "Catalog Layout" (arrangement and its numbers, turn for the paper, a page per folder,
// mirrored margins, reduction, movie preview). Each value is written to the user
// defaults and to the print settings of the job's print info; attaching the tab to a
// print info copies the stored values into the job. The spacing, the header and footer
// lists and the caption's tags live in the user defaults only.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/AppKit/Printing/NSPrintInfo.h"
#include "Platform/Foundation/AttributedString.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QPushButton;
class QSpinBox;

namespace od {

/// Chooses the caption's metadata items: the chosen list, or none after Cancel. The
/// application installs its tag chooser here.
using ODCatalogTagChooser = std::function<std::optional<std::vector<long>>(QWidget* host, const std::vector<long>& chosen)>;
ODCatalogTagChooser setCatalogTagChooser(ODCatalogTagChooser chooser);

/// What both tabs share: the two stores.
class ODPrintCatalogAccessoryBase : public QWidget {
 public:
  NSPrintInfoPtr printInfo() const { return printInfo_; }
  PropertyValue settingValueForKey(const std::string& key) const;
  /// Stores the value in both stores; a null value removes the key from both.
  void setSettingValue(const PropertyValue& value, const std::string& key);
  std::vector<std::string> localizedSummaryItems() const { return {}; }
  /// Told the key path of every change.
  void setChangeObserver(std::function<void(const std::string&)> observer) { observer_ = std::move(observer); }

 protected:
  void announce(const char* keyPath);
  virtual void showValues() = 0;
  NSPrintInfoPtr printInfo_;
  bool showing_ = false;

 private:
  std::function<void(const std::string&)> observer_;
};

class ODPrintCatalogLayoutAccessoryViewController : public ODPrintCatalogAccessoryBase {
 public:
  ODPrintCatalogLayoutAccessoryViewController();
  static ODPrintCatalogLayoutAccessoryViewController* printCatalogAccessoryViewController() {
    return new ODPrintCatalogLayoutAccessoryViewController;
  }
  void setRepresentedObject(NSPrintInfoPtr info);
  static const std::set<std::string>& keyPathsForValuesAffectingPreview();

  // The refused values (outside the formatters' limits) store nothing: false.
  PropertyValue shouldRotateForOptimalPaperUsage() const { return settingValueForKey("ODPrintCatalogRotatesImageForOptimalPaperUsage"); }
  void setShouldRotateForOptimalPaperUsage(const PropertyValue& v);
  std::int32_t printCatalogArrangeType() const;
  bool setPrintCatalogArrangeType(std::int32_t v);
  std::int64_t printCatalogArrangeResolution() const;
  bool setPrintCatalogArrangeResolution(std::int64_t v);
  std::int64_t printCatalogArrangeImagesByHorizontal() const;
  bool setPrintCatalogArrangeImagesByHorizontal(std::int64_t v);
  std::int64_t printCatalogArrangeImagesByVertical() const;
  bool setPrintCatalogArrangeImagesByVertical(std::int64_t v);
  double printCatalogArrangeImagesFixedWidth() const;
  bool setPrintCatalogArrangeImagesFixedWidth(double v);
  double printCatalogArrangeImagesFixedHeight() const;
  bool setPrintCatalogArrangeImagesFixedHeight(double v);
  PropertyValue useSeparatePageForEachFolder() const;
  void setUseSeparatePageForEachFolder(const PropertyValue& v);
  PropertyValue toggleLeftAndRightMargin() const { return settingValueForKey("ODPrintCatalogToggleLeftAndRightMargin"); }
  void setToggleLeftAndRightMargin(const PropertyValue& v);
  PropertyValue reduceImagesToPrinterResolution() const { return settingValueForKey("ODPrintCatalogReduceToPrinterResolution"); }
  void setReduceImagesToPrinterResolution(const PropertyValue& v);
  PropertyValue reduceImagesResolutionValue() const { return settingValueForKey("ODPrintCatalogReduceImagesResolutionValue"); }
  void setReduceImagesResolutionValue(const PropertyValue& v);
  PropertyValue createMultiframePreview() const { return settingValueForKey("ODPrintCatalogCreateMultiframePreview"); }
  void setCreateMultiframePreview(const PropertyValue& v);
  bool useMetricUnits() const;
  std::string metricUnitString() const { return useMetricUnits() ? "cm" : "inch"; }

 protected:
  void showValues() override;

 private:
  QComboBox* arrangement_ = nullptr;
  QSpinBox* resolution_ = nullptr;
  QSpinBox* columns_ = nullptr;
  QSpinBox* rows_ = nullptr;
  QDoubleSpinBox* width_ = nullptr;
  QDoubleSpinBox* height_ = nullptr;
  QSpinBox* reduction_ = nullptr;
  QCheckBox* rotate_ = nullptr;
  QCheckBox* separate_ = nullptr;
  QCheckBox* mirror_ = nullptr;
  QCheckBox* reduce_ = nullptr;
  QCheckBox* multiframe_ = nullptr;
};

class ODPrintCatalogGeneralAccessoryViewController : public ODPrintCatalogAccessoryBase {
 public:
  ODPrintCatalogGeneralAccessoryViewController();
  static ODPrintCatalogGeneralAccessoryViewController* printCatalogAccessoryViewController() {
    return new ODPrintCatalogGeneralAccessoryViewController;
  }
  void setRepresentedObject(NSPrintInfoPtr info);
  static const std::set<std::string>& keyPathsForValuesAffectingPreview();

  /// The colour archived under the key in the print settings; none without one.
  std::optional<ODRGBAColor> settingColorValueForKey(const std::string& key) const;
  void setSettingColorValue(const ODRGBAColor& colour, const std::string& key);

  PropertyValue usePrintMetadata() const { return settingValueForKey("ODPrintCatalogUseMetaData"); }
  void setUsePrintMetadata(const PropertyValue& v);
  PropertyValue resizeThumbDependingMetadata() const { return settingValueForKey("ODPrintCatalogResizeThumbDependingMetadata"); }
  void setResizeThumbDependingMetadata(const PropertyValue& v);
  PropertyValue multilineMetadataText() const { return settingValueForKey("ODPrintCatalogMultilineMetadataText"); }
  void setMultilineMetadataText(const PropertyValue& v);
  PropertyValue usePrintHeaderAndFooter() const { return settingValueForKey("ODCatalogPrintHeaderAndFooter"); }
  void setUsePrintHeaderAndFooter(const PropertyValue& v);
  double imageSpace() const;
  void setImageSpace(double v);
  PropertyValue fontName() const { return settingValueForKey("ODPrintCatalogThumbnailFontName"); }
  void setFontName(const PropertyValue& v);
  PropertyValue fontSize() const { return settingValueForKey("ODPrintCatalogThumbnailFontSize"); }
  /// Sizes outside 9 to 36 are refused: false.
  bool setFontSize(const PropertyValue& v);
  std::optional<ODRGBAColor> fontColor() const { return settingColorValueForKey("ODPrintCatalogThumbnailFontColor"); }
  void setFontColor(const ODRGBAColor& c);
  PropertyValue shouldDrawThumbnailFrame() const { return settingValueForKey("ODPrintCatalogThumbnailDrawsFrame"); }
  void setShouldDrawThumbnailFrame(const PropertyValue& v);
  std::optional<ODRGBAColor> thumbnailFrameColor() const { return settingColorValueForKey("ODPrintCatalogThumbnailFrameColor"); }
  void setThumbnailFrameColor(const ODRGBAColor& c);
  PropertyValue shouldDrawBackground() const { return settingValueForKey("ODPrintCatalogDrawsBackground"); }
  void setShouldDrawBackground(const PropertyValue& v);
  std::optional<ODRGBAColor> backgroundColor() const { return settingColorValueForKey("ODPrintCatalogBackgroundColor"); }
  void setBackgroundColor(const ODRGBAColor& c);
  PropertyValue shouldPrintAllPagesForMultipageFile() const { return settingValueForKey("ODPrintCatalogPrintsAllPagesForMultipageFile"); }
  void setShouldPrintAllPagesForMultipageFile(const PropertyValue& v);
  PropertyValue shouldIncludeSubfolders() const { return settingValueForKey("kODPrintCatalogIncludesSubfolders"); }
  void setShouldIncludeSubfolders(const PropertyValue& v);

  /// The header-and-footer dialog over the six stored lists; OK stores them.
  void defineHeaderAndFooter();
  /// The tag chooser over the stored tags; OK stores them.
  void defineMetaData();

 protected:
  void showValues() override;

 private:
  QCheckBox* metadata_ = nullptr;
  QCheckBox* resize_ = nullptr;
  QCheckBox* multiline_ = nullptr;
  QCheckBox* headerFooter_ = nullptr;
  QCheckBox* frame_ = nullptr;
  QCheckBox* background_ = nullptr;
  QCheckBox* allPages_ = nullptr;
  QCheckBox* subfolders_ = nullptr;
  QDoubleSpinBox* space_ = nullptr;
  QFontComboBox* font_ = nullptr;
  QSpinBox* fontSize_ = nullptr;
  QPushButton* colours_[3] = {};
};

}  // namespace od
