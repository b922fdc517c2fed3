// Every include of the project's own headers points down its layers: a folder includes only
// itself and the folders below it, so a change low down never needs a change higher up.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The layers, bottom to top. A path belongs to the longest folder of this list it lies in;
// files directly in app/ (the program's main) stand above every other layer.
constexpr std::array<std::string_view, 14> kLayers = {
    "platform",   "halvard",     "app/model", "app/engine", "app/stages", "app/metadata", "app/library",
    "app/uikit",  "app/panels",  "app/shell", "app/dialogs", "app/browser", "plugins",     "app",
};

// Each folder is matched with a trailing slash, so "application/x.h" does not count as lying in
// "app". The longest match wins, so "app/model/MCFile.h" gets index 2 rather than 13, the index of
// "app". Paths outside every layer, such as those under tests/, get no value.
std::optional<size_t> layerOf(const std::string &path)
{
    std::optional<size_t> found;
    size_t foundLength = 0;
    for (size_t i = 0; i < kLayers.size(); ++i) {
        const std::string folder = std::string(kLayers[i]) + '/';
        if (path.compare(0, folder.size(), folder) == 0 && folder.size() > foundLength) {
            found = i;
            foundLength = folder.size();
        }
    }
    return found;
}

// One include that points upward. `line` counts from 1, and the two layer names are kept for the
// failure message.
struct UpwardInclude
{
    std::string file;
    int line = 0;
    std::string included;
    std::string fileLayer;
    std::string includedLayer;
};

// Every include in the source folders under `root` that points up a layer.
std::vector<UpwardInclude> upwardIncludes(const fs::path &root)
{
    // Only quoted includes that start with one of the four top folders match; angle-bracket
    // includes are ignored. Group 1 is the included path.
    static const std::regex include(R"(^\s*#\s*include\s*"((?:app|halvard|platform|plugins)/[^"]+)\")");
    std::vector<UpwardInclude> found;
    for (const char *top : {"platform", "halvard", "app", "plugins"}) {
        // A missing top folder is skipped, so a partial tree like the one built in the test below
        // can be scanned.
        if (!fs::is_directory(root / top))
            continue;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root / top)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file()
                || (extension != ".h" && extension != ".hpp" && extension != ".cpp" && extension != ".c"))
                continue;
            // A path relative to root with forward slashes, so layerOf's prefixes match on every
            // platform.
            const std::string file = fs::relative(entry.path(), root).generic_string();
            const std::optional<size_t> fileLayer = layerOf(file);
            std::ifstream stream(entry.path());
            std::string text;
            int line = 0;
            while (std::getline(stream, text)) {
                ++line;
                std::smatch match;
                if (!std::regex_search(text, match, include))
                    continue;
                const std::string included = match[1];
                const std::optional<size_t> includedLayer = layerOf(included);
                // A file or an include outside every layer is never reported. Includes within the
                // same layer are allowed; only a higher index counts as upward.
                if (fileLayer && includedLayer && *includedLayer > *fileLayer)
                    found.push_back({file, line, included, std::string(kLayers[*fileLayer]),
                                     std::string(kLayers[*includedLayer])});
            }
        }
    }
    return found;
}

fs::path sourceRoot()
{
    // The macro must be defined when this file is compiled.
    return fs::path(QUILLON_SOURCE_DIR);
}

} // namespace

TEST(IncludeLayers, LayerOfAPathIsItsLongestFolder)
{
    EXPECT_EQ(layerOf("app/model/MCFile.h"), 2u);
    EXPECT_EQ(layerOf("app/main.cpp"), kLayers.size() - 1);
    EXPECT_EQ(layerOf("platform/core/MCError.h"), 0u);
    EXPECT_EQ(layerOf("app/browser/x/y.h"), 11u);
    EXPECT_FALSE(layerOf("tests/support/TestSupport.h"));
    EXPECT_FALSE(layerOf("application/x.h")); // a folder name is matched whole
}

TEST(IncludeLayers, FindsAnUpwardIncludeWithItsFileAndLine)
{
    // The process id keeps concurrent runs from sharing a folder.
    const fs::path root = fs::temp_directory_path() / ("quillon-layers-" + std::to_string(::getpid()));
    fs::create_directories(root / "app/model");
    fs::create_directories(root / "app/library");
    std::ofstream(root / "app/model/Low.h") << "#pragma once\n\n#include \"app/library/High.h\"\n";
    std::ofstream(root / "app/library/High.h") << "#pragma once\n#include \"app/model/Low.h\"\n";
    const std::vector<UpwardInclude> found = upwardIncludes(root);
    // The folder is removed before the assertions, so a failing one does not leave it behind.
    fs::remove_all(root);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].file, "app/model/Low.h");
    EXPECT_EQ(found[0].line, 3);
    EXPECT_EQ(found[0].fileLayer, "app/model");
    EXPECT_EQ(found[0].includedLayer, "app/library");
}

TEST(IncludeLayers, EveryIncludePointsDown)
{
    // Without this check, a wrong source root would find nothing and pass.
    ASSERT_TRUE(fs::is_directory(sourceRoot() / "app")) << sourceRoot();
    // Each upward include becomes its own failure, reported as file:line.
    for (const UpwardInclude &up : upwardIncludes(sourceRoot()))
        ADD_FAILURE() << up.file << ':' << up.line << ": " << up.fileLayer << " includes \"" << up.included
                      << "\" of the higher layer " << up.includedLayer;
}
