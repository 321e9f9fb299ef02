/*
 * Builds one ExifTool command line, runs it through perl and reduces the outcome to 0 or -1. The
 * output is captured in either case but printed only when verbose.
 */
#include "Backend/Formats/JPEGFiles/ExifToolOrientationReset.h"

#include <sys/wait.h>

#include <cstdio>

#include "Backend/Utils/Services/ToolRunner.h"

namespace od {

int resetOrientationThroughExifTool(const std::string& path, const std::string& thumbnailPath, bool verbose) {
  const char* script = getExifToolScriptPath();
  // With -n ExifTool takes the 1 as the stored number instead of looking it up as a description.
  ToolArguments arguments{"-w", script ? script : kSystemExifToolScriptPath, "-overwrite_original", "-n",
                          "-IFD0:Orientation=1"};
  // IFD1 exists only with a thumbnail: a new one is written first, then turned upright.
  if (!thumbnailPath.empty()) arguments.push_back("-ThumbnailImage<=" + thumbnailPath);
  arguments.push_back("-IFD1:Orientation=1");
  arguments.push_back(path);
  char text[kToolCaptureLimit + 1] = {};
  SInt32 length = 0;
  const int status = runShellCommandCaptureOutput(kPerlPath, arguments, text, &length);
  if (verbose) std::fprintf(stderr, "[OD] %s\n", text);
  // A negative status or death by a signal counts as failure, like a nonzero exit code.
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

}  // namespace od
