// The workflow actions: each reads its parameters, picks the items it sends and names
// the script command (the bus method) with its arguments. What a command wrote comes
// back as file URIs; the actions that answer paths print them one a line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QVariant>

namespace od {

/// One send to the program: a method and its arguments in order, on the interface
/// (empty: the application's scripting interface).
struct ODActionCall {
  QString method;
  QVariantList arguments;
  QString interface;
};

/// The interface of the Services other programs offer for files.
inline constexpr const char* kActionServicesInterface = "com.quenbright.ordalith9.Services";

/// What an action does with its input.
struct ODActionPlan {
  /// The sends, in order; none for an empty input.
  std::vector<ODActionCall> calls;
  /// The command answers the files it wrote (else the action's input is what it may
  /// have written, in place).
  bool answersWrittenFiles = false;
  /// Why input files are left out (each names its file); such a run does not succeed.
  std::vector<std::string> refused;
};

/// The action's parameters by key ("captionValue", "directionIndicator", ...).
using ODActionParameters = std::map<std::string, std::string>;

/// The eleven actions' names.
const std::vector<std::string>& automatorActionNames();

/// What an option's value is read as.
enum class ODActionValueKind { text, integer, real, flag };

/// One command-line option: "--name" sets the parameter "key" of the action that takes
/// it. A number is checked against its range (or its list of allowed values) before
/// anything is sent; "neutral" is the value that leaves a picture as it is, which a
/// missing option stands for.
struct ODActionOption {
  const char* action;
  const char* name;
  const char* key;
  ODActionValueKind kind;
  double minimum = 0;
  double maximum = 0;
  double neutral = 0;
  std::vector<double> allowed = {};
  /// Why the option is refused whenever it is given: the program's command cannot do
  /// what it names (none: the option is applied).
  const char* unsupported = nullptr;
};

/// Every option of every action, the file managers' verbs among them.
const std::vector<ODActionOption>& automatorActionOptions();

/// The option "--name" of the action; none when the action does not take it.
const ODActionOption* automatorActionOption(const std::string& action, const std::string& name);

/// Why the parameters cannot be sent (the option named with its range), checked before
/// any file is touched; none when they can. "formats" are the save-format indices the
/// recaster offers.
std::optional<std::string> automatorParametersRefusal(const std::string& action, const ODActionParameters& parameters,
                                                      const std::vector<int>& formats);

/// The plan of the named action over the input paths (absolute); none for an unknown name.
/// Besides the eleven, "quick-convert" (parameters "inFolder" and "batch", absolute
/// paths) and "rename" send the file managers' commands over all the files at once, and
/// "service" (parameter "service": the Service's name, "OpenInOrdalith" …) sends that
/// Service the files, also none (the program is started all the same).
std::optional<ODActionPlan> planAutomatorAction(const std::string& action, const ODActionParameters& parameters,
                                                const std::vector<std::string>& input);

/// The Services "ordalith-action service NAME" sends files to.
const std::vector<std::string>& automatorServiceNames();

/// The action's options as its --help prints them: one line each, "--name VALUE" with
/// what the value may be, made from the same table their check reads.
std::string automatorActionHelp(const std::string& action);

/// The IPTC list stampcaption sends: the 34 fields in the list's order, each given
/// option's value at its place, then "keep" and the indices of every field not given,
/// so that the program changes the given fields only, reading and writing the file in
/// one step (two runs on one file keep both changes). A list option's value is the list
/// text of SetFileIptc: entries separated by ";" or ",", "\\;" for a ";" inside one.
QStringList stampcaptionList(const ODActionParameters& parameters);

/// The recaster's format menu: the index and name of each entry of the save-format
/// table, in the table's order, without the disabled ones and those never offered.
std::vector<std::pair<int, std::string>> recasterFormatMenu(const std::string& plistXML);

/// The file:// URI of an absolute path, and the path of one (empty for another URI).
QString fileURIOfPath(const std::string& path);
std::string pathOfURI(const QString& uri);

}  // namespace od
