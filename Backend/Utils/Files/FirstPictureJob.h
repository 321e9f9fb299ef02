// A job that takes only the first picture of the file it opens (a conversion into a
// format of one picture): the readers of films may then leave the frames after it.
#pragma once

namespace od {

/// Whether the calling thread's job takes only the first picture of a file.
bool jobTakesOnlyFirstPicture();

/// Marks the calling thread's job as one that takes only the first picture, while it lasts.
class FirstPictureJobScope {
 public:
  FirstPictureJobScope();
  ~FirstPictureJobScope();
  FirstPictureJobScope(const FirstPictureJobScope&) = delete;
  FirstPictureJobScope& operator=(const FirstPictureJobScope&) = delete;

 private:
  bool previous_;
};

}  // namespace od
