#include "Controllers/DocumentModel/ODEditorLaunch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <thread>

#include "Bridge/Runtime/ODMainQueue.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The Exec line becomes the words a shell would give, with the file always one word.
TEST(EditorLaunchTest, AnEntrysExecLineBecomesItsWords) {
  test::ScratchFolder folder;
  const std::string file = "/pics/it's a \"test\" $HOME.tiff";
  struct Case {
    std::string exec;
    std::vector<std::string> words;
  };
  const std::string entryPath = folder.file("e.desktop");
  const Case cases[] = {
      {"paint %f", {"paint", file}},
      {"paint %F --new", {"paint", file, "--new"}},
      {"paint %u", {"paint", "file:///pics/it%27s%20a%20%22test%22%20%24HOME.tiff"}},
      {"env FOO=1 /opt/paint %f", {"env", "FOO=1", "/opt/paint", file}},
      {"sh -c '/opt/paint \"$1\"' sh %f", {"sh", "-c", "/opt/paint \"$1\"", "sh", file}},
      {"\"/opt/my paint\" --title=%c %i %k %f", {"/opt/my paint", "--title=Paint", "--icon", "paint-icon", entryPath, file}},
      {"paint --ratio=100%% %d %D %n %N %v %m %f", {"paint", "--ratio=100%", file}},
      {"my\\\\ paint \"a\\\\\\\\b\" %f", {"my paint", "a\\b", file}},
      {"paint\\sfast %f", {"paint", "fast", file}},
      {"paint", {"paint"}},
      {"\"paint %f", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::ofstream(entryPath) << "[Other]\nExec=wrong\n[Desktop Entry]\nName=Paint\nIcon=paint-icon\nExec=" << c.exec
                             << "\nExec=second\n";
    EXPECT_EQ(desktopEntryCommand(entryPath, file), c.words) << c.exec;
  }
}

// A start is a failure when the exec fails or the program ends at once with the statuses
// of "not found" and "cannot run"; any other end, or one after the watch, is the
// program's own business.
TEST(EditorLaunchTest, AStartThatFailsIsToldAndOnlyThat) {
  test::ScratchFolder folder;
  const std::string script = folder.file("script");
  std::ofstream(script) << "#!/no/such/interpreter\n";
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> words;
    std::optional<std::string> told;
  };
  const Case cases[] = {
      {{"/no/such-editor", "x"}, "\u201C/no/such-editor\u201D could not be run"},
      {{script, "x"}, "\u201C/no/such/interpreter\u201D, is not there"},
      {{"/bin/sh", "-c", "exit 127"}, "status 127"},
      {{"/bin/sh", "-c", "exit 126"}, "status 126"},
      {{"env", "FOO=1", "/no/such-editor"}, "\u201Cenv\u201D ended at once with status 127"},
      {{"/bin/sh", "-c", "exit 0"}, std::nullopt},
      {{"/bin/sh", "-c", "exit 1"}, std::nullopt},
      {{"/bin/sh", "-c", "kill -9 $$"}, std::nullopt},
      {{"/bin/sh", "-c", "sleep 0.6; exit 127"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::string> told;
    startEditorProgram(c.words, [&told](const std::string& reason) { told = reason; }, std::chrono::milliseconds(300));
    // Longer than the watch and the slow program's end.
    for (int waited = 0; waited < 60 && !told; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      drainMainQueue();
    }
    ASSERT_EQ(told.has_value(), c.told.has_value()) << c.words.back() << ": " << told.value_or("");
    if (told) {
      EXPECT_NE(told->find(*c.told), std::string::npos) << *told;
    }
  }
}

}  // namespace
}  // namespace od
