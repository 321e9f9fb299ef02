// The page format and job settings of a print job, under the names the print views call:
// paper name and size in points, orientation, the four page margins, the printer's
// imageable bounds, the print settings (a missing key reads as 0) and the attribute
// dictionary (header and footer flag), with where the finished job goes: a CUPS
// destination or a PDF file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/PropertyValue.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

enum NSPaperOrientation : std::uint32_t { NSPaperOrientationPortrait = 0, NSPaperOrientationLandscape = 1 };

/// The attribute naming whether the print system draws page headers and footers.
inline constexpr const char* NSPrintHeaderAndFooter = "NSPrintHeaderAndFooter";

/// A size in the text form "{w, h}"; NSSizeFromString reads it back, answering the zero
/// size for a text that is not that form or whose numbers are not finite.
std::string NSStringFromSize(CGSize size);
CGSize NSSizeFromString(const std::string& text);

class NSPrintInfo {
 public:
  NSPrintInfo();
  /// The application's print info, made on first use (main thread only).
  static std::shared_ptr<NSPrintInfo> sharedPrintInfo();
  std::shared_ptr<NSPrintInfo> copy() const { return std::make_shared<NSPrintInfo>(*this); }

  const std::string& paperName() const { return paperName_; }
  void setPaperName(const std::string& name) { paperName_ = name; }
  /// In points, as oriented: landscape answers the long side across.
  CGSize paperSize() const { return paperSize_; }
  /// A size that is not finite and positive is refused.
  void setPaperSize(CGSize size);
  NSPaperOrientation orientation() const { return orientation_; }
  /// Turning the paper swaps its width and height.
  void setOrientation(NSPaperOrientation orientation);

  double leftMargin() const { return left_; }
  double rightMargin() const { return right_; }
  double topMargin() const { return top_; }
  double bottomMargin() const { return bottom_; }
  void setLeftMargin(double v) { left_ = v; }
  void setRightMargin(double v) { right_ = v; }
  void setTopMargin(double v) { top_ = v; }
  void setBottomMargin(double v) { bottom_ = v; }

  /// The part of the paper the printer can mark (origin at the paper's lower left),
  /// from the destination's media margins; the whole paper for a PDF file.
  CGRect imageablePageBounds() const;
  /// Hardware margins in points (left, bottom, right, top) of the destination.
  void setHardwareMargins(double left, double bottom, double right, double top);

  // The print settings: numbers under the placement keys.
  double settingDouble(const std::string& key) const;
  std::int64_t settingInteger(const std::string& key) const;
  void setSetting(const std::string& key, const PropertyValue& value) { settings_[key] = value; }
  void removeSetting(const std::string& key) { settings_.erase(key); }
  const std::map<std::string, PropertyValue>& printSettings() const { return settings_; }

  // The attribute dictionary.
  bool attributeBool(const std::string& key) const;
  void setAttribute(const std::string& key, const PropertyValue& value) { attributes_[key] = value; }

  // Where the job goes.
  /// The CUPS destination; empty for a PDF file.
  const std::string& printerName() const { return printer_; }
  void setPrinterName(const std::string& name) { printer_ = name; }
  const std::string& outputPath() const { return outputPath_; }
  void setOutputPath(const std::string& path) { outputPath_ = path; }
  int copies() const { return copies_; }
  void setCopies(int copies) { copies_ = copies < 1 ? 1 : copies; }
  /// Pages from 1; 0 as last page: to the end.
  int firstPage() const { return firstPage_; }
  int lastPage() const { return lastPage_; }
  void setPageRange(int first, int last);

 private:
  std::string paperName_ = "Letter";
  CGSize paperSize_{612, 792};
  NSPaperOrientation orientation_ = NSPaperOrientationPortrait;
  double left_ = 72, right_ = 72, top_ = 90, bottom_ = 90;
  double hwLeft_ = 0, hwBottom_ = 0, hwRight_ = 0, hwTop_ = 0;
  std::map<std::string, PropertyValue> settings_;
  std::map<std::string, PropertyValue> attributes_;
  std::string printer_, outputPath_;
  int copies_ = 1, firstPage_ = 1, lastPage_ = 0;
};

using NSPrintInfoPtr = std::shared_ptr<NSPrintInfo>;

}  // namespace od
