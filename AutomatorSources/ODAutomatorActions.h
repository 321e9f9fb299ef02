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
  /// The action answers the paths of the files the command wrote (else its input).
  bool answersWrittenFiles = false;
};

/// The action's parameters by key ("captionValue", "directionIndicator", ...).
using ODActionParameters = std::map<std::string, std::string>;

/// The eleven actions' names.
const std::vector<std::string>& automatorActionNames();

/// The plan of the named action over the input paths (absolute); none for an unknown name.
/// Besides the eleven, "quick-convert" (parameters "inFolder" and "batch", absolute
/// paths) and "rename" send the file managers' commands over all the files at once, and
/// "service" (parameter "service": the Service's name, "OpenInOrdalith" …) sends that
/// Service the files, also none (the program is started all the same).
std::optional<ODActionPlan> planAutomatorAction(const std::string& action, const ODActionParameters& parameters,
                                                const std::vector<std::string>& input);

/// The 22 texts stampcaption sends, in the IPTC list's order.
QStringList stampcaptionList(const ODActionParameters& parameters);

/// The recaster's format menu: the index and name of each entry of the save-format
/// table, in the table's order, without the disabled ones and those never offered.
std::vector<std::pair<int, std::string>> recasterFormatMenu(const std::string& plistXML);

/// The file:// URI of an absolute path, and the path of one (empty for another URI).
QString fileURIOfPath(const std::string& path);
std::string pathOfURI(const QString& uri);

}  // namespace od
