// ordalith-action ACTION [--option value ...] FILE...
// Sends the workflow action's script command to the program over the session bus and
// prints, one a line, the paths of the files the action wrote: the files the command
// answers (recaster, bitfold, opacifier, netpolish) or those of its input it changed in
// place (thumbmaker: those it made a thumbnail of). Every option is checked before
// anything is sent; an option not given leaves the pictures as they are.
// `ordalith-action recaster --list`
// prints the format menu. `ordalith-action service NAME FILE...` is the launcher of the
// Services (the desktop entry's actions, file managers' menus): the files go to the
// Service of that name. A program that does not run is started by the bus's activation,
// else as the ordalith beside this program.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <optional>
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
#include "Scripting/ODScriptCommand.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/SizedBlock.h"

namespace {

constexpr const char* kBusName = "com.quenbright.ordalith9";
constexpr const char* kObjectPath = "/com/quenbright/ordalith9";
constexpr const char* kInterface = "com.quenbright.ordalith9";

// The usage on out: stdout when it was asked for (--help, status 0), stderr after a
// wrong command line (status 2).
int usage(std::FILE* out = stderr) {
  std::fprintf(out, "usage: ordalith-action ACTION [--option value ...] FILE...\nactions:");
  for (const std::string& name : od::automatorActionNames()) std::fprintf(out, " %s", name.c_str());
  std::fprintf(out, " quick-convert rename service\n       ordalith-action recaster --list\n"
                    "       ordalith-action ACTION --help   (the action's options)\n"
                    "       ordalith-action quick-convert --in-folder FOLDER [--batch FILE] FILE...\n"
                    "       ordalith-action service NAME FILE...   (");
  for (std::size_t i = 0; i < od::automatorServiceNames().size(); ++i)
    std::fprintf(out, "%s%s", i ? ", " : "", od::automatorServiceNames()[i].c_str());
  std::fprintf(out, ")\n"
                    "exit status: 0 every file was written; 1 a failure (each file left is named);\n"
                    "       2 a usage error;\n"
                    "       3 an action left a file it was sent unchanged (it is named): nothing in it was to change\n");
  return out == stdout ? 0 : 2;
}

/// The recaster's format menu; none when the save-format table cannot be read.
std::optional<std::vector<std::pair<int, std::string>>> formatMenu() {
  void* block = nullptr;
  od::UInt32 length = 0;
  if (od::readResourcesFileIntoBlock("ODSavedFileTypes.plist", &block, &length) != 0 || !block) {
    std::fprintf(stderr, "ordalith-action: the save-format table cannot be read\n");
    return std::nullopt;
  }
  const std::string xml(static_cast<const char*>(block), length);
  od::freeSizedBlock(&block);
  return od::recasterFormatMenu(xml);
}

int listFormats() {
  const auto menu = formatMenu();
  if (!menu) return 1;
  for (const auto& [index, name] : *menu) std::printf("%d\t%s\n", index, name.c_str());
  return 0;
}

/// What tells that a file was written: a write in place changes its modification time
/// (or, where the file keeps its date, its change time), a replacement its inode.
struct FileState {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  /// The bytes may have changed: another file, size or modification time.
  bool sameBytes(const FileState& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
  /// Its change time alone moved too. A failed write may do that much (its attributes
  /// touched before the disk was found full): it counts only for a call that succeeded.
  bool sameChangeTime(const FileState& o) const {
    return changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

FileState stateOf(const std::string& path) {
  struct stat st{};
  FileState state;
  if (::stat(path.c_str(), &st) != 0) return state;
  state = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return state;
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
  if (action == "--help" || action == "-h") return usage(stdout);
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
    if (argument == "--help") {
      const auto& names = od::automatorActionNames();
      if (std::find(names.begin(), names.end(), action) == names.end() && action != "quick-convert" &&
          action != "rename" && action != "service")
        return usage();
      std::fputs(od::automatorActionHelp(action).c_str(), stdout);
      return 0;
    }
    if (argument.rfind("--", 0) == 0) {
      // Only the action's own options: one it would not apply is refused.
      const od::ODActionOption* found = od::automatorActionOption(action, argument.substr(2));
      if (!found) {
        std::fprintf(stderr, "ordalith-action: %s takes no option %s\n", action.c_str(), argument.c_str());
        return usage();
      }
      const std::string key = found->key ? found->key : std::string(found->name) + "Value";
      if (found->kind == od::ODActionValueKind::flag) {
        parameters[key] = "1";
      } else {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "ordalith-action: %s needs a value\n", argument.c_str());
          return 2;
        }
        parameters[key] = argv[++i];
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
  // Every value is checked before anything is sent: a refused one touches no file.
  std::vector<int> formats;
  if (action == "recaster" && !files.empty()) {
    const auto menu = formatMenu();
    if (!menu) return 1;
    for (const auto& entry : *menu) formats.push_back(entry.first);
  }
  if (const std::optional<std::string> refusal = od::automatorParametersRefusal(action, parameters, formats)) {
    std::fprintf(stderr, "ordalith-action: %s\n", refusal->c_str());
    return 2;
  }

  std::error_code ec;
  for (std::string& file : files) file = std::filesystem::absolute(file, ec).lexically_normal().string();
  for (const char* key : {"inFolder", "batch"})
    if (const auto found = parameters.find(key); found != parameters.end() && !found->second.empty())
      found->second = std::filesystem::absolute(found->second, ec).lexically_normal().string();
  const std::optional<od::ODActionPlan> plan = od::planAutomatorAction(action, parameters, files);
  if (!plan) return usage();
  // A run given no file has nothing to work on: said, not answered with success.
  if (files.empty() && action != "service") {
    std::fprintf(stderr, "ordalith-action: %s was given no file\n", action.c_str());
    return 2;
  }
  for (const std::string& refused : plan->refused) std::fprintf(stderr, "ordalith-action: %s\n", refused.c_str());
  if (plan->calls.empty()) return plan->refused.empty() ? 0 : 1;  // nothing to change: nothing is sent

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
  std::vector<FileState> before;
  for (const std::string& file : files) before.push_back(stateOf(file));
  int status = 0;
  std::vector<std::string> answered;
  std::vector<bool> done(files.size(), true);
  std::vector<std::string> failedText;  // the answers' reasons, each naming a file left
  // A file the program left as it was because it already was what was asked: said, and
  // the run ends with the status of a file left unchanged (see below), not a failure.
  bool answeredUnchanged = false;
  auto send = [&](const QString& interface, const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(kBusName), QLatin1String(kObjectPath),
                                                          interface.isEmpty() ? QLatin1String(kInterface) : interface,
                                                          method);
    message.setArguments(arguments);
    // The command may run long (hundreds of pictures): the answer is waited for.
    return bus.call(message, QDBus::Block, INT_MAX);
  };
  // The answer ends with the error number and text (after the command's result); true
  // for no error.
  auto succeeded = [&](const QDBusMessage& reply) {
    // A service's files left as they were because nothing in them was to change.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QLatin1String("com.quenbright.ordalith9.Error.LeftUnchanged")) {
      std::fprintf(stderr, "ordalith-action: %s\n", reply.errorMessage().toLocal8Bit().constData());
      answeredUnchanged = true;
      return true;
    }
    if (reply.type() == QDBusMessage::ErrorMessage) {
      std::fprintf(stderr, "ordalith-action: %s\n", reply.errorMessage().toLocal8Bit().constData());
      status = 1;
      return false;
    }
    const QList<QVariant> values = reply.arguments();
    if (values.size() >= 2) {
      if (const int error = values[values.size() - 2].toInt()) {
        // A call over many files answers a line for each file it left, with its reason;
        // the number (the first failure's) goes with the first.
        const QStringList lines = values[values.size() - 1].toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Only files left because they already were what was asked: no failure.
        if (error == od::kScriptErrorLeftUnchanged && !lines.isEmpty()) {
          for (const QString& line : lines) std::fprintf(stderr, "ordalith-action: %s\n", line.toLocal8Bit().constData());
          answeredUnchanged = true;
          return true;
        }
        if (lines.isEmpty()) std::fprintf(stderr, "ordalith-action: error %d\n", error);
        for (qsizetype i = 0; i < lines.size(); ++i) {
          if (i == 0)
            std::fprintf(stderr, "ordalith-action: error %d: %s\n", error, lines[i].toLocal8Bit().constData());
          else
            std::fprintf(stderr, "ordalith-action: %s\n", lines[i].toLocal8Bit().constData());
          failedText.push_back(lines[i].toStdString());
        }
        status = 1;
        return false;
      }
    }
    return true;
  };
  for (std::size_t index = 0; index < plan->calls.size(); ++index) {
    const od::ODActionCall& call = plan->calls[index];
    const QVariantList arguments = call.arguments;
    // A file another program holds is waited for by the program itself (off its main
    // thread, bounded): the answer stands as it comes.
    QDBusMessage reply = send(call.interface, call.method, arguments);
    // The bus refused the call (no program, no such method): no later one is sent; what
    // the earlier ones wrote is still printed.
    if (reply.type() == QDBusMessage::ErrorMessage && !succeeded(reply)) {
      std::fill(done.begin() + std::ptrdiff_t(std::min(index, done.size())), done.end(), false);
      break;
    }
    if (reply.type() == QDBusMessage::ErrorMessage) continue;
    const QList<QVariant> values = reply.arguments();
    if (values.size() == 3)
      for (const QString& uri : values[0].toStringList()) answered.push_back(od::pathOfURI(uri));
    if (!succeeded(reply) && index < done.size()) done[index] = false;
  }
  // Whether the answer to the file's call says the write succeeded: its call answered no
  // error, or its error names other files and not this one. A file whose write failed is
  // never listed, whatever its stat says (a write cut short by a full disk touches it).
  std::vector<std::size_t> callOf(files.size(), 0);
  std::vector<bool> sent(files.size(), false);
  for (std::size_t index = 0; index < plan->calls.size(); ++index)
    for (const QVariant& argument : plan->calls[index].arguments) {
      QStringList items = argument.toStringList();
      if (items.isEmpty() && argument.typeId() == QMetaType::QString) items.push_back(argument.toString());
      for (const QString& item : items) {
        const auto input = std::find(files.begin(), files.end(), od::pathOfURI(item));
        if (input != files.end()) {
          callOf[std::size_t(input - files.begin())] = index;
          sent[std::size_t(input - files.begin())] = true;
        }
      }
    }
  // A file an action of the table was sent for and left as it was, with no failure said
  // for it, is named and the run ends with its own status: not a success.
  constexpr int kUnchangedStatus = od::kScriptErrorLeftUnchanged;
  bool unchanged = answeredUnchanged;
  const auto& actionNames = od::automatorActionNames();
  const bool ofTheTable = std::find(actionNames.begin(), actionNames.end(), action) != actionNames.end();
  auto answeredWritten = [&](std::size_t input) {
    const std::size_t index = callOf[input];
    if (index >= done.size() || done[index]) return true;
    const std::string& path = files[input];
    bool namesAny = false, namesThis = false;
    for (const std::string& line : failedText) {
      if (line.find(path) != std::string::npos) namesThis = true;
      for (const std::string& other : files)
        if (line.find(other) != std::string::npos) namesAny = true;
    }
    return namesAny && !namesThis;
  };
  // Exactly the files written: an answered file that is one of the input only when it
  // changed (a command may answer a file it had nothing to do to).
  const auto wasWritten = [&](const FileState& now, const FileState& then) {
    return !now.sameBytes(then) || (status == 0 && !now.sameChangeTime(then));
  };
  std::vector<std::string> written;
  if (plan->answersWrittenFiles) {
    for (const std::string& path : answered) {
      const auto input = std::find(files.begin(), files.end(), path);
      if (input == files.end() || wasWritten(stateOf(path), before[std::size_t(input - files.begin())]))
        written.push_back(path);
      else
        // The command answered the file itself and wrote nothing: it held what was asked
        // already. Said, so that an empty list is not taken for a silent failure.
      {
        std::fprintf(stderr, "ordalith-action: %s already is what %s asks; it was left as it was\n", path.c_str(),
                     action.c_str());
        unchanged = true;
      }
    }
  } else if (action == "thumbmaker") {
    for (std::size_t i = 0; i < files.size(); ++i)
      if (done[i]) written.push_back(files[i]);
  } else {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!answeredWritten(i)) continue;
      if (wasWritten(stateOf(files[i]), before[i])) {
        written.push_back(files[i]);
      } else if (sent[i] && ofTheTable) {
        std::fprintf(stderr, "ordalith-action: %s was left as it was: %s had nothing to change in it\n",
                     files[i].c_str(), action.c_str());
        unchanged = true;
      }
    }
  }
  for (const std::string& path : written) std::printf("%s\n", path.c_str());
  if (!plan->refused.empty()) return 1;
  return status == 0 && unchanged && (ofTheTable || answeredUnchanged) ? kUnchangedStatus : status;
}
