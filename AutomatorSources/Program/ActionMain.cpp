// ordalith-action ACTION [--option value ...] FILE...
// Sends the workflow action's script command to the program over the session bus and
// prints, one a line, the paths the action answers: the files the command wrote
// (recaster, bitfold, opacifier) or its input. `ordalith-action recaster --list`
// prints the format menu. `ordalith-action service NAME FILE...` is the launcher of the
// Services (the desktop entry's actions, file managers' menus): the files go to the
// Service of that name. A program that does not run is started by the bus's activation,
// else as the ordalith beside this program.
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include "AutomatorSources/ODAutomatorActions.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/SizedBlock.h"

namespace {

constexpr const char* kBusName = "com.quenbright.ordalith9";
constexpr const char* kObjectPath = "/com/quenbright/ordalith9";
constexpr const char* kInterface = "com.quenbright.ordalith9";

struct Option {
  const char* name;
  const char* key;
  bool isFlag;
};

// The command line's options and the action parameters they set.
const Option kOptions[] = {
    {"caption", "captionValue", false},         {"caption-writer", "captionWriterValue", false},
    {"headline", "headLinesValue", false},      {"instructions", "instructionValue", false},
    {"by-line", "byLineValue", false},          {"by-line-title", "byLineTitleValue", false},
    {"credit", "creditValue", false},           {"source", "sourceValue", false},
    {"title", "titleValue", false},             {"date", "dateValue", false},
    {"city", "cityValue", false},               {"state", "stateValue", false},
    {"country", "countryValue", false},         {"reference", "referenceValue", false},
    {"copyright", "copyrightValue", false},     {"priority", "priorityValue", false},
    {"category", "categoryValue", false},       {"supplemental-categories", "supplementCatValue", false},
    {"keywords", "keywordsValue", false},       {"url", "urlValue", false},
    {"event", "eventValue", false},             {"people", "peopleValue", false},
    {"format", "formatType", false},            {"direction", "directionIndicator", false},
    {"depth", "depthValue", false},             {"kind", "actionKind", false},
    {"contrast", "contrast", false},            {"hue", "hue", false},
    {"saturation", "saturation", false},        {"gamma", "gammaValue", false},
    {"modify-file-gamma", "modifyFileGamma", true}, {"remove-metadata", "removeMetadata", true},
    {"quality", "qualityPercent", false},       {"left", "leftValue", false},
    {"right", "rightValue", false},             {"top", "topValue", false},
    {"bottom", "bottomValue", false},           {"red", "redValue", false},
    {"green", "greenValue", false},             {"blue", "blueValue", false},
    {"in-folder", "inFolder", false},           {"batch", "batch", false},
};

int usage() {
  std::fprintf(stderr, "usage: ordalith-action ACTION [--option value ...] FILE...\nactions:");
  for (const std::string& name : od::automatorActionNames()) std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, " quick-convert rename service\n       ordalith-action recaster --list\n"
                       "       ordalith-action quick-convert --in-folder FOLDER [--batch FILE] FILE...\n"
                       "       ordalith-action service NAME FILE...   (OpenInOrdalith, ShowInOrdalithBrowser, "
                       "ShowInOrdalithSlideshow, CreateIconPreview, Husker, SetFileDateToExifDate, "
                       "RotateFileToExif, RemoveMetadata)\n");
  return 2;
}

int listFormats() {
  void* block = nullptr;
  od::UInt32 length = 0;
  if (od::readResourcesFileIntoBlock("ODSavedFileTypes.plist", &block, &length) != 0 || !block) {
    std::fprintf(stderr, "ordalith-action: the save-format table cannot be read\n");
    return 1;
  }
  const std::string xml(static_cast<const char*>(block), length);
  od::freeSizedBlock(&block);
  for (const auto& [index, name] : od::recasterFormatMenu(xml)) std::printf("%d\t%s\n", index, name.c_str());
  return 0;
}

/// Whether the program holds its name on the bus, starting it when it does not: through
/// the bus's activation file when one is installed, else as the ordalith beside this
/// program, waited for (a minute at most) until it has taken its name.
bool ensureProgramRuns(QDBusConnection& bus, const char* self) {
  QDBusConnectionInterface* names = bus.interface();
  if (!names) return true;  // the call itself reports what goes wrong
  const QString name = QLatin1String(kBusName);
  if (names->isServiceRegistered(name)) return true;
  const QDBusReply<QStringList> activatable = names->call(QStringLiteral("ListActivatableNames"));
  if (activatable.isValid() && activatable.value().contains(name)) return true;  // the call starts it
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) program = std::filesystem::absolute(self, ec);
  program = program.parent_path() / "ordalith";
  // The program outlives this one: it keeps none of our channels (a caller reading our
  // output would otherwise wait for the program's end).
  QProcess starter;
  starter.setProgram(QString::fromStdString(program.string()));
  starter.setStandardInputFile(QProcess::nullDevice());
  starter.setStandardOutputFile(QProcess::nullDevice());
  starter.setStandardErrorFile(QProcess::nullDevice());
  if (!starter.startDetached()) return false;
  QElapsedTimer waited;
  waited.start();
  // The name is asked for again as the bus announces owners (no fixed pauses of ours).
  while (!names->isServiceRegistered(name)) {
    if (waited.elapsed() > 60000) return false;
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    QObject::connect(names, &QDBusConnectionInterface::serviceRegistered, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc < 2) return usage();
  const std::string action = argv[1];
  od::ODActionParameters parameters;
  std::vector<std::string> files;
  bool list = false;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") {
      for (++i; i < argc; ++i) files.push_back(argv[i]);
      break;
    }
    if (argument == "--list") {
      list = true;
      continue;
    }
    if (argument.rfind("--", 0) == 0) {
      const Option* found = nullptr;
      for (const Option& option : kOptions)
        if (argument.compare(2, std::string::npos, option.name) == 0) found = &option;
      if (!found) {
        std::fprintf(stderr, "ordalith-action: unknown option %s\n", argument.c_str());
        return usage();
      }
      if (found->isFlag) {
        parameters[found->key] = "1";
      } else {
        if (i + 1 >= argc) return usage();
        parameters[found->key] = argv[++i];
      }
      continue;
    }
    // The Service's name comes first.
    if (action == "service" && parameters.find("service") == parameters.end()) {
      parameters["service"] = argument;
      continue;
    }
    files.push_back(argument);
  }
  if (list) return action == "recaster" ? listFormats() : usage();

  std::error_code ec;
  for (std::string& file : files) file = std::filesystem::absolute(file, ec).lexically_normal().string();
  for (const char* key : {"inFolder", "batch"})
    if (const auto found = parameters.find(key); found != parameters.end() && !found->second.empty())
      found->second = std::filesystem::absolute(found->second, ec).lexically_normal().string();
  const std::optional<od::ODActionPlan> plan = od::planAutomatorAction(action, parameters, files);
  if (!plan) return usage();
  if (plan->calls.empty()) return 0;  // nothing flowed in: nothing is sent

  qDBusRegisterMetaType<QList<int>>();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "ordalith-action: no session bus\n");
    return 1;
  }
  if (!ensureProgramRuns(bus, argv[0])) {
    std::fprintf(stderr, "ordalith-action: ordalith could not be started\n");
    return 1;
  }
  int status = 0;
  std::vector<std::string> written;
  for (const od::ODActionCall& call : plan->calls) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(kBusName), QLatin1String(kObjectPath),
        call.interface.isEmpty() ? QLatin1String(kInterface) : call.interface, call.method);
    message.setArguments(call.arguments);
    // The command may run long (hundreds of pictures): the answer is waited for.
    const QDBusMessage reply = bus.call(message, QDBus::Block, INT_MAX);
    if (reply.type() == QDBusMessage::ErrorMessage) {
      std::fprintf(stderr, "ordalith-action: %s\n", reply.errorMessage().toLocal8Bit().constData());
      return 1;
    }
    // The answer ends with the error number and text (after the written files' URIs,
    // for the commands that have them).
    const QList<QVariant> values = reply.arguments();
    if (values.size() == 3)
      for (const QString& uri : values[0].toStringList()) written.push_back(od::pathOfURI(uri));
    if (values.size() >= 2) {
      if (const int error = values[values.size() - 2].toInt()) {
        std::fprintf(stderr, "ordalith-action: error %d: %s\n", error,
                     values[values.size() - 1].toString().toLocal8Bit().constData());
        status = 1;
      }
    }
  }
  for (const std::string& path : plan->answersWrittenFiles ? written : files) std::printf("%s\n", path.c_str());
  return status;
}
