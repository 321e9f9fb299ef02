// A script command as the bus delivers it: the direct parameter and the evaluated
// arguments under their keys, the error number and text the command sets, and its
// result. A command that cannot answer at once suspends itself and resumes later with
// its result; the completion is called exactly once either way.
//
// Files arrive as file:// URIs. They are used as files only: a URI of another scheme,
// with a host, with a ".." segment or naming nothing gives no file.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace od {

/// Why a command refuses a number it was given: the error number and text it answers.
/// Every command checks its sizes, factors, resolutions, qualities and counts with these
/// before it opens or changes anything, so that a refused value leaves every file as it
/// was.
struct ODScriptRefusal {
  int number;
  QString text;
};
using ODScriptCheck = std::optional<ODScriptRefusal>;

class ODScriptCommand {
 public:
  using Completion = std::function<void(const ODScriptCommand&, const QStringList& result)>;

  virtual ~ODScriptCommand();

  const QVariant& directParameter() const { return direct_; }
  void setDirectParameter(QVariant value) { direct_ = std::move(value); }
  const QVariantMap& evaluatedArguments() const { return arguments_; }
  void setEvaluatedArguments(QVariantMap arguments) { arguments_ = std::move(arguments); }

  void setScriptErrorNumber(int number) { errorNumber_ = number; }
  void setScriptErrorString(const QString& text) { errorString_ = text; }
  int scriptErrorNumber() const { return errorNumber_; }
  const QString& scriptErrorString() const { return errorString_; }
  /// Both at once.
  void setScriptError(int number, const QString& text) {
    errorNumber_ = number;
    errorString_ = text;
  }

  /// The answer is held back until resumeExecutionWithResult.
  void suspendExecution() { suspended_ = true; }
  bool isSuspended() const { return suspended_; }
  void resumeExecutionWithResult(const QStringList& result);

  /// The bus method's name the command was made for (its arguments' rules are checked
  /// by it when it runs); empty for a command made otherwise.
  const QString& methodName() const { return methodName_; }
  void setMethodName(const QString& name) { methodName_ = name; }

  /// Runs the command; done receives the result now or when the command resumes.
  /// While a silent job works on the shared context a command that uses it answers
  /// -1713 at once.
  void execute(Completion done);

 protected:
  /// The command works on the shared backend context.
  virtual bool usesSharedContext() const { return true; }
  /// The arguments whose files the command changes (their bytes, dates or attributes),
  /// by key ("" for the direct parameter, a file or a list of files); it changes them
  /// under their edit locks. One that another program holds (a backup or sync tool) is
  /// waited for on a worker, at most kFileEditLockWaitMilliseconds, never on the calling
  /// thread, which keeps answering and drawing: the command runs when the wait has ended,
  /// with the locks taken, or with the failure that names the file still held.
  virtual std::vector<const char*> changedFileArguments() const { return {}; }
  /// The command's own check of its arguments, run with the others before any file is
  /// opened or waited for: true, with the script error set, when they are refused.
  virtual bool refusesItsArguments() { return false; }
  virtual QStringList performDefaultImplementation() = 0;

 private:
  QString methodName_;
  QVariant direct_;
  QVariantMap arguments_;
  int errorNumber_ = 0;
  QString errorString_;
  bool suspended_ = false;
  bool answered_ = false;
  Completion done_;
  /// Cleared when the command ends, for a wait on a worker that outlives it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  /// The files the arguments the command changes name.
  std::vector<std::string> changedFiles() const;
};

/// The command of the name (the bus method's name: "SetFileIptc", "Quarterturn", ...);
/// none for a name no command has.
std::unique_ptr<ODScriptCommand> makeScriptCommand(const QString& name);

/// The absolute path of a file:// URI naming an existing item (any path without
/// mustExist); none for anything else.
std::optional<std::string> pathOfFileURI(const QVariant& value, bool mustExist = true);
/// The path of a file URI naming a file a command may read: a regular file (a link
/// followed) holding data that may be read, found by its status alone, so that a named
/// pipe or a device is never opened. None otherwise, with *why the text that names the
/// value and the reason (missing, relative, no URI, a folder, a pipe, empty, ...).
std::optional<std::string> inputFileOfURI(const QVariant& value, QString* why);
/// The text of a value that is no file URI, saying how to write one.
QString notAFileURIText(const QVariant& value);
/// The items of a list parameter (a list of texts, or one text as a list of one); none
/// when the value is neither.
std::optional<QStringList> listOfParameter(const QVariant& value);

/// The quarter turns the rotate command makes of an angle that is a multiple of 90 (1
/// counter-clockwise, 2 half round, 3 clockwise, 0 none); none for another angle, which
/// is a free rotation.
std::optional<int> scriptQuarterTurnsOfAngle(int angle);

/// The text answered with an error number that came without one.
QString scriptErrorText(int number);

/// A silent image command's job is running.
bool isSilentScriptJobRunning();
/// The test for an open modal window or sheet of the program (the interface's), made by
/// the commands with results and by a window's methods that change its document.
void setScriptModalWindowTest(std::function<bool()> test);
/// While a modal window of the program is up, sets -1713 on the command (saying what waits
/// for the user) and answers true: the command runs nothing.
bool refuseWhileADialogWaits(ODScriptCommand& command);

/// The largest picture a script command may make: each side at most this many pixels
/// and the whole at most kScriptMaximumPixels.
inline constexpr std::int64_t kScriptMaximumSide = 1'000'000;
inline constexpr std::int64_t kScriptMaximumPixels = std::int64_t(1) << 29;

/// The value within low to high, both included (a value that is no finite number never
/// is); otherwise -1702 with the text.
ODScriptCheck scriptRangeCheck(double value, double low, double high, const QString& text);
/// The same with a text that names the argument and the range.
ODScriptCheck scriptRangeCheck(const char* argument, double value, double low, double high);
/// A picture of width x height pixels (each rounded to the nearest) that a script may
/// make: 1 to kScriptMaximumSide a side and kScriptMaximumPixels in all.
ODScriptCheck scriptSizeCheck(double width, double height);
/// The first refusal among the checks; none when all passed.
ODScriptCheck firstScriptRefusal(std::initializer_list<ODScriptCheck> checks);
/// The command's error from the first refusal among the checks; true when there was one.
bool refuseScriptValue(ODScriptCommand& command, std::initializer_list<ODScriptCheck> checks);

/// The ranges of the effects' numbers, as their dialogs take them.
inline constexpr double kScriptMaximumSharpenPercent = 1000;
inline constexpr double kScriptMaximumUnsharpRadius = 100;
inline constexpr double kScriptMaximumUnsharpAmount = 500;

inline constexpr int kScriptErrorCantGetFile = -1702;
/// A file the command was sent for already is what it asks (a depth it has, an alpha it
/// lacks): nothing was written, and the answer's text names the file and why. The
/// number of ordalith-action's status for such a file.
inline constexpr int kScriptErrorLeftUnchanged = 3;
/// A job of the progress listener runs already.
inline constexpr int kScriptErrorTaskInProgress = -1713;
inline constexpr const char* kScriptCantGetFileText = "Can't get file.";

}  // namespace od
