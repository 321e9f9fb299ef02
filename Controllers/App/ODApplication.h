// The application object and the start of the interface: with no command-line job the
// program runs the Qt application, with the document controller as its delegate; the
// file arguments are opened as the platform hands files to an application at launch.
#pragma once

#include <QApplication>
#include <string>
#include <vector>

#include "Controllers/AppCore/LaunchArguments.h"

namespace od {

class ODApplication : public QApplication {
  Q_OBJECT

 public:
  ODApplication(int& argc, char** argv);
};

/// Runs the application until the user quits; answers the exit status.
int runApplication(int argc, char** argv);

}  // namespace od
