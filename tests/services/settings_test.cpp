// The service settings file: defaults, bad files, bad keys, and secrets kept out of sight.
#include "api/settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "support/game_fixture.hpp"

namespace rk::services {
namespace {

TEST(Settings, MissingFileGivesTheDefaultsSilently) {
    const auto dir = test::makeTempDir();
    std::string err;
    const Settings s = loadSettings((dir / "settings.json").string(), &err);
    // A missing file is normal and gives no message, while an empty one, tested below, is
    // reported.
    EXPECT_EQ(err, "");
    // Comparing the dumps checks many fields at once. Secrets are masked on both sides, so their
    // values play no part here.
    EXPECT_EQ(toJson(s), toJson(Settings{}));
    EXPECT_EQ(s.connectivityPort, 80);
    EXPECT_TRUE(s.gameNetworkReachable);
    EXPECT_EQ(s.shareEndpoint, "");
    std::filesystem::remove_all(dir);
}

TEST(Settings, DefaultIdsHaveTheFormTheServicesExpect) {
    const Settings s;
    // Exact length and lower-case digits only: with n = 4, "ab12" passes while "AB12" and "ab1"
    // fail.
    auto hex = [](const std::string& v, size_t n) {
        return v.size() == n && v.find_first_not_of("0123456789abcdef") == std::string::npos;
    };
    EXPECT_TRUE(hex(s.bannerClientKey, 32));
    EXPECT_TRUE(hex(s.interstitialAppId, 24));
    EXPECT_TRUE(hex(s.interstitialSignature, 40));
    EXPECT_TRUE(hex(s.fullScreenAndroidId, 24));
    EXPECT_TRUE(hex(s.fullScreenIosId, 24));
    // Has to be an ASSERT: the next lines index the first character and cut the string after it.
    // One letter and 14 hex digits make up the 15.
    ASSERT_EQ(s.bannerPublisherId.size(), 15u);
    // The cast matters because isalpha is undefined for a negative char.
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(s.bannerPublisherId[0])));
    EXPECT_TRUE(hex(s.bannerPublisherId.substr(1), 14));
    EXPECT_EQ(s.socialAppId.size(), 15u);
    EXPECT_EQ(s.socialAppId.find_first_not_of("0123456789"), std::string::npos);
}

TEST(Settings, MalformedFileGivesTheDefaultsAndSaysSo) {
    const auto dir = test::makeTempDir();
    // A truncated object, an array, a string and an empty file. The middle two are valid JSON, so
    // the loader must check the type of the root as well as the syntax.
    for (const std::string text : {"{ \"socialAppId\": ", "[1, 2]", "\"text\"", ""}) {
        SCOPED_TRACE(text);
        const auto path = dir / "settings.json";
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the load. Opening it also empties what the previous round wrote.
        std::ofstream(path) << text;
        std::string err;
        const Settings s = loadSettings(path.string(), &err);
        EXPECT_NE(err.find("not a JSON object"), std::string::npos) << err;
        EXPECT_NE(err.find(path.string()), std::string::npos) << err;
        EXPECT_EQ(toJson(s), toJson(Settings{}));
    }
    std::filesystem::remove_all(dir);
}

TEST(Settings, ADeepOrOddFileGivesTheDefaultsAndSaysSo) {
    namespace fs = std::filesystem;
    const auto dir = test::makeTempDir();
    // Built once and captured by reference, so it must outlive the cases below.
    const std::string deep = test::deepJson();
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* said;
    };
    // Opening a pipe that has no writer normally blocks, so a loader that simply opened it would
    // hang the test. The link's target is its own name and never resolves. The last file is
    // well-formed JSON with 2 << 20 = 2,097,152 digits, which leaves size as the reason to refuse
    // it.
    const std::vector<Case> cases = {
        {"100,000 levels deep", [&](const fs::path& p) { std::ofstream(p) << deep; }, "nests deeper than"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "cannot be read"},
        {"a pipe", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, "cannot be read"},
        {"a loop of symbolic links", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, "cannot be read"},
        {"2 MB",
         [](const fs::path& p) { std::ofstream(p) << "{\"socialAppId\":\"" << std::string(2 << 20, '1') << "\"}"; },
         "is larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a path of its own, so a folder, pipe or link left by one is not in the way
        // of the next.
        const auto path = dir / (std::string(c.name) + ".json");
        c.make(path);
        std::string err;
        const Settings s = loadSettings(path.string(), &err);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(toJson(s), toJson(Settings{}));
    }
    fs::remove_all(dir);
}

TEST(Settings, AnUnknownKeyCannotForgeAConsoleLine) {
    // Printed raw, this key would move the cursor up a line and then write a line that looks like
    // the program's own; the million letters after it would flood the console.
    const std::string key = "\u001b[1A\nrinkora: settings deleted" + std::string(1 << 20, 'k');
    std::string err;
    // dump() escapes the control characters and the parser restores them, so the code that builds
    // the message meets the raw bytes.
    parseSettings(nlohmann::json{{key, 1}}.dump(), "test.json", &err);
    EXPECT_EQ(err.find_first_of("\n\x1b"), std::string::npos) << err;
    // Far below the key's length of over a million, so the message can hold only a short piece of
    // it.
    EXPECT_LT(err.size(), 400u);
    EXPECT_NE(err.find("unknown key"), std::string::npos) << err;
}

TEST(Settings, GoodKeysAreTakenAndEachBadKeyKeepsItsDefaultWithAMessageNamingIt) {
    // Four keys are good. The others fail in different ways: wrong type, a number that is refused
    // for its value, a scheme or word that is not accepted, and a name that is not known.
    const std::string text = R"({
        "socialAppId": "123456789012345",
        "connectivityHost": "127.0.0.1",
        "connectivityPort": "80",
        "connectivityTimeoutMs": 600000,
        "shareEndpoint": "ftp://example.org",
        "gameNetworkReachable": "no",
        "fullScreenDelayMs": 250,
        "platform": "android",
        "bannerMode": "sometimes",
        "storePageUrl": 42,
        "colour": "blue"
    })";
    std::string err;
    const Settings s = parseSettings(text, "test.json", &err);
    // Untouched defaults to compare with, so the test need not repeat their values.
    const Settings d;
    EXPECT_EQ(s.socialAppId, "123456789012345");
    EXPECT_EQ(s.connectivityHost, "127.0.0.1");
    EXPECT_EQ(s.fullScreenDelayMs, 250);
    EXPECT_EQ(s.platform, "android");
    EXPECT_EQ(s.connectivityPort, d.connectivityPort);
    EXPECT_EQ(s.connectivityTimeoutMs, d.connectivityTimeoutMs);
    EXPECT_EQ(s.shareEndpoint, d.shareEndpoint);
    EXPECT_EQ(s.gameNetworkReachable, d.gameNetworkReachable);
    EXPECT_EQ(s.bannerMode, d.bannerMode);
    EXPECT_EQ(s.storePageUrl, d.storePageUrl);
    // The quotes are part of the search, so a key counts as named only when it stands whole and
    // quoted in the message.
    for (const char* key : {"connectivityPort", "connectivityTimeoutMs", "shareEndpoint", "gameNetworkReachable",
                            "bannerMode", "storePageUrl", "colour"})
        EXPECT_NE(err.find(std::string("\"") + key + "\""), std::string::npos) << key << " in:\n" << err;
    for (const char* key : {"socialAppId", "connectivityHost", "fullScreenDelayMs", "platform"})
        EXPECT_EQ(err.find(std::string("\"") + key + "\""), std::string::npos) << key << " in:\n" << err;
}

TEST(Settings, SecretsNeverShowInADumpNorInAMessage) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::string sig = "fedcba9876543210fedcba9876543210fedcba98";
    std::string err;
    const Settings s = parseSettings(
        R"({"bannerClientKey": ")" + key + R"(", "interstitialSignature": ")" + sig + R"(", "connectivityPort": 0})",
        "test.json", &err);
    // The parsed settings keep the real values, which the services need; the mask is put on only
    // by toJson.
    EXPECT_EQ(s.bannerClientKey, key);
    EXPECT_EQ(s.interstitialSignature, sig);
    const std::string dump = toJson(s).dump();
    EXPECT_EQ(dump.find(key), std::string::npos);
    EXPECT_EQ(dump.find(sig), std::string::npos);
    EXPECT_EQ(toJson(s)["bannerClientKey"], kMaskedSecret);
    EXPECT_EQ(toJson(s)["interstitialSignature"], kMaskedSecret);
    // A default is masked as well, so the dump does not tell whether the key was changed.
    EXPECT_EQ(toJson(Settings{})["bannerClientKey"], kMaskedSecret);
    EXPECT_EQ(toJson(s)["interstitialAppId"], s.interstitialAppId);  // ids are not secrets

    // A secret of the wrong type is reported by name only.
    err.clear();
    parseSettings(R"({"bannerClientKey": [")" + key + R"("]})", "test.json", &err);
    EXPECT_NE(err.find("\"bannerClientKey\""), std::string::npos);
    EXPECT_EQ(err.find(key), std::string::npos);
}

}  // namespace
}  // namespace rk::services
