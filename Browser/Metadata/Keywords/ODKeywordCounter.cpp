/*
 * Hands requests to the worker through one pending slot: count overwrites it and raises the
 * generation under the lock, and run empties it. Files are read with the lock free, and the
 * generation is compared before each file and again before delivery.
 */
#include "Browser/Metadata/Keywords/ODKeywordCounter.h"

#include "Browser/Metadata/Keywords/ODKeywordsPaletteRules.h"

namespace od {

// worker_ has to stay the last member: the thread starts here and uses the others at once, and on
// destruction it is joined before they go.
ODKeywordCounter::ODKeywordCounter(Reader reader)
    : reader_(std::move(reader)), worker_([this](std::stop_token stop) { run(stop); }) {}

ODKeywordCounter::~ODKeywordCounter() {
  worker_.request_stop();
  wake_.notify_all();
}

std::uint64_t ODKeywordCounter::count(std::vector<std::string> paths, Done done) {
  std::uint64_t generation = 0;
  {
    std::lock_guard hold(lock_);
    generation = ++generation_;
    pending_.emplace(std::move(paths), std::move(done));
  }
  wake_.notify_all();
  return generation;
}

std::uint64_t ODKeywordCounter::generation() const {
  std::lock_guard hold(lock_);
  return generation_;
}

void ODKeywordCounter::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    std::vector<std::string> paths;
    Done done;
    std::uint64_t mine = 0;
    {
      std::unique_lock hold(lock_);
      if (!wake_.wait(hold, stop, [this] { return pending_.has_value(); })) return;
      paths = std::move(pending_->first);
      done = std::move(pending_->second);
      pending_.reset();
      // Read under the same lock as the slot, so it belongs to the request just taken.
      mine = generation_;
    }
    const auto superseded = [&] {
      std::lock_guard hold(lock_);
      return stop.stop_requested() || generation_ != mine;
    };
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    bool givenUp = false;
    for (const std::string& path : paths) {
      if (superseded()) {
        givenUp = true;
        break;
      }
      if (const auto text = reader_(path)) texts.push_back(*text);
    }
    if (givenUp || superseded()) continue;
    // Called outside the lock: the callback may ask for a new count.
    if (done) done(mine, countKeywordTexts(texts));
  }
}

}  // namespace od
