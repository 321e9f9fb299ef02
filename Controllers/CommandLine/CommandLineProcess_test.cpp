// The program itself, run as the shell runs it: a command line that cannot run, or a
// step that fails, ends with its status (2 and 1) and a message, and leaves no file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Controllers/CommandLine/CommandLineScan.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/SanitizerBuild.h"

namespace od {
namespace {

using test::ScratchFolder;

// The program of the build tree that holds the test programs.
std::string programPath() { return test::ordalithProgram(); }

struct Outcome {
  int status = -1;  // the exit status; -1 when it did not exit by itself
  bool timedOut = false;
  std::string errors;  // what it wrote to standard error
};

// Runs the program with the arguments in the folder `workingFolder`, its preferences
// in the scratch folder. With a memory cap its large allocations fail: through an
// address-space limit of 2 GB, or under the address sanitizer (whose shadow memory
// would not fit such a limit) through its allocation limit of 1 GB.
// What else the child is given: a largest file it may write (a full volume, as the
// program meets it: the write fails, the signal it would bring is ignored), and the loss
// of the power to read any file whatever its permissions (a test run as root).
// killWhen, when given, is asked every millisecond while the child runs: once it holds,
// the child is killed (a conversion cut short by the user or the system).
struct ChildLimits {
  rlim_t fileSize = RLIM_INFINITY;
  bool withoutReadOverride = false;
  std::function<bool()> killWhen;
};

// Drops the capabilities that let root read a file without read permission from the
// set a program may hold after exec (a system call only: it runs between fork and exec).
void dropReadOverride() {
  prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
  prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

Outcome runProgram(const ScratchFolder& folder, const std::string& workingFolder,
                   const std::vector<std::string>& arguments, bool memoryCap, std::chrono::seconds timeout,
                   const ChildLimits& limits = {}) {
  const std::string program = programPath();
  const std::string errorsPath = folder.file("stderr.txt");
  std::vector<const char*> argv{program.c_str()};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  // Everything the child needs is made here: between fork and exec it only calls what
  // is safe there.
  std::vector<std::string> environment{"XDG_CONFIG_HOME=" + folder.file("config")};
  std::string asanOptions = "ASAN_OPTIONS=";
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
    if (entry.rfind("ASAN_OPTIONS=", 0) == 0) asanOptions = entry + ":";
    else environment.push_back(entry);
  }
#if OD_TESTS_UNDER_SANITIZER
  if (memoryCap) asanOptions += "allocator_may_return_null=1:max_allocation_size_mb=1024";
#endif
  if (asanOptions != "ASAN_OPTIONS=") environment.push_back(asanOptions);
  std::vector<const char*> envp;
  for (const std::string& e : environment) envp.push_back(e.c_str());
  envp.push_back(nullptr);
  const int errorsFd = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const rlimit cap{rlim_t(2) << 30, rlim_t(2) << 30};

  const pid_t pid = fork();
  if (pid == 0) {
    if (errorsFd < 0 || nullFd < 0 || dup2(errorsFd, 2) < 0 || dup2(nullFd, 1) < 0 || chdir(workingFolder.c_str()) != 0)
      _exit(120);
#if !OD_TESTS_UNDER_SANITIZER
    if (memoryCap) setrlimit(RLIMIT_AS, &cap);
#endif
    if (limits.fileSize != RLIM_INFINITY) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit size{limits.fileSize, limits.fileSize};
      setrlimit(RLIMIT_FSIZE, &size);
    }
    if (limits.withoutReadOverride) dropReadOverride();
    execve(program.c_str(), const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp.data()));
    _exit(121);
  }
  if (errorsFd >= 0) close(errorsFd);
  if (nullFd >= 0) close(nullFd);
  (void)cap;
  Outcome outcome;
  if (pid < 0) return outcome;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    const bool killed = limits.killWhen && limits.killWhen();
    if (killed || std::chrono::steady_clock::now() > deadline) {
      outcome.timedOut = !killed;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(limits.killWhen ? 1 : 10));
  }
  if (!outcome.timedOut && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  const std::vector<std::uint8_t> bytes = test::readFileBytes(errorsPath);
  outcome.errors.assign(bytes.begin(), bytes.end());
  return outcome;
}

std::vector<std::string> namesIn(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename());
  return names;
}

std::string multiscaleBatch(const std::string& addToName, const std::string& method = "3",
                            const std::string& width = "10") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n<dict>\n"
         "<key>method</key><integer>" + method + "</integer><key>width</key><integer>" + width + "</integer>"
         "<key>height</key><integer>10</integer><key>addToName</key><string>" +
         addToName + "</string>\n</dict>\n</array>\n</plist>\n";
}

TEST(CommandLineProcess, FailuresEndWithTheirStatusAMessageAndNoFile) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ScratchFolder folder;
  const std::string in = folder.file("in"), out = folder.file("out"), cwd = folder.file("cwd");
  for (const std::string& f : {in, out, cwd}) std::filesystem::create_directory(f);
  const std::string picture = in + "/picture.png";
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "Image.new('RGB', (37, 23), (200, 100, 50)).save(sys.argv[1])\n",
                              picture));
  const std::string notAPicture = in + "/notes.png";
  ASSERT_TRUE(test::writeFileBytes(notAPicture, {'h', 'e', 'l', 'l', 'o'}));
  // A picture cut in half: -convert refuses it, and so does every copy made from it.
  const std::string cutPicture = in + "/cut.png";
  {
    const std::vector<std::uint8_t> whole = test::readFileBytes(picture);
    ASSERT_TRUE(test::writeFileBytes(cutPicture, std::vector<std::uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2))));
  }
  const std::string pipe = in + "/pipe.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string batch = in + "/batch.plist", escaping = in + "/escaping.plist";
  ASSERT_TRUE(test::writeFileBytes(batch, [] {
    const std::string text = multiscaleBatch("_small");
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }()));
  ASSERT_TRUE(test::writeFileBytes(escaping, [] {
    const std::string text = multiscaleBatch("../_small");
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }()));
  // Entries with numbers no scaling takes.
  const std::string narrow = in + "/narrow.plist", wide = in + "/wide.plist", unknown = in + "/method.plist";
  for (const auto& [path, method, width] : {std::tuple<std::string, std::string, std::string>{narrow, "3", "-5"},
                                            {wide, "3", "2147483647"}, {unknown, "99", "10"}}) {
    const std::string text = multiscaleBatch("_small", method, width);
    ASSERT_TRUE(test::writeFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end())));
  }
  // Entries whose width is no number at all: text, and a real that is no number.
  const std::string wordy = in + "/wordy.plist", notANumber = in + "/nan.plist";
  for (const auto& [path, value] : {std::pair<std::string, std::string>{wordy, "<string>ten</string>"},
                                    {notANumber, "<real>nan</real>"}}) {
    std::string text = multiscaleBatch("_small");
    const std::string given = "<key>width</key><integer>10</integer>";
    text.replace(text.find(given), given.size(), "<key>width</key>" + value);
    ASSERT_TRUE(test::writeFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end())));
  }
  // A saved batch given for the list: a keyed archive, a dictionary, no list of sizes.
  const std::string savedBatch = in + "/Saved Batch";
  {
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>$archiver</key><string>NSKeyedArchiver</string></dict></plist>\n";
    ASSERT_TRUE(test::writeFileBytes(savedBatch, std::vector<std::uint8_t>(text.begin(), text.end())));
  }
  const std::string target = out + "/result.png";
  const std::string other = in + "/other.png", link = in + "/link.png";
  std::filesystem::copy_file(picture, other);
  std::filesystem::create_symlink(picture, link);
  const std::vector<std::uint8_t> pictureBytes = test::readFileBytes(picture), otherBytes = test::readFileBytes(other);
  const std::string message62 = "Width or height would be smaller than 1 or larger than 16384";

  struct Case {
    std::vector<std::string> arguments;
    bool memoryCap;
    int status;
    std::vector<std::string> messages;  // found on standard error, in this order
  } cases[] = {
      // Steps that fail stop the run before anything is written.
      {{"-convert", picture, "-to", target, "-width", "40000", "-height", "40000"}, true, 1,
       {"[OD] scaling to 40000 x 40000 failed"}},
      {{"-convert", picture, "-to", target, "-crop", "0,0,40000,40000"}, true, 1, {"[OD] crop 0,0,40000,40000 failed"}},
      {{"-convert", picture, "-to", target, "-crop", "0,0,-5,5"}, false, 1, {message62, "[OD] crop 0,0,-5,5 failed"}},
      // margins beyond 32 bits are refused, not cut down to a 10 x 10 crop
      {{"-convert", picture, "-to", target, "-crop", "0,0,4294967306,10"}, false, 1, {message62}},
      {{"-convert", picture, "-to", target, "-crop", "-9223372036854775807,0,10,10"}, false, 1, {message62}},
      {{"-convert", picture, "-to", target, "-width", "200000"}, false, 1, {"[OD] scaling to 200000 x 124324 failed"}},
      // Values no step can apply are a wrong command line: nothing is written.
      {{"-convert", picture, "-to", target, "-width", "-3"}, false, 2,
       {"-width needs a whole number from 0 to 1000000: -3"}},
      {{"-convert", picture, "-to", target, "-rotate", "45"}, false, 2, {"unsupported rotation angle (90,180,270): 45"}},
      {{"-convert", picture, "-to", target, "-colorspace", "LAB"}, false, 2,
       {"unsupported colorspace (RGB,CMYK,GRAY): LAB"}},
      {{"-convert", picture, "-to", target, "-watermark", in + "/none.png", "0,0,0"}, false, 2,
       {"-watermark picture not found: " + in + "/none.png"}},
      {{"-convert", picture, "-to", target, "-rotate", "90", "-width", "200000"}, false, 1,
       {"[OD] converting of file " + picture + " failed, " + target + " not written"}},
      // a watermark picture that is there but does not open is no watermark left out
      {{"-convert", picture, "-to", target, "-watermark", notAPicture, "0,0,0,50"}, false, 1,
       {"[OD] watermark " + notAPicture + " failed", "[OD] converting of file " + picture + " failed"}},
      // Sources that are no regular file fail at once rather than wait for a writer.
      {{"-convert", pipe, "-to", target}, false, 1, {"not a regular file"}},
      {{"-export_metadata", pipe, "-to", out + "/result.xmp"}, false, 1, {"not a regular file"}},
      {{"-multiscale", pipe, out, batch}, false, 1, {"not a regular file"}},
      // A format word that names no format is a wrong command line, not a JPEG under the
      // name asked for.
      {{"-convert", picture, "-to", out + "/result.webp", "-format", "WEBP"}, false, 2,
       {"unsupported file format (JPG,PNG,TIF): WEBP"}},
      {{"-convert", picture, "-format", "jpg", "-to", target}, false, 2, {"unsupported file format (JPG,PNG,TIF): jpg"}},
      // A destination named for a picture format the command line does not write is refused
      // too (it got a JPEG under its name and a success); -format JPG still writes one.
      {{"-convert", picture, "-to", out + "/result.gif"}, false, 2,
       {"unsupported file format of the destination: .gif (its file would hold a JPEG; give -format JPG to write one)"}},
      // No output over an input: the packet never replaces its own picture or another one,
      // and a conversion never writes onto its source (a link to it included).
      {{"-export_metadata", picture, "-to", picture}, false, 2,
       {"-export_metadata: the destination \"" + picture + "\" is the file \"" + picture + "\" that is read"}},
      {{"-export_metadata", picture, "-to", other}, false, 2,
       {"-export_metadata writes an XMP packet, so -to must name a .xmp file: " + other}},
      {{"-convert", picture, "-to", link}, false, 2, {"-convert: the destination \"" + link + "\" is the file"}},
      // A watermark mode or a crop that places nothing on the picture.
      {{"-convert", picture, "-to", target, "-watermark", other, "99,0,0"}, false, 2,
       {"-watermark needs its place as mode,x,y[,opacity] with a mode from 0 to 4"}},
      {{"-convert", picture, "-to", target, "-crop", "100,100,10,10"}, false, 2,
       {"-crop 100,100,10,10 is refused: the rectangle lies wholly outside the 37 x 23 picture",
        "[OD] converting of file " + picture + " refused, " + target + " not written"}},
      {{"-convert", picture, "-to", target, "-crop", "0,0,0,0"}, false, 2,
       {"-crop needs a width and a height other than 0: 0,0,0,0"}},
      {{"-convert", picture, "-to", target, "-watermark", other, "0,-99999,10"}, false, 2,
       {"-watermark " + other + " at -99999,10 is refused: it lies wholly outside the 37 x 23 picture",
        "[OD] converting of file " + picture + " refused, " + target + " not written"}},
      {{"-convert", picture, "-to", target, "-watermark", pipe, "0,0,0"}, false, 2,
       {"-watermark picture " + pipe + " cannot be used: it is a named pipe (FIFO)"}},
      {{"-convert", picture, "-to", target, "-crop", "-20,0,20,10"}, false, 2,
       {"-crop -20,0,20,10 is refused: the rectangle lies wholly outside the 37 x 23 picture",
        "[OD] converting of file " + picture + " refused, " + target + " not written"}},
      // Empty paths are a wrong command line.
      {{"-convert", picture, "-to", ""}, false, 2, {"-to needs a path, not an empty text"}},
      {{"-export_metadata", picture, "-to", ""}, false, 2, {"-to needs a path, not an empty text"}},
      {{"-convert", "", "-to", target}, false, 2, {"-convert needs a path, not an empty text"}},
      {{"-multiscale", picture, "", batch}, false, 2, {"-multiscale needs three paths, not an empty text"}},
      // Scaled copies that are not all written fail the run.
      {{"-multiscale", notAPicture, out, batch}, false, 1, {"[OD] scaled copies of file " + notAPicture + " failed"}},
      {{"-multiscale", picture, out, escaping}, false, 1, {"[OD] scaled copies of file " + picture + " failed"}},
      {{"-multiscale", cutPicture, out, batch}, false, 1,
       {"[OD] scaled copies of file " + cutPicture + " failed: The file " + cutPicture}},
      {{"-multiscale", picture, picture, batch}, false, 1, {"[OD] dest path " + picture + " is not a folder"}},
      {{"-multiscale", picture, out + "/gone", batch}, false, 1,
       {"[OD] dest path " + out + "/gone failed: the folder does not exist"}},
      {{"-multiscale", picture, out, narrow}, false, 2,
       {"[OD] sizes list " + narrow + ": entry 1 has the width -5, which must be from 0 to 1000000"}},
      {{"-multiscale", picture, out, wide}, false, 2,
       {"[OD] sizes list " + wide + ": entry 1 has the width 2147483647, which must be from 0 to 1000000"}},
      {{"-multiscale", picture, out, unknown}, false, 2,
       {"[OD] sizes list " + unknown + ": entry 1 has the method 99, which must be from 0 to 7"}},
      {{"-multiscale", picture, out, wordy}, false, 2,
       {"[OD] sizes list " + wordy + ": entry 1 has a width that is no number, which must be from 0 to 1000000"}},
      {{"-multiscale", picture, out, savedBatch}, false, 1,
       {"[OD] sizes list " + savedBatch + " holds no array of sizes", "a saved batch is no such list"}},
      {{"-multiscale", picture, out, notANumber}, false, 2,
       {"[OD] sizes list " + notANumber + ": entry 1 has a width that is no number, which must be from 0 to 1000000"}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.arguments) line += " '" + a + "'";
    const Outcome o = runProgram(folder, cwd, c.arguments, c.memoryCap, std::chrono::seconds(20));
    EXPECT_FALSE(o.timedOut) << line;
    EXPECT_EQ(o.status, c.status) << line << "\n" << o.errors;
    std::size_t at = 0;
    for (const std::string& message : c.messages) {
      at = o.errors.find(message, at);
      EXPECT_NE(at, std::string::npos) << message << "\n" << line << "\n" << o.errors;
      if (at == std::string::npos) break;
    }
    EXPECT_EQ(namesIn(out), std::vector<std::string>{}) << line;
    EXPECT_EQ(namesIn(cwd), std::vector<std::string>{}) << line;
    EXPECT_EQ(test::readFileBytes(picture), pictureBytes) << line;
    EXPECT_EQ(test::readFileBytes(other), otherBytes) << line;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << line;
  }
  // Nothing beside the destination folder either (a name with "../" is refused).
  EXPECT_FALSE(std::filesystem::exists(folder.file("picture_small.jpg")));

  // The same program under the same memory cap writes what it can make: a width of 1
  // gives a height of 23 / 37 truncated to 0, which becomes 1.
  const Outcome o = runProgram(folder, cwd, {"-convert", picture, "-to", target, "-width", "1", "-format", "PNG"},
                               true, std::chrono::seconds(20));
  EXPECT_EQ(o.status, 0) << o.errors;
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                 "print(Image.open(sys.argv[1]).size)\" " + target),
            "(1, 1)\n");
}

// Every entry of a folder: its kind and, for a regular file or a link, what it holds.
std::map<std::string, std::string> folderState(const std::string& path) {
  std::map<std::string, std::string> state;
  for (const auto& e : std::filesystem::recursive_directory_iterator(path)) {
    struct stat st {};
    if (lstat(e.path().c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mode & S_IFMT) + " " + std::to_string(st.st_ino);
    if (S_ISREG(st.st_mode)) {
      const std::vector<std::uint8_t> bytes = test::readFileBytes(e.path());
      what += " " + std::string(bytes.begin(), bytes.end());
    } else if (S_ISLNK(st.st_mode)) {
      what += " -> " + std::filesystem::read_symlink(e.path()).string();
    }
    state[e.path()] = what;
  }
  return state;
}

// Every mode of the usage that writes a file, with every kind of destination that is no
// file for it to write: a named pipe, a socket, a device node (where this user may make
// one), a link that leads nowhere, a link to another picture under the packet's name, an
// input of the run under another name (a hard link of the source, of the watermark, of
// the list file), a name an entry makes twice or one that is there already. Each is
// refused with a failing status naming the file and nothing in the folder changes: no
// entry's kind, bytes or inode. The modes come from the usage (made from the option
// table): a mode that writes and has no rows here fails.
TEST(CommandLineProcess, NoModeWritesOverWhatIsNoFileOfItsOwn) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ScratchFolder folder;
  const std::string in = folder.file("in"), out = folder.file("out");
  for (const std::string& f : {in, out}) std::filesystem::create_directory(f);
  const std::string picture = in + "/picture.png", photo = in + "/photo.jpg", logo = in + "/logo.png";
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "Image.new('RGB', (37, 23), (200, 100, 50)).save(sys.argv[1])\n"
                              "Image.new('RGB', (30, 20), (10, 100, 150)).save(sys.argv[2])\n"
                              "Image.new('RGB', (8, 8), (250, 250, 250)).save(sys.argv[3])\n",
                              "'" + picture + "' '" + photo + "' '" + logo + "'"));
  // The kinds, made once in the scratch folder.
  const std::string pipe = out + "/pipe", socketPath = out + "/socket", device = out + "/device";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(s);
  }
  const bool devices = mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  std::filesystem::create_symlink(out + "/gone.jpg", out + "/dangling.jpg");
  std::filesystem::create_symlink(photo, out + "/meta.xmp");
  std::filesystem::create_hard_link(picture, out + "/source-again.xmp");
  std::filesystem::create_hard_link(picture, out + "/source-again.png");
  std::filesystem::create_hard_link(logo, out + "/logo-again.png");
  // A font the text step reads, and files there already that hold no picture.
  const std::string font = in + "/font.ttf", notes = out + "/notes.txt";
  for (const std::string& f : {font, notes}) {
    const std::string bytes = "OTTO: not a picture, kept whole";
    ASSERT_TRUE(test::writeFileBytes(f, std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  }
  std::filesystem::create_hard_link(font, out + "/font-again.jpg");
  std::filesystem::create_symlink(notes, out + "/notes-link.jpg");
  std::filesystem::create_symlink(pipe, out + "/pipe.xmp");
  // Multiscale lists: one entry each, or two making one name.
  const auto list = [&](const std::string& name, const std::vector<std::string>& entries) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
    for (const std::string& e : entries) text += "<dict><key>method</key><integer>3</integer>" + e + "</dict>\n";
    text += "</array>\n</plist>\n";
    const std::string path = in + "/" + name;
    EXPECT_TRUE(test::writeFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end())));
    return path;
  };
  const std::string size = "<key>width</key><integer>10</integer><key>height</key><integer>10</integer>";
  const auto named = [&](const std::string& add) { return size + "<key>addToName</key><string>" + add + "</string>"; };
  const std::string sameName = list("same.plist", {named(""), named("")});
  const std::string twice = list("twice.plist", {named("_s"), named("_s")});
  const std::string back = list("back.plist", {named("_x") + "<key>replace</key><string>_x</string><key>with</key><string></string>"});
  const std::string toPipe = list("pipe.plist", {named("_pipe")});
  const std::string existing = list("existing.plist", {named("_there")});
  const std::string huge = list("huge.plist", {"<key>width</key><integer>1000000</integer><key>height</key>"
                                               "<integer>1000000</integer><key>addToName</key><string>_huge</string>"});
  const std::string listAgain = list("again.plist", {named("_again")});
  std::filesystem::create_directory(out + "/ms");
  std::filesystem::copy_file(photo, in + "/photo_there.jpg");
  ASSERT_EQ(mkfifo((in + "/photo_pipe.jpg").c_str(), 0600), 0);
  std::filesystem::create_hard_link(listAgain, in + "/photo_again.jpg");

  // Pictures read only in part (a PNG and a JPEG cut inside their data, a PNG whose pixel
  // data fails its checksum): as a watermark or a source they fail the run. A PNG whose
  // header chunk claims more bytes than the file holds cannot take an XMP chunk.
  const std::string cutPNG = in + "/cut.png", badCRC = in + "/crc.png", cutJPEG = in + "/cut.jpg";
  const std::string badHeader = in + "/badihdr.png";
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import io, sys\nfrom PIL import Image\n"
                              "im = Image.new('RGB', (64, 48))\n"
                              "im.putdata([(x * 4, y * 5, (x * y) % 256) for y in range(48) for x in range(64)])\n"
                              "for name, form in ((sys.argv[1], 'PNG'), (sys.argv[2], 'PNG'), (sys.argv[3], 'JPEG')):\n"
                              "    b = io.BytesIO(); im.save(b, form); data = bytearray(b.getvalue())\n"
                              "    if name == sys.argv[2]:\n"
                              "        data[data.index(b'IDAT') + 20] ^= 0x55\n"
                              "    else:\n"
                              "        data = data[:len(data) * 2 // 3]\n"
                              "    open(name, 'wb').write(bytes(data))\n"
                              "b = io.BytesIO(); im.save(b, 'PNG'); data = bytearray(b.getvalue())\n"
                              "data[8:12] = b'\\xff\\xff\\xff\\x00'\n"
                              "open(sys.argv[4], 'wb').write(bytes(data))\n",
                              "'" + cutPNG + "' '" + badCRC + "' '" + cutJPEG + "' '" + badHeader + "'"));
  // A PAM with a sample above its maxval; a PackBits TIFF (8 x 2 grey) whose last run goes
  // on past its strip's rows.
  const std::string aboveMaxval = in + "/above.pam", overrun = in + "/overrun.tif";
  {
    const std::string pam = std::string("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 100\nTUPLTYPE GRAYSCALE\nENDHDR\n") +
                            std::string("\0\310", 2);
    ASSERT_TRUE(test::writeFileBytes(aboveMaxval, std::vector<std::uint8_t>(pam.begin(), pam.end())));
    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 20, 0, 0, 0, 7, 10, 40, 70, 100, 130, 160, 190, 220, 0xF8, 200, 0};
    const std::uint16_t tags[][3] = {{256, 3, 8}, {257, 3, 2}, {258, 3, 8}, {259, 3, 32773}, {262, 3, 1},
                                     {273, 4, 8}, {277, 3, 1}, {278, 3, 2}, {279, 4, 11}};
    tiff.insert(tiff.end(), {std::uint8_t(std::size(tags)), 0});
    for (const auto& t : tags)
      for (std::uint32_t v : {std::uint32_t(t[0]) | std::uint32_t(t[1]) << 16, 1u, std::uint32_t(t[2])})
        for (int i = 0; i < 4; ++i) tiff.push_back(std::uint8_t(v >> (8 * i)));
    tiff.insert(tiff.end(), 4, 0);
    ASSERT_TRUE(test::writeFileBytes(overrun, tiff));
  }
  // A photo another program holds the edit lock of for the length of the table, and one
  // its owner may not write (locked).
  const std::string held = in + "/held.jpg", title = in + "/title.xmp", locked = in + "/locked.jpg";
  std::filesystem::copy_file(photo, held);
  std::filesystem::copy_file(photo, locked);
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  const std::string packet =
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Held"
      "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  ASSERT_TRUE(test::writeFileBytes(title, std::vector<std::uint8_t>(packet.begin(), packet.end())));
  std::filesystem::create_hard_link(title, out + "/title-again.jpg");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    const char byte = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  ASSERT_GT(holder, 0);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  close(ready[0]);
  close(ready[1]);
  struct EndHolder {
    pid_t pid;
    ~EndHolder() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } endHolder{holder};

  struct Row {
    std::string mode;
    std::string kind;
    std::vector<std::string> arguments;
    std::string named;  // found on standard error
  };
  std::vector<Row> rows = {
      {"-convert", "named pipe", {"-convert", picture, "-to", pipe}, "\"" + pipe + "\" cannot be written: it is a named pipe"},
      {"-convert", "socket", {"-convert", picture, "-to", socketPath}, "\"" + socketPath + "\" cannot be written: it is a socket"},
      {"-convert", "dangling link", {"-convert", picture, "-to", out + "/dangling.jpg"}, "which does not exist"},
      {"-convert", "the source under another name", {"-convert", picture, "-to", out + "/source-again.png"},
       "\"" + out + "/source-again.png\" is the file \"" + picture + "\" that is read"},
      {"-convert", "the watermark under another name",
       {"-convert", photo, "-watermark", logo, "0,1,1", "-to", out + "/logo-again.png"},
       "\"" + out + "/logo-again.png\" is the file \"" + logo + "\" that is read"},
      {"-convert", "the font under another name",
       {"-convert", photo, "-text", "1,1,10", "FF0000", font, "hi", "-to", out + "/font-again.jpg"},
       "\"" + out + "/font-again.jpg\" is the file \"" + font + "\" that is read"},
      {"-convert", "a file holding no picture", {"-convert", picture, "-to", notes},
       "\"" + notes + "\" is there and holds no picture"},
      {"-convert", "a link to a file holding no picture", {"-convert", picture, "-to", out + "/notes-link.jpg"},
       "\"" + out + "/notes-link.jpg\" is there and holds no picture (it is a link to \"" + notes + "\")"},
      {"-export_metadata", "named pipe", {"-export_metadata", photo, "-to", out + "/pipe.xmp"}, "it is a named pipe"},
      {"-export_metadata", "socket", {"-export_metadata", photo, "-to", socketPath}, socketPath},
      {"-export_metadata", "a link to a picture", {"-export_metadata", picture, "-to", out + "/meta.xmp"},
       "-to must name a .xmp file: " + out + "/meta.xmp (a link to " + photo + ")"},
      {"-export_metadata", "the source under another name", {"-export_metadata", picture, "-to", out + "/source-again.xmp"},
       "is the file \"" + picture + "\" that is read"},
      {"-write_xmp", "named pipe", {"-write_xmp", logo, "-to", pipe}, pipe},
      {"-write_xmp", "socket", {"-write_xmp", logo, "-to", socketPath}, socketPath},
      {"-write_xmp", "the packet under another name", {"-write_xmp", title, "-to", out + "/title-again.jpg"},
       "\"" + out + "/title-again.jpg\" is the file \"" + title + "\" that is read"},
      {"-write_xmp", "a file another program holds", {"-write_xmp", title, "-to", held},
       "\"" + held + "\" is in use by another program"},
      {"-write_xmp", "a PNG it cannot rewrite", {"-write_xmp", title, "-to", badHeader}, badHeader},
      {"-write_xmp", "a locked file", {"-write_xmp", title, "-to", locked}, "locked.jpg is locked"},
      {"-convert", "a locked file", {"-convert", picture, "-to", locked}, "locked.jpg\" cannot be written: it is locked"},
      {"-convert", "a file another program holds", {"-convert", picture, "-to", held},
       "\"" + held + "\" is in use by another program"},
      {"-convert", "a watermark cut short", {"-convert", photo, "-watermark", cutPNG, "0,1,1", "-to", out + "/m.jpg"},
       "watermark " + cutPNG + " failed"},
      {"-convert", "a watermark failing its checksum",
       {"-convert", photo, "-watermark", badCRC, "0,1,1", "-to", out + "/m.jpg"}, "watermark " + badCRC + " failed"},
      {"-convert", "a JPEG watermark cut short",
       {"-convert", photo, "-watermark", cutJPEG, "0,1,1", "-to", out + "/m.jpg"}, "watermark " + cutJPEG + " failed"},
      {"-multiscale", "a PNG cut short", {"-multiscale", cutPNG, out + "/ms", existing}, cutPNG},
      {"-multiscale", "a PNG failing its checksum", {"-multiscale", badCRC, out + "/ms", existing}, badCRC},
      {"-multiscale", "a JPEG cut short", {"-multiscale", cutJPEG, out + "/ms", existing}, cutJPEG},
      {"-multiscale", "a PAM sample above its maxval", {"-multiscale", aboveMaxval, out + "/ms", existing}, aboveMaxval},
      {"-multiscale", "a PackBits strip that overruns its rows", {"-multiscale", overrun, out + "/ms", existing},
       overrun},
      {"-multiscale", "the source (no suffix)", {"-multiscale", photo, in, sameName}, "which is the file " + photo},
      {"-multiscale", "the source (replace leads back)", {"-multiscale", photo, in, back}, "which is the file " + photo},
      {"-multiscale", "a name made twice", {"-multiscale", photo, out + "/ms", twice}, "a second time"},
      {"-multiscale", "named pipe", {"-multiscale", photo, in, toPipe}, "it is a named pipe"},
      {"-multiscale", "a file there already", {"-multiscale", photo, in, existing}, "which exists"},
      {"-multiscale", "the list file under another name", {"-multiscale", photo, in, listAgain},
       "which is the file " + listAgain},
      {"-multiscale", "a scale that cannot be made", {"-multiscale", photo, out + "/ms", huge}, "could not be scaled"},
  };
  if (devices) {
    rows.push_back({"-convert", "device", {"-convert", picture, "-to", device}, "it is a device"});
    rows.push_back({"-export_metadata", "device", {"-export_metadata", photo, "-to", device}, device});
    rows.push_back({"-write_xmp", "device", {"-write_xmp", logo, "-to", device}, device});
  }
  // The modes of the usage; those that write no file are named here.
  const std::set<std::string> writeNothing = {"-export_metadata_to_console", "-browser", "-slideshow"};
  const std::string usage = commandLineUsage();
  const std::string modes = usage.substr(usage.find("Modes:"), usage.find("Convert options") - usage.find("Modes:"));
  std::set<std::string> listed;
  for (std::size_t at = modes.find("\n  -"); at != std::string::npos; at = modes.find("\n  -", at + 1))
    listed.insert(modes.substr(at + 3, modes.find(' ', at + 3) - at - 3));
  EXPECT_GE(listed.size(), 5u);
  for (const std::string& mode : listed) {
    if (writeNothing.count(mode)) continue;
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.mode == mode; }))
        << mode << " writes a file: it has rows of the destination table";
  }
  // Every file a run reads, as the option table names them, has a row of its own under
  // another name.
  for (const auto& file : commandLineReadFiles()) {
    const std::string option = file.first;
    const int value = file.second;
    if (writeNothing.count(option)) continue;
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
      const auto at = std::find(r.arguments.begin(), r.arguments.end(), option);
      return (r.kind.find("under another name") != std::string::npos || r.kind.rfind("the source", 0) == 0) &&
             at != r.arguments.end() &&
             r.arguments.end() - at > value + 1 && r.named.find(*(at + value + 1)) != std::string::npos;
    })) << option << " reads value " << value << ": the destination table has a row with it under another name";
  }
  int tried = 0, failing = 0;
  for (const Row& row : rows) {
    const auto before = std::make_pair(folderState(in), folderState(out));
    const Outcome o = runProgram(folder, out, row.arguments, false, std::chrono::seconds(20));
    const bool ok = !o.timedOut && o.status != 0 && o.errors.find(row.named) != std::string::npos &&
                    std::make_pair(folderState(in), folderState(out)) == before;
    EXPECT_TRUE(ok) << row.mode << " over " << row.kind << ": status " << o.status << "\n" << o.errors;
    ++tried;
    failing += ok ? 0 : 1;
  }
  std::printf("command-line modes x destination kinds: %d tried, %d failing\n", tried, failing);
  // A link to a regular file is written through: the picture it leads to changes, the
  // link stays.
  std::filesystem::create_symlink(in + "/target.jpg", out + "/through.jpg");
  std::filesystem::copy_file(photo, in + "/target.jpg");
  const Outcome o = runProgram(folder, out, {"-convert", picture, "-to", out + "/through.jpg"}, false,
                               std::chrono::seconds(20));
  EXPECT_EQ(o.status, 0) << o.errors;
  EXPECT_TRUE(std::filesystem::is_symlink(out + "/through.jpg"));
  EXPECT_NE(test::readFileBytes(in + "/target.jpg"), test::readFileBytes(photo));
}

// A source or a destination that fails for a reason of its own says the reason: a file
// without read permission speaks of opening it, an empty file and a missing folder are
// named as such, a full volume names the file it could not write, and a JPEG 2000 file
// that is damaged or too large for its data says so.
// A conversion killed while it writes leaves its temporary beside the target; a later
// conversion into that folder removes it once it is older than any run takes (an hour),
// and leaves a younger one, which may be another process's at work.
TEST(CommandLineProcess, AKilledConversionsTemporaryGoesWithTheNextWriteThere) {
  ScratchFolder folder;
  const std::string out = folder.file("out");
  std::filesystem::create_directory(out);
  // A picture whose file takes a while to write: 4000 x 3000 RGB.
  const std::string header = "P6\n4000 3000\n255\n";
  std::vector<std::uint8_t> ppm(header.begin(), header.end());
  ppm.resize(ppm.size() + std::size_t(4000) * 3000 * 3);
  for (std::size_t i = header.size(); i < ppm.size(); ++i) ppm[i] = std::uint8_t(i * 7 / 5);
  ASSERT_TRUE(test::writeFileBytes(folder.file("big.ppm"), ppm));
  const auto temporaries = [&] {
    int n = 0;
    for (const std::string& name : namesIn(out)) n += name.rfind(".odsave-", 0) == 0;
    return n;
  };
  ChildLimits killedWhileWriting;
  killedWhileWriting.killWhen = [&] { return temporaries() > 0; };
  // The kill has to meet the write: tried a few times.
  for (int attempt = 0; attempt < 5 && temporaries() == 0; ++attempt)
    runProgram(folder, folder.path(), {"-convert", folder.file("big.ppm"), "-format", "TIF", "-to", out + "/big.tif"},
               false, std::chrono::seconds(120), killedWhileWriting);
  // On a busy machine the kill may come after the writer has begun a second temporary.
  ASSERT_GE(temporaries(), 1) << "no conversion was caught while writing";

  const int left = temporaries();
  const auto convertSmall = [&](const char* name) {
    const Outcome next = runProgram(folder, folder.path(),
                                    {"-convert", folder.file("big.ppm"), "-width", "40", "-format", "PNG", "-to",
                                     out + "/" + name},
                                    false, std::chrono::seconds(120));
    EXPECT_EQ(next.status, 0) << next.errors;
    EXPECT_TRUE(std::filesystem::exists(out + "/" + name));
  };
  convertSmall("young.png");
  EXPECT_EQ(temporaries(), left) << "a temporary younger than an hour was taken";
  // The leftovers as a day-old crash would have left them.
  const timespec twoHoursAgo{time(nullptr) - 7200, 0}, times[2] = {twoHoursAgo, twoHoursAgo};
  for (const std::string& name : namesIn(out))
    if (name.rfind(".odsave-", 0) == 0) utimensat(AT_FDCWD, (out + "/" + name).c_str(), times, 0);
  convertSmall("small.png");
  EXPECT_EQ(temporaries(), 0);
}

TEST(CommandLineProcess, FailuresToOpenOrStoreSayWhy) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ScratchFolder folder;
  const std::string picture = folder.file("picture.png"), noread = folder.file("noread.png");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys, random\nfrom PIL import Image\nrandom.seed(7)\n"
                              "im = Image.new('RGB', (300, 200))\n"
                              "im.putdata([tuple(random.randrange(256) for _ in range(3)) for _ in range(60000)])\n"
                              "im.save(sys.argv[1])\nim.save(sys.argv[2])\n"
                              // JPEG 2000: cut short, and a frame that claims 4,325,473 x 61
                              "import io, struct\nb = io.BytesIO()\nim.crop((0, 0, 16, 16)).save(b, 'JPEG2000', no_jp2=True)\n"
                              "d = bytearray(b.getvalue())\nopen(sys.argv[3], 'wb').write(d[:len(d) // 2])\n"
                              "i = d.find(b'\\xff\\x51')\nstruct.pack_into('>II', d, i + 6, 4325473, 61)\n"
                              "struct.pack_into('>II', d, i + 22, 4325473, 61)\nopen(sys.argv[4], 'wb').write(d)\n",
                              picture + " " + noread + " " + folder.file("cut.j2k") + " " + folder.file("huge.j2k")));
  ASSERT_EQ(chmod(noread.c_str(), 0), 0);
  const std::string empty = folder.file("empty.jpg");
  ASSERT_TRUE(test::writeFileBytes(empty, {}));
  const std::string missing = folder.file("missing"), full = folder.file("full.tif");

  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    ChildLimits limits;
    std::vector<std::string> messages;  // found on standard error, in this order
    std::string unwritten;
  } cases[] = {
      {"no read permission", {"-convert", noread, "-to", folder.file("a.png")}, {RLIM_INFINITY, true, {}},
       {"You can't open the file noread.png because you don't have sufficient privileges to read it.",
        "[OD] opening of file " + noread + " failed: Permission denied"},
       folder.file("a.png")},
      {"an empty file", {"-convert", empty, "-to", folder.file("b.png")}, {},
       {"[OD] opening of file " + empty + " failed: the file is empty"}, folder.file("b.png")},
      {"a missing folder", {"-convert", picture, "-to", missing + "/c.png"}, {},
       {"[OD] storing of file " + missing + "/c.png failed: the folder " + missing + " does not exist"},
       missing},
      {"a file where a folder is asked", {"-convert", picture, "-to", picture + "/x.jpg"}, {},
       {"[OD] storing of file " + picture + "/x.jpg failed: " + picture + " is not a folder"},
       picture + "/x.jpg"},
      // 180 KB of pixels against a volume that holds 20 KB.
      {"a full volume", {"-convert", picture, "-to", full, "-format", "TIF"}, {20 << 10, false, {}},
       {"The file full.tif can't be saved because the volume is full.", "[OD] storing of file " + full + " failed"},
       full},
      // JPEG 2000 refusals say what the other readers say, not the codec's error number.
      {"a JPEG 2000 stream cut short", {"-convert", folder.file("cut.j2k"), "-to", folder.file("d.png")}, {},
       {"The file \"cut.j2k\" is corrupt or incomplete and can\u2019t be opened."}, folder.file("d.png")},
      {"a JPEG 2000 frame larger than its data",
       {"-convert", folder.file("huge.j2k"), "-to", folder.file("e.png")},
       {},
       {"The file huge.j2k can't be opened: its picture of 4325473 x 61 pixels is larger than its data or the "
        "memory allows."},
       folder.file("e.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = runProgram(folder, folder.path(), c.arguments, false, std::chrono::seconds(60), c.limits);
    EXPECT_EQ(o.status, 1) << o.errors;
    std::size_t at = 0;
    for (const std::string& m : c.messages) {
      at = o.errors.find(m, at);
      EXPECT_NE(at, std::string::npos) << m << "\n" << o.errors;
      if (at == std::string::npos) break;
    }
    EXPECT_EQ(o.errors.find("can't save the document"), std::string::npos) << o.errors;
    EXPECT_EQ(o.errors.find("system error"), std::string::npos) << o.errors;
    EXPECT_FALSE(std::filesystem::exists(c.unwritten));
  }
}

// What a run writes: the format the destination's name asks for when -format is not
// given, the -quality given on the command line over a JPEG source's own (90 here), and
// on standard error only the messages a user acts on; the arguments as the program saw
// them go to the debug log that -Log turns on. -help says how the format is chosen.
// A colour space asked names no depth: 16-bit RGB and CMYK sources written in another
// colour space keep their 16 bits (judged by tiffinfo); an 8-bit one stays at 8.
TEST(CommandLineProcess, AColourSpaceAskedKeepsTheSourcesDepth) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "libtiff-tools");
  ScratchFolder folder;
  const std::string cwd = folder.file("cwd");
  std::filesystem::create_directory(cwd);
  struct Source {
    const char* name;
    const char* make;  // ImageMagick's options
    const char* bits;
  };
  const Source sources[] = {{"rgb16.tif", "-depth 16", "16"},
                            {"cmyk16.tif", "-colorspace CMYK -depth 16", "16"},
                            {"rgb8.tif", "-depth 8", "8"}};
  for (const Source& source : sources) {
    const std::string path = folder.file(source.name);
    ASSERT_TRUE(test::runCommand("convert -size 20x16 gradient:red-blue " + std::string(source.make) + " " + path));
    for (const char* space : {"RGB", "GRAY"}) {
      SCOPED_TRACE(std::string(source.name) + " as " + space);
      const std::string target = folder.file(std::string(space) + "-" + source.name);
      const Outcome o = runProgram(folder, cwd, {"-convert", path, "-colorspace", space, "-to", target}, false,
                                   std::chrono::seconds(20));
      EXPECT_EQ(o.status, 0) << o.errors;
      const std::string info = test::captureCommand("tiffinfo '" + target + "' 2>/dev/null");
      EXPECT_NE(info.find(std::string("Bits/Sample: ") + source.bits + "\n"), std::string::npos) << info;
    }
  }
}

// A 16-bit source converts to a 16-bit PNG holding its samples, with alpha too: BigTIFF
// (read by libtiff: strips, planes, tiles), CMYK with alpha, SGI and PAM with alpha. ImageMagick makes each and
// judges the PNG (its depth, and its pixels against the source; CMYK against
// ImageMagick's own rendering, which rounds otherwise).
TEST(CommandLineProcess, SixteenBitSourcesWithOrWithoutAlphaConvertTo16BitPNGs) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("compare"), "ImageMagick");
  ScratchFolder folder;
  const std::string cwd = folder.file("cwd");
  std::filesystem::create_directory(cwd);
  const std::string alpha = " -alpha set -channel A -fx i/w +channel";
  const struct {
    const char* name;
    std::string make;  // ImageMagick's options and the file's kind
    const char* channels;
  } sources[] = {
      {"b16.tif", " -depth 16 TIFF64:", "srgb"},
      {"b16a.tif", alpha + " -depth 16 TIFF64:", "srgba"},
      {"planes16a.tif", alpha + " -depth 16 -interlace Plane TIFF64:", "srgba"},
      {"tiles16.tif", " -depth 16 -define tiff:tile-geometry=16x16 -compress zip TIFF64:", "srgb"},
      {"cmyka16.tif", " -colorspace CMYK" + alpha + " -depth 16 ", "srgba"},
      {"c16a.sgi", alpha + " -depth 16 ", "srgba"},
      {"c16a.pam", alpha + " -depth 16 ", "srgba"},
      {"ga16.pam", " -colorspace Gray" + alpha + " -depth 16 ", "srgba"},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    const std::string path = folder.file(source.name), target = path + ".png";
    ASSERT_TRUE(test::runCommand("convert -size 20x16 gradient:red-blue" + source.make + "'" + path + "'"));
    const Outcome o = runProgram(folder, cwd, {"-convert", path, "-to", target}, false, std::chrono::seconds(20));
    EXPECT_EQ(o.status, 0) << o.errors;
    if (o.status != 0) continue;
    EXPECT_EQ(test::captureCommand("identify -format '%z %[channels]' '" + target + "'"),
              std::string("16 ") + source.channels);
    const bool cmyk = std::string(source.name).starts_with("cmyk");
    std::string reference = path;
    if (cmyk) {
      reference = path + ".ref.png";
      ASSERT_TRUE(test::runCommand("convert '" + path + "' -colorspace sRGB -depth 16 '" + reference + "'"));
    }
    std::string differing = test::captureCommand("(compare -metric AE " + std::string(cmyk ? "-fuzz 1% " : "") + "'" +
                                                 reference + "' '" + target + "' null: 2>&1)");
    while (!differing.empty() && std::isspace(static_cast<unsigned char>(differing.back()))) differing.pop_back();
    EXPECT_EQ(differing, "0");
  }
}

// A picture of several pages converts to a format that keeps them (tiffinfo counts
// them), and to one that keeps a single page not at all: the run fails saying so, and
// nothing is written in place of an existing file.
TEST(CommandLineProcess, AConversionWritesEveryPageOrNone) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "libtiff-tools");
  ScratchFolder folder;
  const std::string cwd = folder.file("cwd");
  std::filesystem::create_directory(cwd);
  const std::string source = folder.file("pages.tif");
  ASSERT_TRUE(test::runCommand("convert -size 20x16 gradient:red-blue gradient:green-yellow gradient:gray '" + source +
                               "'"));
  const std::string tiff = folder.file("out.tif");
  Outcome o = runProgram(folder, cwd, {"-convert", source, "-to", tiff}, false, std::chrono::seconds(20));
  EXPECT_EQ(o.status, 0) << o.errors;
  EXPECT_EQ(test::captureCommand("tiffinfo '" + tiff + "' 2>/dev/null | grep -c 'TIFF Directory'"), "3\n");
  for (const char* name : {"out.png", "out.jpg", "existing.png"}) {
    SCOPED_TRACE(name);
    const std::string target = folder.file(name);
    const bool existing = std::string(name).starts_with("existing");
    if (existing) {
      ASSERT_TRUE(test::runCommand("convert -size 4x4 xc:red '" + target + "'"));
    }
    const std::vector<std::uint8_t> before = existing ? test::readFileBytes(target) : std::vector<std::uint8_t>{};
    o = runProgram(folder, cwd, {"-convert", source, "-to", target}, false, std::chrono::seconds(20));
    EXPECT_NE(o.status, 0);
    EXPECT_NE(o.errors.find("its 3 pages"), std::string::npos) << o.errors;
    if (existing) {
      EXPECT_EQ(test::readFileBytes(target), before);
    } else {
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
}

TEST(CommandLineProcess, FormatsQualityAndTheArgumentLog) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "ImageMagick");
  ScratchFolder folder;
  const std::string cwd = folder.file("cwd");
  std::filesystem::create_directory(cwd);
  const std::string photo = folder.file("photo.jpg");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "im = Image.new('RGB', (64, 48), (200, 100, 50))\n"
                              "im.paste((255, 0, 0), (0, 0, 8, 8))\n"
                              "im.save(sys.argv[1], quality=90)\n",
                              photo));
  struct Case {
    std::vector<std::string> options;
    std::string target;
    std::string formatAndQuality;  // ImageMagick's %m and, for JPEG, %Q
  } cases[] = {
      {{}, "a.png", "PNG"},
      {{}, "b.TIFF", "TIFF"},
      {{}, "c.tif", "TIFF"},
      {{}, "d.jpeg", "JPEG 90"},
      {{"-format", "JPG"}, "e.png", "JPEG 90"},
      {{"-quality", "10"}, "f.jpg", "JPEG 10"},
      {{"-quality", "50"}, "g.jpg", "JPEG 50"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"-convert", photo, "-to", folder.file(c.target)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome o = runProgram(folder, cwd, arguments, false, std::chrono::seconds(20));
    EXPECT_EQ(o.status, 0) << c.target << "\n" << o.errors;
    EXPECT_EQ(o.errors.find("argv["), std::string::npos) << o.errors;
    const std::string format = test::captureCommand("identify -format '%m' '" + folder.file(c.target) + "'");
    const std::string quality =
        format == "JPEG" ? " " + test::captureCommand("identify -format '%Q' '" + folder.file(c.target) + "'") : "";
    EXPECT_EQ(format + quality, c.formatAndQuality) << c.target;
  }
  // With -Log the arguments are in the log, one line each.
  const Outcome logged =
      runProgram(folder, cwd, {"-convert", photo, "-to", folder.file("h.png"), "-Log"}, false, std::chrono::seconds(20));
  EXPECT_EQ(logged.status, 0) << logged.errors;
  EXPECT_NE(logged.errors.find("argv[1] = '-convert'"), std::string::npos) << logged.errors;
  EXPECT_NE(logged.errors.find("argv[5] = '-Log'"), std::string::npos) << logged.errors;
  const std::string help = test::captureCommand("'" + programPath() + "' -help");
  EXPECT_NE(help.find("ending .png, .tif\n                            or .tiff chooses PNG or TIFF, .sgi"), std::string::npos)
      << help;
}

}  // namespace
}  // namespace od
