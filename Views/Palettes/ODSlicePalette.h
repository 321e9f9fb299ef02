// The slice palette: the name and link address of the slice the image view made
// current, and Remove All while the image has slices. Edits go to the slice, which
// registers their undo steps; the image view writes them back to the image's records.
#pragma once

#include <functional>
#include <memory>

#include "Views/Palettes/ODPalette.h"

class QLineEdit;
class QPushButton;

namespace od {

class ODSlice;

class ODSlicePalette final : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODSlicePalette";
  static ODSlicePalette* sharedInstance() { return ODPalette::sharedInstance<ODSlicePalette>(); }
  static ODSlicePalette* sharedInstanceIfExists() { return ODPalette::sharedInstanceIfExists<ODSlicePalette>(); }
  ODSlicePalette();

  std::shared_ptr<ODSlice> currentSlice() const { return currentSlice_.lock(); }
  /// The fields show the slice (empty and disabled without one).
  void setCurrentSlice(const std::shared_ptr<ODSlice>& slice);
  bool mayRemoveAll() const { return mayRemoveAll_; }
  void setMayRemoveAll(bool may);
  /// What Remove All does (the window removes the view's slices).
  void setRemoveAllAction(std::function<void()> action) { removeAll_ = std::move(action); }
  /// The fields' edits, as typing them and leaving the field does.
  void setNameText(const std::string& name);
  void setURLText(const std::string& url);
  void prepareToTerminate() override;

 private:
  void refresh();
  std::weak_ptr<ODSlice> currentSlice_;
  bool mayRemoveAll_ = false;
  std::function<void()> removeAll_;
  QLineEdit *name_ = nullptr, *url_ = nullptr;
  QPushButton* removeAllButton_ = nullptr;
};

}  // namespace od
