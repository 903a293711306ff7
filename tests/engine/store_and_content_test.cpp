// The saved-table store and the content area chosen for a device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <set>

#include "records/table_store.hpp"
#include "shell/content_area.hpp"
#include "support/game_fixture.hpp"

using namespace rk;

// Checks the table store against real files in a folder made for each test, and the content area
// rule against a list of screens. The store tests put files in place, call load, read or save,
// then look at the result and at what is left on disk. Together they fix the contract: a save
// replaces the whole file or leaves the old one, text that cannot be decoded is copied to a
// .unreadable file, and what cannot be opened is left alone.
class StoreTest : public ::testing::Test {
protected:
    std::filesystem::path dir = test::makeTempDir("rk-store");
    // Members are initialised in the order they are declared, so dir has to stay above the store
    // built from it.
    records::TableStore store{dir.string()};
    ~StoreTest() override { std::filesystem::remove_all(dir); }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
};

TEST_F(StoreTest, RoundTripKeepsNumbersTextsAndBooleans) {
    records::Table t = {{"volume", 0.4}, {"player1Mallet", "blue"}, {"flag", true}, {"beginner", 12}};
    ASSERT_TRUE(store.save(t, "userDefaults.json"));
    auto back = store.load("userDefaults.json");
    // The test must stop here when nothing was loaded, since the lines below dereference the
    // optional.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
    EXPECT_EQ((*back)["beginner"].get<int>(), 12);
}

TEST_F(StoreTest, BadFilesLoadAsNothing) {
    const std::vector<std::pair<std::string, std::string>> cases = {{"empty", ""},
                                                                    {"truncated", "{\"beginner\": 3, \"interm"},
                                                                    {"array", "[1,2]"},
                                                                    {"number", "5"},
                                                                    {"text", "hello"}};
    for (auto& [name, text] : cases) {
        write(name + ".json", text);
        EXPECT_FALSE(store.load(name + ".json")) << name;
    }
    // For load a missing file and a broken one look the same; read tells them apart by its state.
    EXPECT_FALSE(store.load("missing.json"));
    // The text of an undecodable table survives the save that replaces it.
    store.save({{"beginner", 0}}, "truncated.json");
    std::ifstream kept(dir / "truncated.json.unreadable");
    std::stringstream ss;
    ss << kept.rdbuf();
    EXPECT_EQ(ss.str(), "{\"beginner\": 3, \"interm");
}

TEST_F(StoreTest, SaveReplacesWholeFileAndLeavesNoTemporary) {
    store.save({{"a", 1}, {"b", 2}}, "t.json");
    store.save({{"a", 3}}, "t.json");
    EXPECT_EQ(*store.load("t.json"), records::Table({{"a", 3}}));
    std::set<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
    // The lock file is expected to remain after a save, while a leftover temporary would show up
    // as an extra name.
    EXPECT_EQ(names, (std::set<std::string>{"t.json", ".t.json.lock"}));
}

TEST_F(StoreTest, UnwritableFolderGivesFalseAndKeepsTheOldFile) {
    store.save({{"a", 1}}, "t.json");
    // Root ignores permission bits, so the refusal cannot be tested as root. Mode 0500 stops new
    // files from being made in the folder, and 0700 has to be back before the next save and the
    // clean-up.
    if (geteuid() != 0) {
        chmod(dir.c_str(), 0500);
        EXPECT_FALSE(store.save({{"a", 2}}, "t.json"));
        chmod(dir.c_str(), 0700);
        EXPECT_EQ(*store.load("t.json"), records::Table({{"a", 1}}));
    }
    // Each write has a temporary of its own: what lies at any other name is no obstacle.
    std::filesystem::create_directory(dir / ".t.json.tmp");
    EXPECT_TRUE(store.save({{"a", 3}}, "t.json"));
    EXPECT_EQ(*store.load("t.json"), records::Table({{"a", 3}}));
}

std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(StoreTest, OnlyAnObjectLoads) {
    // The deep list opens 50001 brackets and closes one; the last case is a JSON string that
    // merely contains {}. Each must give an empty object rather than null, so a caller can still
    // look up keys in it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"deep list", "[" + std::string(50000, '[') + "]"},
        {"null", "null"},
        {"a text", "\"{}\""},
    };
    for (auto& [name, text] : cases) {
        write(name + ".json", text);
        const records::TableRead r = store.read(name + ".json");
        EXPECT_EQ(r.state, records::TableState::Undecodable) << name;
        EXPECT_EQ(r.table, records::Table::object()) << name;
        EXPECT_EQ(fileText(dir / (name + ".json.unreadable")), text) << name << ": kept aside";
    }
    // The last member is 2^64 - 1, the largest unsigned 64-bit number, and it still counts as a
    // flat value.
    write("flat.json", R"({"a":1,"b":-2.5,"c":"x","d":true,"e":18446744073709551615})");
    EXPECT_EQ(store.read("flat.json").state, records::TableState::Loaded);
    EXPECT_FALSE(std::filesystem::exists(dir / "flat.json.unreadable"));
}

TEST_F(StoreTest, SaveWritesOnlyFlatTables) {
    store.save({{"a", 1}}, "t.json");
    // A list, an object and null as members, then a list as the whole table: each is refused, and
    // the table saved before stays on disk.
    for (const records::Table& bad : {records::Table{{"a", {1, 2}}}, records::Table{{"a", {{"b", 1}}}},
                                      records::Table{{"a", nullptr}}, records::Table::array()}) {
        EXPECT_FALSE(store.save(bad, "t.json")) << bad.dump();
        EXPECT_EQ(*store.load("t.json"), records::Table({{"a", 1}}));
    }
}

TEST_F(StoreTest, AnUndecodableTableIsKeptAsideEvenWhenSavedOverUnread) {
    write("t.json", R"({"a":[1})");
    // No read came first, so save itself has to look at the old text and set it aside before
    // replacing it.
    EXPECT_TRUE(store.save({{"a", 2}}, "t.json"));
    EXPECT_EQ(fileText(dir / "t.json.unreadable"), R"({"a":[1})");
}

// Ways a table can be there and yet not be read. Each is left exactly as it was.
TEST_F(StoreTest, ATableThatCannotBeOpenedIsNeverWrittenOver) {
    struct Case {
        const char* name;
        std::function<bool(const std::filesystem::path&)> make;  // false: not possible here
    };
    const std::vector<Case> cases = {
        {"no read permission",
         [](const std::filesystem::path& p) {
             std::ofstream(p) << R"({"beginner":4})";
             // Write-only: a store that simply wrote would succeed here and destroy a table it
             // could not read.
             chmod(p.c_str(), 0200);
             return geteuid() != 0;  // root reads it all the same
         }},
        {"a folder",
         [](const std::filesystem::path& p) {
             std::filesystem::create_directory(p);
             return true;
         }},
        {"a pipe", [](const std::filesystem::path& p) { return mkfifo(p.c_str(), 0600) == 0; }},
        {"too big",
         [](const std::filesystem::path& p) {
             // Valid JSON of kMaxTableBytes + 8 bytes, 6 before the filler and 2 after it, so only
             // its size can be the reason to refuse it.
             std::ofstream(p) << "{\"a\":\"" << std::string(records::kMaxTableBytes, 'x') << "\"}";
             return true;
         }},
    };
    namespace fs = std::filesystem;
    for (const auto& c : cases) {
        const fs::path p = dir / (std::string(c.name) + ".json");
        if (!c.make(p)) {
            std::printf("[ SKIPPED  ] %s: not possible as this user\n", c.name);
            continue;
        }
        // Looks at the entry without opening it, which matters for the pipe. A size is taken for
        // regular files only.
        const auto before = fs::symlink_status(p);
        const auto size = before.type() == fs::file_type::regular ? fs::file_size(p) : 0;
        // An ordinary open of a pipe for reading blocks until a writer comes, so the store has to
        // turn it down without waiting.
        EXPECT_EQ(store.read(p.filename()).state, records::TableState::Unopenable) << c.name;
        EXPECT_FALSE(store.save({{"beginner", 0}}, p.filename())) << c.name;
        const auto after = fs::symlink_status(p);
        EXPECT_EQ(after.type(), before.type()) << c.name;
        EXPECT_EQ(after.permissions(), before.permissions()) << c.name;
        if (after.type() == fs::file_type::regular) {
            EXPECT_EQ(fs::file_size(p), size) << c.name;
        }
        EXPECT_FALSE(fs::exists(dir / (p.filename().string() + ".unreadable"))) << c.name << ": nothing copied";
    }
}

TEST_F(StoreTest, ALinkWhereTheTemporaryGoesIsNotFollowed) {
    const auto outside = test::makeTempDir("rk-outside");
    std::ofstream(outside / "victim") << "keep";
    // A save that wrote through this fixed name would follow the link and overwrite victim outside
    // the store's folder.
    std::filesystem::create_symlink(outside / "victim", dir / ".t.json.tmp");
    EXPECT_TRUE(store.save({{"a", 1}}, "t.json"));
    EXPECT_EQ(fileText(outside / "victim"), "keep");
    EXPECT_EQ(*store.load("t.json"), records::Table({{"a", 1}}));
    std::filesystem::remove_all(outside);
}

TEST(StoreMissingFolder, SaveIntoAMissingFolderFails) {
    records::TableStore s("/nonexistent-rinkora-folder/x");
    // Building a store on a missing folder is allowed; the problem shows as false from save, not
    // as an exception.
    EXPECT_FALSE(s.save({{"a", 1}}, "t.json"));
}

TEST(ContentArea, TheModelNamesFirstLettersThenTheScreensShapeChooseTheArea) {
    struct Case {
        std::string model;
        int pw, ph, w, h;
    };
    // Both iPad rows give 360 x 480 whatever their pixels. For iPhone, one pixel row beyond 640 x
    // 960 moves the height from 480 to 568. Other models go by height over width: 1280/720 is
    // 1.78, above 1.72, and gives 570, while 800/480 is 1.67 and gives 512.
    const std::vector<Case> cases = {
        {"iPad", 768, 1024, 360, 480},   {"iPad Air", 1640, 2360, 360, 480},
        {"iPhone", 640, 961, 320, 568},  {"iPhone", 640, 960, 320, 480},
        {"iPod", 640, 1136, 320, 568},   {"iPod", 320, 480, 320, 480},
        {"Pixel", 720, 1280, 320, 570},  {"Pixel", 480, 800, 320, 512},
        {"Pixel", 1000, 1720, 320, 512},  // exactly 1.72 is not above it
        {"ipad", 768, 1024, 320, 512},    // lower case falls through to the ratio
        {"iphone", 720, 1280, 320, 570},
    };
    for (auto& c : cases) {
        auto s = shell::chooseContentArea({c.model, c.pw, c.ph});
        EXPECT_EQ(s.width, c.w) << c.model << " " << c.pw << "x" << c.ph;
        EXPECT_EQ(s.height, c.h) << c.model << " " << c.pw << "x" << c.ph;
    }
}
