// The saved-table store and the content area chosen for a device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "records/table_store.hpp"
#include "shell/content_area.hpp"
#include "support/game_fixture.hpp"

using namespace rk;

class StoreTest : public ::testing::Test {
protected:
    std::filesystem::path dir = test::makeTempDir("rk-store");
    records::TableStore store{dir.string()};
    ~StoreTest() override { std::filesystem::remove_all(dir); }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
};

TEST_F(StoreTest, RoundTripKeepsNumbersTextsAndBooleans) {
    records::Table t = {{"volume", 0.4}, {"player1Mallet", "blue"}, {"flag", true}, {"beginner", 12}};
    ASSERT_TRUE(store.save(t, "userDefaults.json"));
    auto back = store.load("userDefaults.json");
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
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(StoreTest, UnwritableFolderGivesFalseAndKeepsTheOldFile) {
    store.save({{"a", 1}}, "t.json");
    if (geteuid() != 0) {
        chmod(dir.c_str(), 0500);
        EXPECT_FALSE(store.save({{"a", 2}}, "t.json"));
        chmod(dir.c_str(), 0700);
        EXPECT_EQ(*store.load("t.json"), records::Table({{"a", 1}}));
    }
    // Root writes anywhere; a folder where the temporary file would go stops it too.
    std::filesystem::create_directory(dir / ".t.json.tmp");
    EXPECT_FALSE(store.save({{"a", 3}}, "t.json"));
    EXPECT_EQ(*store.load("t.json"), records::Table({{"a", 1}}));
}

TEST(StoreMissingFolder, SaveIntoAMissingFolderFails) {
    records::TableStore s("/nonexistent-rinkora-folder/x");
    EXPECT_FALSE(s.save({{"a", 1}}, "t.json"));
}

TEST(ContentArea, FiveCasesAndTheirEdges) {
    struct Case {
        std::string model;
        int pw, ph, w, h;
    };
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
