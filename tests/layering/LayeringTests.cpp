// The house's layering, checked on every build: each folder of source/ and tools/ is one room,
// and a room includes only rooms below it. A room is named by the first folder of an include
// path ("state/Presets.h" is the state room); an include without a folder is the room's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/** The rooms from the bottom up; a room may include those before it. The tools sit above the
    plug-in (they host it, and read its exported C records), "tools" being the programs' own
    files at the top of tools/. */
const std::vector<std::string> order { "engine", "group", "platform", "untrusted", "support", "params", "state", "processor",
                                       "editor", "plugin", "hosting", "render", "artwork", "lv2", "tools" };

/** Rooms that must stay free of the product: they include no room but what the operating system
    provides, and are given what they need to know of the product (the maker's support parts). */
const std::vector<std::string> standalone { "support" };
const std::string operatingSystem = "platform";

int levelOf (const std::string& room)
{
    const auto it = std::find (order.begin(), order.end(), room);
    return it == order.end() ? -1 : (int) (it - order.begin());
}

struct Include
{
    fs::path file;
    int line;
    std::string target;
};

/** The quoted includes of every C++ file below a folder, with the room each file is in. */
std::vector<std::pair<std::string, Include>> includesBelow (const fs::path& top, bool filesAtTopAreARoom)
{
    static const std::regex quoted (R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::pair<std::string, Include>> found;
    for (const auto& entry : fs::recursive_directory_iterator (top))
    {
        const auto ext = entry.path().extension();
        if (! entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        const auto relative = fs::relative (entry.path(), top);
        const bool atTop = relative.parent_path().empty();
        if (atTop && ! filesAtTopAreARoom)
            continue;
        const std::string room = atTop ? top.filename().string() : relative.begin()->string();
        std::ifstream in (entry.path());
        std::string text;
        for (int line = 1; std::getline (in, text); ++line)
        {
            std::smatch m;
            if (std::regex_search (text, m, quoted))
                found.push_back ({ room, { relative, line, m[1].str() } });
        }
    }
    return found;
}

std::vector<std::pair<std::string, Include>> allIncludes()
{
    const fs::path root (TAVREL_PROJECT_ROOT);
    auto all = includesBelow (root / "source", false);
    const auto tools = includesBelow (root / "tools", true);
    all.insert (all.end(), tools.begin(), tools.end());
    return all;
}
} // namespace

TEST (Layering, EveryRoomIsInTheOrder)
{
    for (const auto& [room, include] : allIncludes())
        EXPECT_GE (levelOf (room), 0) << include.file << " is in a room the layering does not know: " << room;
}

TEST (Layering, NoRoomIncludesARoomAboveIt)
{
    int checked = 0;
    for (const auto& [room, include] : allIncludes())
    {
        const auto slash = include.target.find ('/');
        if (slash == std::string::npos)
            continue; // the room's own file
        const auto target = include.target.substr (0, slash);
        const int targetLevel = levelOf (target);
        if (targetLevel < 0)
            continue; // not a room of ours (a generated header, say)
        ++checked;
        EXPECT_LE (targetLevel, levelOf (room)) << include.file << ":" << include.line << " (" << room << ") includes "
                                                 << include.target << ", a room above it";
        if (std::find (standalone.begin(), standalone.end(), room) != standalone.end())
        {
            EXPECT_TRUE (target == room || target == operatingSystem) << include.file << ":" << include.line << " includes " << include.target
                                     << ", but the " << room << " room includes nothing of the product";
        }
    }
    EXPECT_GT (checked, 0) << "no include of a room was found: the check is looking in the wrong place";
}
