/*
 * Gathers what the metadata pane shows of an image from its data bridge into one wrapper, for a
 * single file or for a whole list. makeImageExtendedWrappers leaves the calling thread and runs
 * wrapperForPath for each path as a pool task; that loads the file and hands the data to
 * wrapperForData. The finished list goes back to the main thread in one call.
 */
#include "Browser/Metadata/ODImageExtendedWrapper.h"

#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Backend/Utils/WorkerPool.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODBackgroundQueue.h"
#include "Metadata/Utilities/ODExifHelper.h"

namespace od {

std::shared_ptr<ODImageExtendedWrapper> ODImageExtendedWrapper::wrapperForData(ODImageDocumentDataBridge& data,
                                                                              const std::string& path) {
  auto w = std::make_shared<ODImageExtendedWrapper>();
  w->path = path;
  w->size = data.infoForKey(1);
  w->resolution = data.infoForKey(2);
  w->colors = data.infoForKey(3);
  w->frames = data.infoForKey(4);
  w->fileFormat = data.infoForKey(6);
  w->fileLength = data.infoForKey(7);
  w->compression = data.infoForKey(8);
  w->spotlightComment = data.infoForKey(10);
  w->profile = data.fullInfoForKey(14, false);
  w->xmp = data.XMP().value_or("");
  w->comment = data.comment().value_or("");
  ODDocumentData* doc = data.docData().get();
  w->exifInfo = ODExifHelper::exifInfoFromData(doc);
  w->toolExifInfo = ODExifHelper::exifToolInfoFromData(doc);
  w->iptcInfo = ODExifHelper::iptcInfoFromData(doc);
  w->summaryInfo = ODExifHelper::summaryInfoFromData(doc);
  // gps stays empty unless the position is both present and read, so a missing position differs
  // from one at 0, 0.
  if (data.isGPSAvailable()) {
    GPS g;
    std::int32_t d1 = 1, d2 = 1;
    if (data.getGPSLatitude(&g.latitude, &g.longitude, &d1, &d2)) {
      g.direction1 = d1;
      g.direction2 = d2;
      w->gps = g;
    }
  }
  return w;
}

std::shared_ptr<ODImageExtendedWrapper> ODImageExtendedWrapper::wrapperForPath(const std::string& path) {
  std::int64_t error = 0;
  const auto data = ODLoaderBridge::documentDataForURL(path, 1, &error, true);
  // A failed load still gives a wrapper, so the list keeps one entry for each path.
  if (!data) {
    auto failed = std::make_shared<ODImageExtendedWrapper>();
    failed->path = path;
    failed->loadFailed = true;
    return failed;
  }
  return wrapperForData(*data, path);
}

void makeImageExtendedWrappers(std::vector<std::string> paths, std::function<void(std::vector<ODWrapperPtr>)> done) {
  dispatchBackground(ODBackgroundPriority::normal, [paths = std::move(paths), done = std::move(done)] {
    std::vector<ODWrapperPtr> wrappers(paths.size());
    // Each task writes only its own slot, which needs no lock and keeps the paths' order whichever
    // file finishes first.
    forPoolTasks(paths.size(), [&](std::size_t i) { wrappers[i] = ODImageExtendedWrapper::wrapperForPath(paths[i]); });
    performOnMainThread([done, wrappers = std::move(wrappers)]() mutable { done(std::move(wrappers)); });
  });
}

}  // namespace od
