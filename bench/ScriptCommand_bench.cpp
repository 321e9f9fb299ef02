// One script round trip through the session bus beside a bare one: GetImageDimension on
// the window object of an open picture, against an echo method of a QtDBus peer (a child
// of this benchmark answering its argument at once) on the same private bus. Both go
// client → daemon → server → daemon → client, so the difference is the program's own
// dispatch: finding the window, running the handler and building the answer. Compare
// the medians of the repetitions (--benchmark_repetitions, 9 by default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include "PrivateBus.h"

namespace {

constexpr const char* kName = "com.quenbright.ordalith9";
constexpr const char* kEchoName = "com.quenbright.ordalith9.BenchEcho";

QString gWindow;  // the object path of the picture's window

QDBusMessage blockingCall(const QString& service, const QString& path, const QString& interface,
                          const QString& method, const QVariantList& arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, 60 * 1000);
}

/// The echo peer: answers Echo with its arguments.
class Echo final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"com.quenbright.ordalith9.BenchEcho\"><method name=\"Echo\">"
        "<arg name=\"value\" type=\"i\" direction=\"in\"/><arg name=\"value\" type=\"i\" direction=\"out\"/>"
        "</method></interface>");
  }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage || message.member() != QLatin1String("Echo")) return false;
    connection.send(message.createReply(message.arguments()));
    return true;
  }
};

int runEchoPeer(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  Echo echo;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerVirtualObject(QStringLiteral("/echo"), &echo) || !bus.registerService(QLatin1String(kEchoName)))
    return 1;
  return application.exec();
}

void BM_GetImageDimension_Bus(benchmark::State& state) {
  for (auto _ : state) {
    const QDBusMessage reply = blockingCall(QLatin1String(kName), gWindow, QStringLiteral("com.quenbright.ordalith9.Window"),
                                            QStringLiteral("GetImageDimension"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 3 || reply.arguments()[1].toInt()) {
      state.SkipWithError("GetImageDimension failed");
      return;
    }
  }
}

void BM_Echo_Bus(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    const QDBusMessage reply = blockingCall(QLatin1String(kEchoName), QStringLiteral("/echo"),
                                            QLatin1String(kEchoName), QStringLiteral("Echo"), {++n});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toInt() != n) {
      state.SkipWithError("Echo failed");
      return;
    }
  }
}

BENCHMARK(BM_GetImageDimension_Bus)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();
BENCHMARK(BM_Echo_Bus)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();

/// A small picture for the window: a binary PPM.
void writePicture(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n640 480\n255\n";
  std::vector<char> row(640 * 3);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) row[std::size_t(x) * 3] = char(x), row[std::size_t(x) * 3 + 1] = char(y);
    out.write(row.data(), std::streamsize(row.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // od_bench_ScriptCommand [benchmark options] [PROGRAM] (default: the ordalith of this
  // build); --echo-peer runs the peer (started by the benchmark itself).
  if (argc > 1 && std::string(argv[1]) == "--echo-peer") return runEchoPeer(argc, argv);
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
  bool repetitionsGiven = false;
  for (char* a : args) repetitionsGiven |= std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  if (!repetitionsGiven) args.insert(args.begin() + 1, repetitions.data());
  int count = int(args.size());
  benchmark::Initialize(&count, args.data());
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const std::string program =
      count > 1 ? args[1] : (std::filesystem::path(self).parent_path().parent_path() / "bin/ordalith").string();

  std::string root = (std::filesystem::temp_directory_path() / "od-bench-scriptcommand-XXXXXX").string();
  if (!mkdtemp(root.data())) return 1;
  int status = 1;
  {
    const bench::PrivateBus bus(root);
    if (!bus.ok) return 1;
    QCoreApplication application(count, args.data());
    const pid_t echo = bench::startChild({self, "--echo-peer"});
    const pid_t ordalith = bench::startChild({program, "-ODShowFirstStepsDialog", "NO"});
    if (bench::waitForBusName(kName) && bench::waitForBusName(kEchoName)) {
      const std::string picture = root + "/picture.ppm";
      writePicture(picture);
      blockingCall(QLatin1String(kName), QStringLiteral("/com/quenbright/ordalith9"), QLatin1String(kName),
                   QStringLiteral("Open"), {QStringList{QStringLiteral("file://") + QString::fromStdString(picture)}});
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      while (gWindow.isEmpty() && std::chrono::steady_clock::now() < deadline) {
        const QDBusMessage windows = blockingCall(QLatin1String(kName), QStringLiteral("/com/quenbright/ordalith9"),
                                                  QLatin1String(kName), QStringLiteral("Windows"));
        const QStringList paths = windows.arguments().value(0).toStringList();
        if (!paths.isEmpty()) gWindow = paths.front();
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (!gWindow.isEmpty()) {
        benchmark::RunSpecifiedBenchmarks();
        status = 0;
      } else {
        std::fprintf(stderr, "%s opened no window\n", program.c_str());
      }
    } else {
      std::fprintf(stderr, "%s or the echo peer did not take its name\n", program.c_str());
    }
    bench::stopChild(ordalith);
    bench::stopChild(echo);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  benchmark::Shutdown();
  return status;
}
