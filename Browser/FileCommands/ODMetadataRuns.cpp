#include "Browser/FileCommands/ODMetadataRuns.h"

#include <cstdio>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Metadata/Dates/CaptureDates.h"
#include "Metadata/ExifTool/ExifToolOperations.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "Metadata/GPS/TrackMatching.h"
#include "Metadata/Utilities/ODExifData.h"

namespace od {

namespace {

std::shared_ptr<ODInvocationFileOperation> runOperation(const std::vector<std::string>& paths,
                                                        ODWorkerInvocation worker, const char* description) {
  installFileOperationKinds();
  auto operation = ODInvocationFileOperation::operationInvocationFiles(
      paths, std::make_shared<const ODWorkerInvocation>(std::move(worker)), nullptr,
      getLocalizedString(description));
  operation->setNeedsDestinationPath(false);
  return operation;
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
  auto worker = [state](const std::optional<std::string>&, const std::string& path) {
    ++state->processed;
    if (state->track.empty()) return false;
    const auto exif = ODExifData::initWithFileAtPath(path);
    const auto text = exif ? exif->creationDateText() : std::nullopt;
    const auto when = text ? captureInstant(*text, state->timeIntervalFromGMT) : std::nullopt;
    if (!when) return false;
    const auto place = trackPlaceAt(state->track, state->times, secondsSince1970(*when), state->interpolate);
    if (!place || !ODGPSBridge::setGPSForFileAtPathWithAltitude(path, place->latitude, place->longitude,
                                                                place->altitude, false, &state->overwriteAll))
      return false;
    ++state->set;
    state->add(path);
    return true;
  };
  return {runOperation(paths, std::move(worker), "Apply Track"), state};
}

ODDateInterpolationRun makeDateInterpolationRun(const std::vector<std::string>& paths) {
  auto state = std::make_shared<ODDateInterpolationState>();
  state->paths = paths;
  auto worker = [state](const std::optional<std::string>&, const std::string&) {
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
    const std::size_t i = state->next++;
    if (i >= state->filled.size() || state->dates[i] != 0) return false;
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
  return {runOperation(paths, std::move(worker), "Interpolate Missing EXIF Dates"), state};
}

}  // namespace od
