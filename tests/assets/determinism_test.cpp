// The generator gives the same bytes on every run, so a rebuild never churns
// the game's files and a review of one run holds for all.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "assets/expected_assets.hpp"

namespace rk::assets_test {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
// string, so the caller checks that it exists first.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Paths are relative to root, so that names from two different folders can be matched.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

TEST(AssetGenerator, SecondRunGivesTheSameBytes) {
    RK_REQUIRE_ASSETS();
#ifndef RK_ASSETGEN
    GTEST_SKIP() << "the build did not say where assetgen is";
#else
    std::string tmpl = (fs::temp_directory_path() / "rk_assetgen_XXXXXX").string();
    // mkdtemp writes the folder's real name over the X's in place, so it needs the string's own
    // buffer.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path again = tmpl;
    const std::string cmd = std::string("\"") + RK_ASSETGEN + "\" \"" + again.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::set<std::string> rerun = filesUnder(again);
    // Guards against a run that wrote little or nothing, which the loop below would pass.
    EXPECT_GT(rerun.size(), gameImages().size());
    for (const std::string& f : rerun) {
        ASSERT_TRUE(fs::exists(fs::path(assetsDir()) / f)) << f << " was not in the build's assets";
        // Compared with == so that a failure prints the file's name and not its bytes.
        EXPECT_TRUE(slurp(fs::path(assetsDir()) / f) == slurp(again / f)) << f << " differs";
    }
    fs::remove_all(again);
#endif
}

}  // namespace
}  // namespace rk::assets_test
