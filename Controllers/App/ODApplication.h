// The application object and the start of the interface: with no command-line job the
// program runs the Qt application, with the document controller as its delegate; the
// file arguments are opened as the platform hands files to an application at launch.
#pragma once

#include <QApplication>
#include <functional>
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

/// Runs step from the event loop once the start's questions about the work an ended run
/// kept are answered (and its notes shown); at once outside such a start. The start's
/// welcome dialogs wait so: a modal one under a question turned the question's Open away.
void runAfterStartQuestions(std::function<void()> step);

}  // namespace od
