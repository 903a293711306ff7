// Saved tables shared by processes, written through links, salvaged from what is not
// ours, and saves that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "records/table_store.hpp"
#include "support/game_fixture.hpp"

using namespace rk;
namespace fs = std::filesystem;

namespace {

// Exercises the table store where several processes, links, damaged files or failing writes are
// involved, and ends with a game that reads a damaged win table. Tests arrange a real file system
// state in a folder of their own, run read, save or update, then compare the returned state, the
// bytes on disk and the lines captured from standard error. Child processes report only through
// their exit status, so their checks are boiled down to one true or false. The failure listener is
// shared by the whole process and has to be cleared after each test.
std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class TableSaves : public ::testing::Test {
protected:
    fs::path dir = test::makeTempDir("rk-saves");
    records::TableStore store{dir.string()};
    ~TableSaves() override {
        // The listener set by a test captures a local counter by reference, so it must not stay
        // behind once the test has ended.
        records::setSaveFailureListener({});
        std::error_code ec;
        // A folder left without write permission could not be emptied. The error codes keep a
        // failed clean-up from throwing out of the destructor.
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    void write(const fs::path& p, const std::string& text) const { std::ofstream(p, std::ios::binary) << text; }
    // Looks at the given folder only, not below it, so tests with links ask once for each folder
    // involved.
    std::vector<std::string> temporaries(const fs::path& in) const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(in))
            if (e.path().extension() == ".tmp") found.push_back(e.path().filename());
        return found;
    }
};

// Forks a process that runs body and exits 0 when it gives true.
pid_t inChild(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    // _exit leaves the child at once, without running the parent's exit handlers or flushing its
    // copied output buffers a second time.
    if (pid == 0) ::_exit(body() ? 0 : 1);
    return pid;
}

int exitStatus(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal gives 128 plus its number, as shells do: signal 9 gives 137. It
    // therefore cannot pass for the 0 of success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(TableSaves, TwoProcessesKeepEachOthersWinsAndNoReaderSeesATornTable) {
    const std::string name = "numberOfWins.json";
    // The table has to exist before the reader starts, because the reader takes any state but
    // Loaded as a failure.
    ASSERT_TRUE(store.save({{"beginner", 0}}, name));
    constexpr int kWins = 100;
    auto player = [&](const char* own) {
        return inChild([&, own] {
            const records::TableStore mine(dir.string());
            for (int i = 0; i < kWins; ++i) {
                // update has to read, change and write as one step across processes. With a
                // separate load and save, both players could read 7 and both write 8, and a win
                // would be lost.
                const auto t = mine.update(name, [own](records::Table& w) {
                    w["beginner"] = w.value("beginner", 0) + 1;
                    w[own] = w.value(own, 0) + 1;
                });
                if (!t) return false;
            }
            return true;
        });
    };
    const fs::path stop = dir / "stop";
    const pid_t reader = inChild([&] {
        const records::TableStore mine(dir.string());
        long reads = 0;
        // The reader runs until the stop file appears, so its reads overlap the players' writes.
        // It also fails if it got no read in at all.
        while (!fs::exists(stop)) {
            const records::TableRead r = mine.read(name);
            if (r.state != records::TableState::Loaded || !r.table.contains("beginner")) return false;
            ++reads;
        }
        return reads > 0;
    });
    const pid_t a = player("a"), b = player("b");
    // These are EXPECTs so that a failing player does not end the test before the stop file is
    // written and the reader is waited for.
    EXPECT_EQ(exitStatus(a), 0);
    EXPECT_EQ(exitStatus(b), 0);
    write(stop, "");
    EXPECT_EQ(exitStatus(reader), 0) << "the reader saw the table missing or torn";
    const auto wins = store.load(name);
    ASSERT_TRUE(wins);
    // Both players raise this one count, so 200 means that no update overwrote another.
    EXPECT_EQ((*wins)["beginner"], 2 * kWins);
    EXPECT_EQ((*wins)["a"], kWins);
    EXPECT_EQ((*wins)["b"], kWins);
    EXPECT_TRUE(temporaries(dir).empty());
    EXPECT_FALSE(fs::exists(dir / (name + ".unreadable")));
}

TEST_F(TableSaves, ASaveThatCannotBeWrittenIsSaidOncePerTableAndReason) {
    struct Case {
        const char* name;
        bool possible;
        std::function<void()> make, undo;
    };
    const fs::path gone = dir / "gone";
    const std::vector<Case> cases = {
        // A disk that fills up: the process may write no more bytes.
        {"full disk", true,
         [] {
             ::signal(SIGXFSZ, SIG_IGN);
             // Going over the limit raises SIGXFSZ, which ends the process by default; with the
             // signal ignored the write fails instead. Only the soft limit drops to 2048 bytes, so
             // undo can raise it again.
             const rlimit tiny{2048, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &tiny);
         },
         [] {
             const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &none);
             ::signal(SIGXFSZ, SIG_DFL);
         }},
        {"a folder turned read-only", geteuid() != 0,  // root writes there all the same
         [&] { ::chmod((dir / "sub").c_str(), 0500); }, [&] { ::chmod((dir / "sub").c_str(), 0700); }},
        {"the folder taken away", true, [&] { fs::rename(dir / "sub", gone); }, [&] { fs::rename(gone, dir / "sub"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.possible) {
            std::printf("note: skipping \"%s\": not possible as this user\n", c.name);
            continue;
        }
        // Each case starts from a fresh folder, so nothing from the case before can affect it.
        fs::remove_all(dir / "sub");
        fs::create_directories(dir / "sub");
        const records::TableStore sub((dir / "sub").string());
        // Tables larger than what standard error gets meanwhile: only they meet the full disk.
        const std::string pad(4096, 'x');
        ASSERT_TRUE(sub.save({{"beginner", 4}, {"pad", pad}}, "numberOfWins.json"));
        int told = 0;
        // Set after the first save, which has to succeed, so only the three attempts below are
        // counted.
        records::setSaveFailureListener([&told] { ++told; });
        testing::internal::CaptureStderr();
        c.make();
        const bool saved = sub.save({{"beginner", 5}, {"pad", pad}}, "numberOfWins.json");
        const bool updated = sub.update("numberOfWins.json", [](records::Table& t) { t["beginner"] = 6; }).has_value();
        const bool other = sub.save({{"flag", true}, {"pad", pad}}, "vibrationState.json");
        // The folder has to be usable again before the table is loaded further down, most plainly
        // in the case where it was renamed.
        c.undo();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(saved);
        EXPECT_FALSE(updated);
        EXPECT_FALSE(other);
        // The listener is called for each of the three failures, but standard error gets one line
        // per table: the failed save and update of numberOfWins.json share theirs.
        EXPECT_EQ(told, 3) << "the game hears of every one";
        EXPECT_EQ(occurrences(said, "saved table numberOfWins.json could not be saved ("), 1u) << said;
        EXPECT_EQ(occurrences(said, "saved table vibrationState.json could not be saved ("), 1u) << said;
        // The failed writes must leave the earlier table whole, with 4 and not 5 or 6.
        EXPECT_EQ(*sub.load("numberOfWins.json"), records::Table({{"beginner", 4}, {"pad", pad}}));
        EXPECT_TRUE(temporaries(dir / "sub").empty());
    }
}

TEST_F(TableSaves, ALinkIsReadAndWrittenThroughAndStaysALink) {
    const fs::path elsewhere = dir / "dotfiles";
    fs::create_directories(elsewhere);
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path& table)> make;  // gives the file the link ends at
        bool read;                                            // it held a table
    };
    const std::vector<Case> cases = {
        {"a link to a file in another folder",
         [&](const fs::path& t) {
             write(elsewhere / "a.json", R"({"beginner":4})");
             fs::create_symlink(elsewhere / "a.json", t);
             return elsewhere / "a.json";
         },
         true},
        {"a relative link",
         [&](const fs::path& t) {
             write(elsewhere / "b.json", R"({"beginner":4})");
             // A relative target is resolved from the folder that holds the link, not from the
             // working directory of the process.
             fs::create_symlink("dotfiles/b.json", t);
             return elsewhere / "b.json";
         },
         true},
        {"a link to a link",
         [&](const fs::path& t) {
             write(elsewhere / "c.json", R"({"beginner":4})");
             fs::create_symlink(elsewhere / "c.json", elsewhere / "c-link");
             fs::create_symlink(elsewhere / "c-link", t);
             return elsewhere / "c.json";
         },
         true},
        {"a link to nothing yet",
         [&](const fs::path& t) {
             // The link dangles, so read reports Missing, and the update has to create d.json at
             // the far end.
             fs::create_symlink(elsewhere / "d.json", t);
             return elsewhere / "d.json";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path table = dir / "numberOfWins.json";
        // Removes the link itself, not the file it points to.
        fs::remove(table);
        const fs::path end = c.make(table);
        const records::TableRead r = store.read(table.filename());
        EXPECT_EQ(r.state, c.read ? records::TableState::Loaded : records::TableState::Missing);
        if (c.read) {
            EXPECT_EQ(r.table, records::Table({{"beginner", 4}}));
        }
        // The count goes from 4 to 5 where a table was held, and from the default 0 to 1 behind
        // the dangling link.
        const auto t =
            store.update(table.filename(), [](records::Table& w) { w["beginner"] = w.value("beginner", 0) + 1; });
        ASSERT_TRUE(t);
        // Renaming a new file onto the link's own path would replace the link and leave the file
        // at its end out of date.
        EXPECT_TRUE(fs::is_symlink(table)) << "still a link";
        EXPECT_EQ(records::parseTable(fileText(end)), records::Table({{"beginner", c.read ? 5 : 1}}));
        EXPECT_TRUE(temporaries(elsewhere).empty());
        EXPECT_TRUE(temporaries(dir).empty());
    }
}

TEST_F(TableSaves, ALinkToWhatIsNoTableIsNeitherReadNorWrittenOver) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere / "folder");
    ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
    write(elsewhere / "big", "{\"a\":\"" + std::string(records::kMaxTableBytes, 'x') + "\"}");
    const std::vector<std::pair<std::string, fs::path>> cases = {
        {"a link to a folder", elsewhere / "folder"},
        {"a link to a pipe", elsewhere / "pipe"},
        {"a link to a file over 1 MiB", elsewhere / "big"},
        {"a loop of links", dir / "loop.json"},
    };
    for (const auto& [name, to] : cases) {
        SCOPED_TRACE(name);
        // The loop case needs exactly this name, because its target is loop.json too: the link
        // points to itself.
        const fs::path table = dir / (name == "a loop of links" ? std::string("loop.json") : name + ".json");
        fs::create_symlink(to, table);
        testing::internal::CaptureStderr();
        EXPECT_EQ(store.read(table.filename()).state, records::TableState::Unopenable);
        EXPECT_FALSE(store.save({{"beginner", 0}}, table.filename()));
        // Even an update that changes nothing is refused, since there is no table to start from.
        EXPECT_FALSE(store.update(table.filename(), [](records::Table&) {}));
        const std::string said = testing::internal::GetCapturedStderr();
        // Read, save and update all run into the same obstacle, yet only one line about the table
        // is written.
        EXPECT_EQ(occurrences(said, "saved table " + table.filename().string() + " cannot be read"), 1u) << said;
        EXPECT_TRUE(fs::is_symlink(table));
    }
    // The targets are checked as well: nothing was put into the folder, the pipe is still a pipe,
    // and the big file keeps its 6 + 2 bytes around the filler.
    EXPECT_TRUE(fs::is_empty(elsewhere / "folder"));
    EXPECT_EQ(fs::status(elsewhere / "pipe").type(), fs::file_type::fifo);
    EXPECT_EQ(fs::file_size(elsewhere / "big"), records::kMaxTableBytes + 8);
}

TEST_F(TableSaves, WhatIsNotOursIsKeptAsUnreadableAndSaidOnce) {
    struct Case {
        const char* name;
        std::string text;
        records::TableState state;
        records::Table table;  // as read, and as written back when it had members to drop
    };
    // Text that is not one whole object is Undecodable and gives an empty table. An object with
    // nested or null members is Loaded without them. For the repeated key the last value, 7,
    // stands, yet the original text is still set aside.
    const std::vector<Case> cases = {
        {"NUL bytes and garbage after a table", std::string(R"({"beginner":3})") + std::string(64, '\0') + "junk",
         records::TableState::Undecodable, records::Table::object()},
        {"an empty file", "", records::TableState::Undecodable, records::Table::object()},
        {"text after the object", R"({"beginner":3} {"champ":1})", records::TableState::Undecodable,
         records::Table::object()},
        {"a member that is a list",
         R"({"beginner":3,"intermediate":[1,2],"champ":1})",
         records::TableState::Loaded,
         {{"beginner", 3}, {"champ", 1}}},
        {"a member that is an object",
         R"({"beginner":{"n":3},"champ":1})",
         records::TableState::Loaded,
         {{"champ", 1}}},
        {"a member that is null", R"({"flag":null,"volume":0.5})", records::TableState::Loaded, {{"volume", 0.5}}},
        {"a member nested without end",
         R"({"champ":2,"a":)" + test::deepJson() + "}",
         records::TableState::Loaded,
         {{"champ", 2}}},
        {"a key given twice, the last flat",
         R"({"beginner":[1],"beginner":7})",
         records::TableState::Loaded,
         {{"beginner", 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / "t.json";
        fs::remove(p);
        // A copy left by the case before would make the check for a new one pass without proof.
        fs::remove(dir / "t.json.unreadable");
        write(p, c.text);
        testing::internal::CaptureStderr();
        const records::TableRead first = store.read("t.json");
        // The second read must give the same table and add no second line to standard error.
        const records::TableRead again = store.read("t.json");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(first.state, c.state);
        EXPECT_EQ(first.table, c.table);
        EXPECT_EQ(again.table, c.table);
        ASSERT_TRUE(fs::exists(dir / "t.json.unreadable"));
        EXPECT_EQ(fileText(dir / "t.json.unreadable"), c.text) << "kept byte for byte";
        // The space after the name keeps this from matching a mention of t.json.unreadable.
        EXPECT_EQ(occurrences(said, "saved table t.json "), 1u) << said;
        // Reading alone rewrites a file that had members to drop, while an undecodable one stays
        // in place until something is saved over it.
        if (c.state == records::TableState::Loaded) {
            EXPECT_EQ(records::parseTable(fileText(p)), c.table) << "written back without what was dropped";
        } else {
            EXPECT_EQ(fileText(p), c.text) << "replaced by the next save only";
        }
    }
}

// The rule for a count that is not there applies per key.
class SalvagedWinsTest : public test::GameFixture {};

TEST_F(SalvagedWinsTest, StatsShowTheFlatCountsAndTheNextWinCountsFromZero) {
    // Only the beginner count is damaged, so it alone falls back to 0 and the other two keep their
    // values.
    writeFile("numberOfWins.json", R"({"beginner":[5],"intermediate":2,"champ":3})");
    boot("Stats");
    frames(2);
    EXPECT_EQ(find("beginnerCount").text(), "0");
    EXPECT_EQ(find("intermediateCount").text(), "2");
    EXPECT_EQ(find("champCount").text(), "3");
    // Showing the statistics has already rewritten the file without the damaged key; no zero is
    // stored in its place.
    EXPECT_EQ(table("numberOfWins.json"), records::Table({{"intermediate", 2}, {"champ", 3}}));
    boot("1player", {{"difficultyLevel", 0.08}});
    frames(15);
    // Each round puts the ball at y = -20 and then gives the game time to go on; after the seventh
    // the game is over.
    for (int i = 0; i < 7; ++i) {
        find("ball").setPosition(W() / 2, -20);
        frames(1 + 108);
    }
    ASSERT_EQ(scene(), "GameOverScene");
    // The win counts from the absent key, 0 + 1, and the counts 2 and 3 of the other levels come
    // through the update unchanged.
    EXPECT_EQ(table("numberOfWins.json"), records::Table({{"beginner", 1}, {"intermediate", 2}, {"champ", 3}}));
}

}  // namespace
