/*
 * Keeps a flag per thread; each scope restores the value it found, so nested scopes work.
 */
#include "Backend/Utils/Files/FirstPictureJob.h"

namespace od {
namespace {

thread_local bool onlyFirstPicture = false;

}  // namespace

bool jobTakesOnlyFirstPicture() { return onlyFirstPicture; }

FirstPictureJobScope::FirstPictureJobScope() : previous_(onlyFirstPicture) { onlyFirstPicture = true; }

FirstPictureJobScope::~FirstPictureJobScope() { onlyFirstPicture = previous_; }

}  // namespace od
