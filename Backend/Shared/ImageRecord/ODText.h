// A text object of an image: its text, the rectangle it is set in (image coordinates),
// its angle and whether it shows. Archived as "ODText" with the keys "string",
// "frame", "angle" and "visible".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODText : public ArchivableObject {
 public:
  const std::string& string() const { return string_; }
  void setString(std::string s) { string_ = std::move(s); }
  CGRect frame() const { return frame_; }
  void setFrame(CGRect r) { frame_ = r; }
  /// Degrees, counter-clockwise.
  double angle() const { return angle_; }
  void setAngle(double a) { angle_ = a; }
  bool isVisible() const { return visible_; }
  void setVisible(bool v) { visible_ = v; }

  std::vector<std::string> archiveClassNames() const override { return {"ODText", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
  /// Makes the keyed unarchiver know the class (once; thread-safe).
  static void registerArchiveClass();

 private:
  std::string string_;
  CGRect frame_{};
  double angle_ = 0;
  bool visible_ = true;
};

}  // namespace od
