// The question before a slide show: whether each slide is enhanced with the automatic
// Velcron correction, with a box not to ask again. The answers are user defaults that the
// slide show reads; Cancel leaves them as they were.
#pragma once

#include <QPointer>
#include <memory>

#include "Controllers/Windows/ODWindowController.h"

class QCheckBox;

namespace od {

inline constexpr const char* kODSlideShowEnhanceWithVelcron = "ODSlideShowEnhanceWithVelcron";
inline constexpr const char* kODSlideShowEnhanceWithVelcronDontShow = "ODSlideShowEnhanceWithVelcronDontShow";

class ODSlideshowVelcronDialog : public ODWindowController {
  Q_OBJECT
 public:
  ODSlideshowVelcronDialog();
  static std::unique_ptr<ODSlideshowVelcronDialog> slideshowVelcronDialog() {
    return std::make_unique<ODSlideshowVelcronDialog>();
  }
  /// Whether the question is asked before a show: only for the application's shared show,
  /// and only while the user has not asked not to see it again.
  static bool shouldAsk(bool sharedSlideShow);

  bool enhanceWithVelcron() const { return enhance_; }
  void setEnhanceWithVelcron(bool on);
  bool dontShowAgain() const { return dontShow_; }
  void setDontShowAgain(bool on);

  void prepareToShow() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  bool enhance_ = false, dontShow_ = false;
  QPointer<QCheckBox> enhanceBox_, dontShowBox_;
};

}  // namespace od
