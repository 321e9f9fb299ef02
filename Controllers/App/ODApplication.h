// The application object and the start of the interface: with no command-line job the
// program runs the Qt application, with the document controller as its delegate; the
// file arguments are opened as the platform hands files to an application at launch.
#pragma once

#include <QApplication>
#include <string>
#include <vector>

namespace od {

class ODApplication : public QApplication {
  Q_OBJECT

 public:
  ODApplication(int& argc, char** argv);
};

/// The file arguments of a launch: every argument but the program, the "-key value"
/// pairs (launch arguments of the user defaults) and the logging switches.
std::vector<std::string> launchFileArguments(int argc, char** argv);

/// Whether the command line starts the application rather than a command-line job: no
/// arguments, a file first, or one of the launch switches ("-slideshow", "-browser",
/// "-Log", "-LogBrowser", "-LogSlideShow") first.
bool isApplicationLaunch(int argc, char** argv);

/// Runs the application until the user quits; answers the exit status.
int runApplication(int argc, char** argv);

}  // namespace od
