/*
 * Balances one CGImageRetain with one CGImageRelease, however many shared pointers hold the same
 * wrapper.
 */
#include "Views/Kit/ODImageWrapper.h"

namespace od {

ODImageWrapper::ODImageWrapper(CGImageRef image) : image_(CGImageRetain(image)) {}

ODImageWrapper::~ODImageWrapper() { CGImageRelease(image_); }

std::shared_ptr<ODImageWrapper> ODImageWrapper::imageWithCGImage(CGImageRef image) {
  return std::make_shared<ODImageWrapper>(image);
}

}  // namespace od
