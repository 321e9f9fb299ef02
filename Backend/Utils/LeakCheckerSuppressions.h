// What the leak checker of the sanitizer builds is told to leave out of its report: the
// configuration and font caches fontconfig keeps until the process ends, which it never
// frees. Included once by each program that may draw text (the command line, the
// interface, the fuzz targets and the test programs that draw); the function is read by
// the sanitizer runtime and is unused in other builds. Also left out: the buffers of SANE's
// "test" backend (the scan tests' scanner), whose reader threads are cancelled by the
// backend itself while they still hold them. And the allocations libgphoto2's camera and
// port drivers make when their abilities are read (the USB driver's device lists among
// them), which they never free.
#pragma once

extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libsane-test.so\nleak:/libgphoto2/\nleak:/libgphoto2_port/\nleak:libusb_get_device_list\n";
}
