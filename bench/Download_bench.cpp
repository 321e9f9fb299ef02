// A 200 MB file from a loopback web server: File > Open URL's downloader (the transfer
// worker streaming the answer into a hidden file of the folder, which takes the
// suggested name when whole) beside the curl program fetching the same address into a
// file (`curl -o`). The server is a thread of the benchmark sending the file with
// sendfile, so both clients are fed alike. The downloader's peak memory growth is
// reported too: the answer goes to disk, never whole into memory.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Controllers/App/ODFileDownloader.h"
#include "Shared/PhotoServices/PhotoServicesTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Times two clients fetching the same 209,715,200 bytes over loopback. The first call of server()
// makes a scratch folder, writes the file and starts a listening thread; both benchmarks then
// share that server and its address. Each round downloads into the folder's out directory, checks
// the size, and empties the directory with the clock stopped. A server that could not start shows
// as port 0, which both benchmarks test before their loops.
constexpr std::size_t kFileBytes = std::size_t(200) << 20;

// Answers every GET with the whole file, its length announced, and closes.
class FileServer {
 public:
  // An early return leaves port_ at 0, the only sign of failure; the port is stored last, once the
  // file is written and the socket listens.
  FileServer() {
    std::string pattern = (fs::temp_directory_path() / "od-bench-download-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir_ = pattern;
    fs::create_directories(dir_ / "out");
    std::vector<char> block(std::size_t(1) << 20);
    std::ofstream file(dir_ / "photo.tif", std::ios::binary);
    for (std::size_t at = 0; at < kFileBytes; at += block.size()) {
      // The bytes follow from the offset in the file, so the content varies without a random
      // source: offset 1000 gives 131000 >> 7 = 1023, stored as its low byte 255.
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = char(((at + i) * 131) >> 7);
      file.write(block.data(), std::streamsize(block.size()));
    }
    // Closed before the socket listens, so no request can meet a file whose tail is still in the
    // stream's buffer.
    file.close();
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // The zeroed address asks for port 0, which lets the kernel pick a free one; getsockname then
    // reads back which it was.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      return;
    port_ = ntohs(a.sin_port);
    // The accept loop never returns, so the thread is detached, not joined. It works on this
    // object, which server() keeps in a static until the program exits.
    std::thread([this] { serve(); }).detach();
  }
  ~FileServer() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  int port() const { return port_; }
  const fs::path& dir() const { return dir_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/photo.tif"; }

 private:
  void serve() {
    for (;;) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // A thread for each connection leaves the loop free to accept the next client during a
      // transfer.
      std::thread([this, client] { answer(client); }).detach();
    }
  }
  void answer(int client) {
    // The request's head, read to its blank line.
    std::string head;
    char c = 0;
    // Reading single bytes stops exactly at the blank line, and 8,192 bytes bound a head that
    // never ends. The text is not parsed, so any path gets the same file.
    while (head.size() < 8192 && read(client, &c, 1) == 1) {
      head.push_back(c);
      if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: image/tiff\r\nContent-Length: " +
                              std::to_string(kFileBytes) + "\r\nConnection: close\r\n\r\n";
    if (write(client, reply.data(), reply.size()) == ssize_t(reply.size())) {
      const int file = open((dir_ / "photo.tif").c_str(), O_RDONLY | O_CLOEXEC);
      off_t offset = 0;
      // sendfile may send less than asked and moves offset on itself. If the first call sends
      // 65,536 bytes, the next asks for the remaining 209,649,664. An error ends the loop, and the
      // client's size check then notices the short body.
      while (file >= 0 && std::size_t(offset) < kFileBytes)
        if (sendfile(client, file, &offset, kFileBytes - std::size_t(offset)) <= 0) break;
      if (file >= 0) close(file);
    }
    shutdown(client, SHUT_WR);
    close(client);
  }

  fs::path dir_;
  int listener_ = -1;
  int port_ = 0;
};

FileServer& server() {
  static FileServer s;
  return s;
}

// VmHWM is the highest resident size the process has reached. The 6 skips the label, and strtol
// passes over the blanks and stops before the unit. Without such a line the result is 0.
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

void emptyFolder(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove(entry.path(), ec);
}

void BM_OrdalithDownload(benchmark::State& state) {
  FileServer& s = server();
  if (s.port() <= 0) {
    state.SkipWithError("the loopback server did not start");
    return;
  }
  od::test::PostedMainQueue queue;
  // The high-water mark never falls, so the difference shows only growth beyond the peak already
  // reached here, the server's setup included.
  const long before = peakResidentKiB();
  for (auto _ : state) {
    // Unset means no answer yet, while an empty path means a failed download, so the wait below
    // can tell the two apart.
    std::optional<std::string> landed;
    std::string failure;
    od::ODFileDownloader::downloadFileForURL(s.url(), (s.dir() / "out").string(),
                                             [&](const std::string& path, const std::string& why) {
                                               landed = path;
                                               failure = why;
                                             });
    // The order matters: landed is dereferenced only after the wait has seen it set, and the size
    // is asked only for a path that is not empty.
    if (!queue.pumpUntil([&] { return landed.has_value(); }, std::chrono::minutes(10)) || landed->empty() ||
        fs::file_size(*landed) != kFileBytes) {
      state.SkipWithError(("the download failed: " + failure).c_str());
      break;
    }
    // Deleting 200 MB stays out of the measurement, and the next round finds the suggested name
    // free again.
    state.PauseTiming();
    emptyFolder(s.dir() / "out");
    state.ResumeTiming();
  }
  state.counters["peak_growth_MiB"] = double(peakResidentKiB() - before) / 1024.0;
  state.SetBytesProcessed(state.iterations() * std::int64_t(kFileBytes));
}
// Real time is reported because the transfer is not the work of the benchmark's own thread alone.
BENCHMARK(BM_OrdalithDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlProgramDownload(benchmark::State& state) {
  FileServer& s = server();
  if (s.port() <= 0) {
    state.SkipWithError("the loopback server did not start");
    return;
  }
  const std::string out = (s.dir() / "out" / "curl.tif").string();
  const std::string url = s.url();
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      execlp("curl", "curl", "-sS", "-o", out.c_str(), url.c_str(), nullptr);
      // Reached only when curl could not be started. _exit skips the static destructors, so the
      // child does not run ~FileServer and delete the folder the parent still serves from.
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::error_code ec;
    // On failure this file_size returns the largest value of its type, which never equals
    // kFileBytes, so a missing file counts as a failed run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || fs::file_size(out, ec) != kFileBytes) {
      state.SkipWithError("curl failed");
      break;
    }
    state.PauseTiming();
    emptyFolder(s.dir() / "out");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kFileBytes));
}
BENCHMARK(BM_CurlProgramDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
