#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <QApplication>
#include <QColorDialog>
#include <QScreen>

#include "Extensions/Foundation/ODColorPanel.h"
#include "Extensions/Foundation/ODNumberValidator.h"
#include "Extensions/Foundation/ODScreenExtensions.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Extensions/Foundation/ODUserImageReader.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

TEST(ODNumberValidator, TypingAndLeavingTheField) {
  ensureTestApplication();
  ODNumberFormatter f(ODNumberFormatter::NumberStyle::none);
  f.setFractionDigits(1);
  f.setMaxValue(800);
  f.setMinValue(10);
  ODNumberValidator v(f);
  v.setLocale(QLocale::c());
  struct Case {
    const char* text;
    QValidator::State state;
  };
  const Case cases[] = {{"-", QValidator::Intermediate}, {"", QValidator::Intermediate},
                        {"55.25", QValidator::Acceptable}, {"--5", QValidator::Invalid},
                        {"1 2", QValidator::Invalid}};
  for (const Case& c : cases) {
    QString text = c.text;
    int pos = 0;
    EXPECT_EQ(v.validate(text, pos), c.state) << c.text;
  }
  QString typed = "1000";
  v.fixup(typed);
  EXPECT_EQ(typed, "800.0");
  typed = "55.25";
  v.fixup(typed);
  EXPECT_EQ(typed, "55.3");
}

TEST(ODScreenExtensions, NamesAndIdentifiers) {
  ensureTestApplication();
  EXPECT_EQ(screenDescription(1, 1920, 1080), "Screen 2 (1920 x 1080)");
  EXPECT_EQ(screenDescription(0, 1440.7, 900.2), "Main Screen (1440 x 900)");
  EXPECT_EQ(screenWithID(0), nullptr);
  QScreen* first = QGuiApplication::screens().value(0);
  ASSERT_NE(first, nullptr);
  // The identifier is FNV-1a of the screen's serial number, or of its maker, model and
  // name: the same in every run, never derived from where the screen object lives.
  const auto fnv1a = [](const QByteArray& bytes) {
    std::uint32_t hash = 2166136261u;
    for (char c : bytes) hash = (hash ^ std::uint8_t(c)) * 16777619u;
    return hash;
  };
  ASSERT_EQ(fnv1a("a"), 0xe40c292cu);  // the published test vectors of the hash
  ASSERT_EQ(fnv1a("foobar"), 0xbf9cf968u);
  const QString key = first->serialNumber().isEmpty()
                          ? first->manufacturer() + '\n' + first->model() + '\n' + first->name()
                          : first->serialNumber();
  EXPECT_EQ(displayID(first), fnv1a(key.toUtf8()));
  EXPECT_NE(displayID(first), 0u);
  EXPECT_EQ(screenWithID(displayID(first)), first);
  EXPECT_TRUE(humanReadableDescription(first).startsWith("Main Screen ("));
}

TEST(ODColorPanel, MadeOnlyWhenAskedFor) {
  ensureTestApplication();
  EXPECT_EQ(sharedColorPanelIfExists(), nullptr);
  QColorDialog* panel = sharedColorPanel();
  EXPECT_EQ(sharedColorPanelIfExists(), panel);
  EXPECT_EQ(sharedColorPanel(), panel);
  delete panel;
  EXPECT_EQ(sharedColorPanelIfExists(), nullptr);
}

// A picture named by a user (a dropped file, a file list pasted) is read through the one
// open: a picture file reads, a named pipe under a picture's name answers null at once.
TEST(ODUserImageReader, ReadsAPictureAndRefusesANamedPipeAtOnce) {
  ensureTestApplication();
  test::ScratchFolder folder;
  const std::string picture = folder.file("dot.png");
  QImage dot(3, 2, QImage::Format_RGB32);
  dot.fill(Qt::red);
  ASSERT_TRUE(dot.save(QString::fromStdString(picture), "PNG"));
  EXPECT_EQ(readUserImage(picture).size(), QSize(3, 2));

  const std::string fifo = folder.file("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto answer = std::async(std::launch::async, [&] { return readUserImage(fifo); });
  if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // A writer that comes and goes lets the waiting open return, and its reads end.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    answer.wait();
    FAIL() << "the read waited on the pipe";
  }
  EXPECT_TRUE(answer.get().isNull());
}

}  // namespace
}  // namespace od
