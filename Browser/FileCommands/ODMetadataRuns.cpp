#include "Browser/FileCommands/ODMetadataRuns.h"

#include <algorithm>
#include <cstdio>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileCommands/ODFileCommandActions.h"
#include "Metadata/Dates/CaptureDates.h"
#include "Metadata/ExifTool/ExifToolOperations.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "Metadata/GPS/TrackMatching.h"
#include "Metadata/Utilities/ODExifData.h"

namespace od {

namespace {

/// The run over the selection as every file command runs: each file once however many
/// entries reach it, and one notice at the end naming each file left as it was.
std::shared_ptr<ODInvocationFileOperation> runOperation(const std::vector<std::string>& paths,
                                                        ODWorkerInvocation worker, const char* description,
                                                        const ODCommandContext::Ptr& context) {
  installFileOperationKinds();
  auto operation = ODInvocationFileOperation::operationInvocationFiles(
      paths, ODFileCommandActions::eachFileOnceAndNamed(paths, std::move(worker), context),
      std::make_shared<const ODFinalizeInvocation>(ODFileOperationHelper::leftOutNoticeInvocation(context)),
      getLocalizedString(description));
  operation->setNeedsDestinationPath(false);
  return operation;
}

/// Whether the run may write metadata into the file: it can be written and its picture
/// reads whole. A file refused is left for the run's notice to name with its reason.
bool mayWriteInto(const std::string& path) {
  if (!entryKindReason(path).empty() || !unwritableEntryReason(path).empty()) return false;
  const QuietAlertsOnThisThread quiet;
  return selectionPictureIsWhole(ODBContextManager::sharedInstance(), path, nullptr);
}

void note(const ODCommandContext::Ptr& context, const std::string& path, const char* reason) {
  LeftOutFiles files;
  files.addWithReason(path, reason);
  ODFileOperationHelper::noteLeftOut(*context, files);
}

bool referenceOf(const std::string& path, FSRef* ref) {
  return !path.empty() && FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), ref, nullptr) == noErr;
}

}  // namespace

ODTrackRun makeTrackRun(std::vector<TrackPoint> track, const std::vector<std::string>& paths,
                        SInt64 timeIntervalFromGMT, bool interpolate) {
  auto state = std::make_shared<ODTrackRunState>();
  state->times = trackTimes(track);
  state->track = std::move(track);
  state->timeIntervalFromGMT = timeIntervalFromGMT;
  state->interpolate = interpolate;
  state->total = paths.size();
  // The workers run one after another: the state's fields other than the counters are
  // touched by one thread at a time.
  const ODCommandContext::Ptr context = ODFileOperationHelper::withLeftOutNotice(nullptr);
  auto worker = [state, context](const std::optional<std::string>&, const std::string& path) {
    ++state->processed;
    if (state->track.empty() || !mayWriteInto(path)) return false;
    const auto exif = ODExifData::initWithFileAtPath(path);
    const auto text = exif ? exif->creationDateText() : std::nullopt;
    const auto when = text ? captureInstant(*text, state->timeIntervalFromGMT) : std::nullopt;
    if (!when) {
      note(context, path, "has no capture date: no position was set.");
      return false;
    }
    const auto place = trackPlaceAt(state->track, state->times, secondsSince1970(*when), state->interpolate);
    if (!place) {
      note(context, path, "was taken outside the track's time: no position was set.");
      return false;
    }
    if (!ODGPSBridge::setGPSForFileAtPathWithAltitude(path, place->latitude, place->longitude, place->altitude, false,
                                                      &state->overwriteAll))
      return false;
    ++state->set;
    state->add(path);
    return true;
  };
  return {runOperation(paths, std::move(worker), "Apply Track", context), state};
}

ODDateInterpolationRun makeDateInterpolationRun(const std::vector<std::string>& paths) {
  auto state = std::make_shared<ODDateInterpolationState>();
  state->paths = paths;
  const ODCommandContext::Ptr context = ODFileOperationHelper::withLeftOutNotice(nullptr);
  auto worker = [state](const std::optional<std::string>&, const std::string& path) {
    ODBContextManager* context = ODBContextManager::sharedInstance();
    if (!state->read) {
      state->read = true;
      state->dates.assign(state->paths.size(), 0);
      for (std::size_t i = 0; i < state->paths.size(); ++i) {
        FSRef ref;
        UInt32 seconds = 0;
        if (referenceOf(state->paths[i], &ref) && getCaptureDateOfFile(context, &seconds, nullptr, &ref))
          state->dates[i] = seconds;
      }
      state->filled = interpolateMissingDates(state->dates);
    }
    // The entry's own place (an entry that is the same file as an earlier one never
    // reaches the worker).
    const std::size_t i = std::size_t(std::find(state->paths.begin(), state->paths.end(), path) - state->paths.begin());
    if (i >= state->filled.size()) return false;
    if (state->dates[i] != 0) return true;  // dated already: nothing to write
    if (!mayWriteInto(state->paths[i])) return false;
    FSRef ref;
    if (!referenceOf(state->paths[i], &ref)) return false;  // gone since the run started
    std::string output;
    const SInt16 result =
        setEXIFDatesWithExifTool(&ref, dateTextFromSeconds(state->filled[i]), exifToolFlagsOf(context), &output);
    if (!output.empty()) std::fputs(output.c_str(), stderr);
    if (result != 0) return false;
    state->add(state->paths[i]);
    return true;
  };
  return {runOperation(paths, std::move(worker), "Interpolate Missing EXIF Dates", context), state};
}

}  // namespace od
