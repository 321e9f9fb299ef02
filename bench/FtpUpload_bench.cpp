// The FTP upload of a selection, 200 MB in 100 files, to a loopback pyftpdlib server
// (tests/photo_services/ftp_server.py): the uploader as the browser's command runs it
// (one connection for the selection) beside the curl program sending the same files in
// one run (`curl -T "{a,b,...}"`, one connection too).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Shared/PhotoServices/FTP/ODFTPUploader.h"

namespace {

namespace fs = std::filesystem;

// 100 files of 2 << 20 = 2,097,152 bytes make 209,715,200 bytes per pass, the figure both
// throughput counts rest on.
constexpr int kFileCount = 100;
constexpr std::size_t kFileBytes = std::size_t(2) << 20;

// Owns the temporary tree and the server process for the whole run. port stays 0 unless the server
// reports one, and both benchmarks take that as their sign to skip.
struct FtpBenchServer {
  fs::path dir;
  pid_t pid = -1;
  int port = 0;
  std::vector<std::string> names;

  FtpBenchServer() {
    std::string pattern = (fs::temp_directory_path() / "od-bench-ftp-XXXXXX").string();
    dir = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::temp_directory_path() / "od-bench-ftp";
    fs::create_directories(dir / "state");
    fs::create_directories(dir / "root");
    fs::create_directories(dir / "files");
    std::vector<char> block(kFileBytes);
    for (int f = 0; f < kFileCount; ++f) {
      // Only the low byte is kept, so the content repeats every 256 bytes, and the XOR with f
      // makes each file differ: file 3 starts 3, 128 (131 ^ 3).
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = char((i * 131) ^ std::size_t(f));
      const std::string name = "IMG_" + std::to_string(1000 + f) + ".jpg";
      std::ofstream(dir / "files" / name, std::ios::binary).write(block.data(), std::streamsize(block.size()));
      names.push_back(name);
    }
    const std::string script = std::string(OD_SOURCE_DIR) + "/tests/photo_services/ftp_server.py";
    pid = fork();
    if (pid == 0) {
      execl("/usr/bin/python3", "python3", script.c_str(), (dir / "state").c_str(), (dir / "root").c_str(), "me",
            "bench-pw", nullptr);
      _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The port file in the state folder is the sign that the server is up. After 30 seconds
    // without it the wait ends and port remains 0.
    while (!fs::exists(dir / "state" / "port") && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream(dir / "state" / "port") >> port;
  }
  ~FtpBenchServer() {
    // A failed fork leaves -1 here, and kill(-1) would signal every process this user may signal.
    if (pid > 0) {
      kill(pid, SIGTERM);
      // Waiting for the server to end keeps it from using the folder while it is removed, and
      // leaves no zombie.
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

FtpBenchServer& benchServer() {
  // Built on the first call, which both benchmarks make before their timed loop, so file creation
  // and server start are not measured.
  static FtpBenchServer server;
  return server;
}

void BM_OrdalithFtpSelection(benchmark::State& state) {
  FtpBenchServer& server = benchServer();
  if (server.port <= 0) {
    state.SkipWithError("the FTP server did not start");
    return;
  }
  od::ODFTPUploadSettings settings;
  settings.server = "127.0.0.1:" + std::to_string(server.port);
  settings.path = "/ordalith";
  settings.userName = "me";
  settings.password = "bench-pw";
  for (auto _ : state) {
    od::ODFTPUploader uploader;
    // The callback holds references to these locals, so the pass must not end before done is set.
    // ok is written first; the atomic store then makes it visible to this thread.
    std::atomic<bool> done{false};
    bool ok = false;
    // Without an interface the outcome is told on the upload's thread.
    uploader.uploadFiles(server.names, (server.dir / "files").string(), settings,
                         [&](const od::ODFTPUploadOutcome& o) {
                           ok = o.succeeded;
                           done = true;
                         });
    while (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!ok) state.SkipWithError("the upload failed");
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kFileCount) * std::int64_t(kFileBytes));
}
// Wall time is what counts, as this thread mostly sleeps while another does the upload.
BENCHMARK(BM_OrdalithFtpSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlProgramSelection(benchmark::State& state) {
  FtpBenchServer& server = benchServer();
  if (server.port <= 0) {
    state.SkipWithError("the FTP server did not start");
    return;
  }
  // No shell is involved: curl itself expands the braces, giving
  // "{.../IMG_1000.jpg,.../IMG_1001.jpg,...}" as one argument.
  std::string set = "{";
  for (std::size_t i = 0; i < server.names.size(); ++i)
    set += (i ? "," : "") + (server.dir / "files" / server.names[i]).string();
  set += "}";
  // With the trailing slash curl appends each local file name to the URL.
  const std::string url = "ftp://127.0.0.1:" + std::to_string(server.port) + "/curl/";
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      execlp("curl", "curl", "-sS", "--ftp-create-dirs", "-u", "me:bench-pw", "-T", set.c_str(), url.c_str(), nullptr);
      // A plain exit would run the static server's destructor in this child, stopping the server
      // and deleting the files.
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Also catches a curl ended by a signal, or one that could not be started (127).
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kFileCount) * std::int64_t(kFileBytes));
}
BENCHMARK(BM_CurlProgramSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
