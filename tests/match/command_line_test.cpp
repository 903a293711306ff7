// The game's command line: a path that cannot serve stops the start with a message
// naming it, before anything runs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/game_fixture.hpp"

namespace rk::test {
namespace {

// Starts the built game as a child process and judges it from outside, by its exit status, its
// output and the files it leaves behind. Outcome brings the status and text from rinkora() and
// shell() back to the tests, which compare them with what they expect. CommandLineTest supplies a
// temporary folder whose paths are pasted into the command lines. The signal test spawns the game
// directly instead, because it needs the game's own process id.
struct Outcome {
    int status = -1;
    std::string out;  // standard output and error together
};

// Runs the game headless for a few frames; `limits` are shell commands run first.
Outcome rinkora(const std::string& args, const std::string& limits = "") {
    // The time limit turns a start that never ends into a failure of its own.
    const std::string cmd =
        "sh -c '" + limits + " exec timeout 30 \"" RK_RINKORA "\" --headless --frames 3 " + args + "' 2>&1";
    Outcome r;
    // popen passes the line to a shell that strips the single quotes, so neither `args` nor
    // `limits` may contain one; double quotes come through.
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    // Reading to the end before pclose keeps the child from blocking on a full pipe.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = ::pclose(p);
    // The exit code means something only after a normal exit; otherwise -1 matches no status a
    // test expects. A run cut off by timeout exits with 124.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class CommandLineTest : public ::testing::Test {
protected:
    std::filesystem::path dir = makeTempDir("rk-cli");
    // remove_all deletes symbolic links without following them, so the linked source and build
    // folders of the documentation test survive.
    ~CommandLineTest() override { std::filesystem::remove_all(dir); }
    // Only joins the path and creates nothing, so a name can also stand for something missing.
    std::string at(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(CommandLineTest, APathThatCannotServeStopsTheStartAndNamesIt) {
    std::ofstream(dir / "file") << "not a folder";
    std::filesystem::create_directory(dir / "folder");
    // Opening a pipe for reading waits for a writer, so a game that opened it before looking at
    // its type would hang until the time limit.
    mkfifo(at("pipe").c_str(), 0600);
    struct Case {
        std::string args;
        std::string said;
    };
    // A plain file as the parent makes creating the folder fail even for root, whom permission
    // bits would not stop.
    const std::vector<Case> cases = {
        {"--documents " + at("file"), "--documents " + at("file") + ": it is not a folder"},
        {"--documents " + at("file/below"), "--documents " + at("file/below") + ": it cannot be made"},
        {"--script " + at("folder"), "--script " + at("folder") + ": it is a folder"},
        {"--script " + at("missing"), "--script " + at("missing") + ": there is no such file"},
        {"--replay " + at("pipe"), "--replay " + at("pipe") + ": it is not a regular file"},
        {"--assets " + at("file"), "--assets " + at("file") + ": it is not a folder"},
        {"--assets " + at("missing"), "--assets " + at("missing") + ": there is no such folder"},
        {"--settings " + at("folder"), "--settings " + at("folder") + ": it is a folder"},
        {"--settings " + at("missing.json"), "--settings " + at("missing.json") + ": there is no such file"},
    };
    for (const auto& c : cases) {
        // The documents cases give the option twice and expect the second path in the message, so
        // the later one has to count.
        const Outcome r = rinkora("--documents " + at("docs") + " " + c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.args << "\n" << r.out;
    }
    // An empty folder is still a folder, so the expected failure is the lack of assets with status
    // 1, not a bad path with status 2.
    std::filesystem::create_directory(dir / "empty");
    const Outcome bare = rinkora("--documents " + at("docs") + " --assets " + at("empty"));
    EXPECT_EQ(bare.status, 1) << bare.out;
    EXPECT_NE(bare.out.find("no usable assets in " + at("empty")), std::string::npos) << bare.out;

    // Neither `new` nor `docs` exists yet, so both levels have to be made.
    const Outcome fine = rinkora("--documents " + at("new/docs"));
    EXPECT_EQ(fine.status, 0) << fine.out;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "new/docs")) << "a missing documents folder is made";
}

TEST_F(CommandLineTest, AParamThatIsNoKeyValueStopsTheStartAndNamesIt) {
    // One has no equals sign, the other has nothing before it.
    for (const std::string bad : {"difficultyLevel", "=0.08"}) {
        const Outcome r = rinkora("--documents " + at("docs") + " --scene 1player --param " + bad);
        EXPECT_EQ(r.status, 2) << bad << "\n" << r.out;
        EXPECT_NE(r.out.find("--param needs KEY=VALUE, not \"" + bad + "\""), std::string::npos) << r.out;
    }
}

// Runs a shell command line, standard error joined to standard output.
Outcome shell(const std::string& cmd) {
    Outcome r;
    // The single quotes leave `&&` and `$PATH` to the inner shell, so the time limit covers the
    // whole line and not just its first command.
    FILE* p = ::popen(("timeout 30 sh -c '" + cmd + "' 2>&1").c_str(), "r");
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST_F(CommandLineTest, WithoutADisplayTheFirstLineSaysSoAndTheAdviceNamesTheCommandAsTyped) {
    const std::filesystem::path bin = RK_RINKORA;
    // Unsetting these keeps the tester's own desktop, or a video driver already chosen, from
    // standing in for the missing display.
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER ";
    struct Case {
        std::string cmd, typed;
    };
    const std::vector<Case> cases = {
        {noDisplay + bin.string(), bin.string()},
        {"cd " + bin.parent_path().string() + " && " + noDisplay + "./" + bin.filename().string(),
         "./" + bin.filename().string()},
    };
    for (const auto& c : cases) {
        const Outcome r = shell(c.cmd + " --documents " + at("docs"));
        EXPECT_EQ(r.status, 3) << r.out;
        // rfind from position 0 can match only at the very start, so any output before this
        // message fails the test.
        EXPECT_EQ(r.out.rfind("rinkora: no display found", 0), 0u) << "the first line:\n" << r.out;
        // The line break right after the command checks that the advice leaves out the arguments
        // given, such as --documents.
        EXPECT_NE(r.out.find("xvfb-run -s \"-screen 0 720x1280x24\" " + c.typed + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.typed + " --headless --script FILE"), std::string::npos) << r.out;
    }
}

TEST_F(CommandLineTest, HeadlessEndsPromptlyOnSigtermOrCtrlCWithTheSignalsStatusAndItsTablesWhole) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string docs = at("docs-" + std::to_string(sig));
        // A two-player match with no end of its own: it writes its tables as it starts.
        std::vector<std::string> args = {RK_RINKORA, "--headless", "--documents", docs, "--scene", "2player"};
        // The pointers refer into `args`, which must stay unchanged until the spawn; the list has
        // to end with a null.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        // With no shell or timeout in between, `pid` is the game itself and receives the signal
        // directly.
        ASSERT_EQ(posix_spawn(&pid, RK_RINKORA, &io, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&io);
        // Gives the game time to start and write its tables; a signal sent too early could find
        // none.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ::kill(pid, sig);
        int st = 0;
        pid_t done = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // With WNOHANG, waitpid returns 0 while the game runs and its pid once it has ended, so
        // `done` is still 0 only if the deadline passed.
        while ((done = ::waitpid(pid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Kills and reaps the game so that no process outlives the test, then goes on to the next
        // signal.
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            ADD_FAILURE() << "still running 10 s after the signal";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(st)) << "ended by the signal itself, not by the game";
        // The shell's convention: SIGTERM, 15, gives 143 and SIGINT, 2, gives 130.
        EXPECT_EQ(WEXITSTATUS(st), 128 + sig);
        int tables = 0;
        for (const auto& e : std::filesystem::directory_iterator(docs)) {
            if (e.path().extension() != ".json") continue;
            std::ifstream in(e.path());
            // With exceptions turned off, a torn file yields a discarded value, which is not an
            // object and so fails the check below.
            const auto j = nlohmann::json::parse(in, nullptr, false);
            EXPECT_TRUE(j.is_object()) << e.path() << " is whole";
            ++tables;
        }
        // Without this, a folder with no tables at all would pass.
        EXPECT_GT(tables, 0);
    }
}

TEST_F(CommandLineTest, AScriptCommandThatCannotBeDoneStopsTheRunWithItsLine) {
    std::ofstream(dir / "file") << "not a folder";
    // A disk that takes no file over a few kilobytes (the size limit stops root too).
    const std::string fullDisk = "trap \"\" XFSZ; ulimit -f 1;";
    struct Case {
        std::string line, limits, said;
        std::string unwritten;  // a file that must not be there afterwards
    };
    const std::vector<Case> cases = {
        {"1 screenshot " + at("shot.png"), fullDisk, "script line 2: cannot write " + at("shot.png"), at("shot.png")},
        {"1 dump " + at("state.json"), fullDisk, "script line 2: cannot write " + at("state.json"), at("state.json")},
        {"1 screenshot " + at("file/shot.png"), "", "script line 2: cannot write " + at("file/shot.png"), ""},
        {"1 dump " + at("file/state.json"), "", "script line 2: cannot write " + at("file/state.json"), ""},
        {"1 place nothingNamedSo 1 2", "", "script line 2: no object named nothingNamedSo", ""},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / "script.txt") << "# one command\n" << c.line << "\n2 quit\n";
        // The limits are set in the shell that then execs the game, which inherits them. With XFSZ
        // ignored, a write past the limit returns an error instead of killing the process.
        const Outcome r = rinkora("--documents " + at("docs") + " --script " + at("script.txt"), c.limits);
        EXPECT_EQ(r.status, 2) << c.line << "\n" << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.line << "\n" << r.out;
        if (!c.unwritten.empty()) {
            EXPECT_FALSE(std::filesystem::exists(c.unwritten)) << c.line << ": no torn file";
        }
    }
    // Temporary files left beside the targets count as torn output too.
    for (const auto& e : std::filesystem::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// The commands the docs give, run as they are written (rinkora on the PATH, ./build/rinkora
// beside the current folder), so that the docs stay true.
TEST_F(CommandLineTest, TheDocumentedExampleCommandsRunToTheirEnd) {
    const std::filesystem::path src = RK_SOURCE_DIR, bin = RK_RINKORA;
    // The links let the relative paths in the documented commands resolve from the temporary
    // folder, while relative output lands there and not in the source tree.
    std::filesystem::create_directory_symlink(src / "tests", dir / "tests");
    std::filesystem::create_directory_symlink(bin.parent_path(), dir / "build");
    auto lines = [](const std::filesystem::path& file) {
        std::vector<std::string> out;
        std::ifstream in(file);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    };
    // docs/ads.md: the walkthrough's command, an indented line; it writes the screenshots
    // its script names.
    std::string walk;
    // Takes the last line that starts with four spaces and the command, without its indent.
    for (const auto& l : lines(src / "docs/ads.md"))
        if (l.rfind("    rinkora ", 0) == 0) walk = l.substr(4);
    std::vector<std::string> shots;
    for (const auto& l : lines(src / "tests/ads/walkthrough.txt")) {
        // With no `#` in the line, find returns npos and substr keeps the whole line.
        std::istringstream words(l.substr(0, l.find('#')));
        std::string frame, cmd, path;
        if (words >> frame >> cmd >> path && cmd == "screenshot") shots.push_back(path);
    }
    // README.md: the script of the headless section, and the example command after it.
    std::string example;
    {
        // The enclosing block closes this file, so the script is fully written before the commands
        // run.
        std::ofstream script(dir / "my.txt");
        bool seen = false, in = false, done = false;
        for (const auto& l : lines(src / "README.md")) {
            if (l.find("frame 0 is the first frame:") != std::string::npos) seen = true;
            // The first fence after the sentence sets `in`, the second sets `done` and clears
            // `in`; later fences are ignored.
            if (seen && !done && l == "```") {
                done = in;
                in = !in;
                continue;
            }
            if (in) script << l << "\n";
            // The prefix is 10 characters long, so the command runs from index 10 to the next
            // backtick: a closing one at 12 gives 2 characters.
            if (done && example.empty() && l.rfind("Example: `", 0) == 0) example = l.substr(10, l.find('`', 10) - 10);
        }
    }
    // An empty command would leave only variable assignments, which succeed with status 0, and an
    // empty list of shots would check nothing.
    ASSERT_FALSE(walk.empty());
    ASSERT_FALSE(shots.empty());
    ASSERT_FALSE(example.empty());
    struct Case {
        std::string doc, cmd;
        std::vector<std::string> made;
    };
    const std::vector<Case> cases = {{"docs/ads.md", walk, shots},
                                     {"README.md", example, {"out/state.json", "out/shot.png"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc + ": " + c.cmd);
        // The player's own folders stay out of it.
        const Outcome r = shell("cd " + dir.string() + " && HOME=" + at("home") + " TMPDIR=" + dir.string() +
                                " PATH=" + bin.parent_path().string() + ":$PATH " + c.cmd);
        EXPECT_EQ(r.status, 0) << r.out;
        for (const auto& m : c.made) EXPECT_TRUE(std::filesystem::exists(dir / m)) << m;
    }
}

}  // namespace
}  // namespace rk::test
