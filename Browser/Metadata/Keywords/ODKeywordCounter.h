// Counts the keywords of a selection away from the caller: one worker thread for the
// counter's lifetime reads each file's keyword text and hands the counts to the done
// callback (on the worker; the caller moves them where it needs them). A newer request
// replaces one not yet begun and makes a running one give up between two files, so only
// the last selection's counts are delivered.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace od {

class ODKeywordCounter {
 public:
  using Reader = std::function<std::optional<std::string>(const std::string& path)>;
  using Done = std::function<void(std::uint64_t generation, std::map<std::string, long> counts)>;

  explicit ODKeywordCounter(Reader reader);
  /// Stops the worker; a count under way gives up, nothing more is delivered.
  ~ODKeywordCounter();
  ODKeywordCounter(const ODKeywordCounter&) = delete;
  ODKeywordCounter& operator=(const ODKeywordCounter&) = delete;

  /// Asks for the counts of the files; answers the request's generation, which done
  /// receives with them.
  std::uint64_t count(std::vector<std::string> paths, Done done);
  /// The generation of the last request.
  std::uint64_t generation() const;

 private:
  void run(std::stop_token stop);

  Reader reader_;
  mutable std::mutex lock_;
  std::condition_variable_any wake_;
  std::uint64_t generation_ = 0;
  std::optional<std::pair<std::vector<std::string>, Done>> pending_;
  std::jthread worker_;
};

}  // namespace od
