// No per-user folder to write in: the start says which folder and why, and the game
// plays on with its progress in memory, writing nothing into the folder it was started
// from and reading no settings from it.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/game_fixture.hpp"

namespace rk::test {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = ::popen(("timeout 60 sh -c '" + cmd + "' 2>&1").c_str(), "r");
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int st = ::pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

class NoSavesFolderTest : public GameFixture {
protected:
    fs::path dir = makeTempDir("rk-nohome");
    ~NoSavesFolderTest() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

TEST_F(NoSavesFolderTest, TheStartNamesTheFolderAndNothingIsWrittenWhereTheGameStarted) {
    std::ofstream(dir / "file") << "not a folder";
    fs::create_directories(dir / "ro");
    fs::create_directories(dir / "cwd");
    // A settings file here would be read as the game's own if the start fell back on it.
    std::ofstream(dir / "cwd" / "settings.json") << "{not json";
    int unshared = -1;
    run("unshare -m true", &unshared);
    const bool canMount = geteuid() == 0 && unshared == 0;
    struct Case {
        const char* name;
        bool possible;
        std::string home;   // HOME for the game
        std::string first;  // a command run before it
        std::string folder, reason;
    };
    const std::vector<Case> cases = {
        {"HOME below a file", true, (dir / "file/home").string(), "",
         (dir / "file/home/.local/share/Morv/Rinkora/").string(), "Not a directory"},
        {"HOME on a read-only file system", canMount, (dir / "ro").string(),
         "mount -t tmpfs -o ro none " + (dir / "ro").string(), (dir / "ro/.local/share/Morv/Rinkora/").string(),
         "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.possible) {
            std::printf("note: skipping \"%s\": not possible as this user\n", c.name);
            continue;
        }
        // A solo match writes the wins table and the colours at once.
        std::ofstream(dir / "run.sh") << c.first << "\ncd " << (dir / "cwd").string() << " && HOME=" << c.home
                                      << " exec env -u XDG_DATA_HOME \"" << RK_RINKORA
                                      << "\" --headless --frames 20 --scene 1player\n";
        const std::string cmd = (c.first.empty() ? "sh " : "unshare -m sh ") + (dir / "run.sh").string();
        int status = -1;
        const std::string said = run(cmd, &status);
        EXPECT_EQ(status, 0) << said;
        EXPECT_NE(said.find("progress cannot be saved: " + c.folder + ": " + c.reason), std::string::npos) << said;
        EXPECT_EQ(said.find("settings:"), std::string::npos) << "./settings.json is no settings file\n" << said;
        std::vector<std::string> there;
        for (const auto& e : fs::directory_iterator(dir / "cwd")) there.push_back(e.path().filename());
        EXPECT_EQ(there, std::vector<std::string>{"settings.json"});
    }
}

TEST_F(NoSavesFolderTest, TheTablesLiveInMemoryForTheRun) {
    docs = dir / "file" / "docs";  // below a file: no folder can be made there
    std::ofstream(dir / "file") << "not a folder";
    testing::internal::CaptureStderr();
    boot("1player", {{"difficultyLevel", 0.08}});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("progress cannot be saved: " + docs.string()), std::string::npos) << said;
    EXPECT_EQ(rt->documentsDir(), "");
    frames(15);
    for (int i = 0; i < 7; ++i) {
        find("ball").setPosition(W() / 2, -20);
        frames(1 + 108);
    }
    ASSERT_EQ(scene(), "GameOverScene");
    rt->scenes().gotoScene("Stats", engine::noEffect());
    frames(2);
    EXPECT_EQ(find("beginnerCount").text(), "1") << "the win is kept for the run";
}

}  // namespace
}  // namespace rk::test
