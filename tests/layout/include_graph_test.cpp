// The layout drawn from the sources' own includes: no folder includes itself round a cycle;
// the system's modules include nothing of pc/ but pc/pc.h; the Linux side's rooms include
// only rooms below their own (texts, picture, far ends, the fronts, the entry points, from
// the bottom up), and the machine includes none of them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::set<std::string> MODULES = {"common", "videotex", "display", "console", "replay",
                                       "serial", "terminal", "porttest"};
// The Linux side's rooms, each above those with a lower number; the fronts share a level
// and include none of each other.
const std::map<std::string, int> LINUX_ROOMS = {
    {"pc/texts", 0},  {"pc/picture", 1}, {"pc/far_ends", 2}, {"pc/host", 3},
    {"pc/export", 3}, {"pc/frames", 3},  {"pc/linux_ports", 3}, {"pc/entry", 4},
};
// Headers of the modules that name hardware only (no state, no code): what the machine's
// models of that hardware may share with the programs.
const std::set<std::string> HARDWARE_NAMES = {"serial/uart_registers.h"};
// Where the system's sources are; tests, benchmarks and the fuzz target may include anything.
const std::set<std::string> SOURCE_TOPS = {"common", "videotex", "display", "console", "replay",
                                           "serial", "terminal", "porttest", "pc"};

struct Include {
    std::string file;      // the including file, from the top of the tree
    std::string header;    // what it includes, as written
};

std::string folder_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<Include> includes_under(const fs::path &root)
{
    std::vector<Include> found;
    for (const std::string &top : SOURCE_TOPS) {
        if (!fs::is_directory(root / top)) continue;
        for (const auto &entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                const std::string mark = "#include \"";
                if (line.rfind(mark, 0) != 0) continue;
                const size_t end = line.find('"', mark.size());
                if (end != std::string::npos) found.push_back({file, line.substr(mark.size(), end - mark.size())});
            }
        }
    }
    return found;
}

// Every fault of the layout, one line each; none when it holds.
std::vector<std::string> layout_faults(const std::vector<Include> &includes)
{
    std::vector<std::string> faults;
    std::map<std::string, std::set<std::string>> arrows;
    for (const Include &i : includes) {
        const std::string from = folder_of(i.file), to = folder_of(i.header);
        const std::string arrow = i.file + " includes " + i.header;
        if (to != from && !to.empty()) arrows[from].insert(to);
        const bool to_pc = to == "pc" || to.rfind("pc/", 0) == 0;
        if (MODULES.count(from) && to_pc && i.header != "pc/pc.h") faults.push_back(arrow + ": a module reaches past pc/pc.h");
        const auto from_room = LINUX_ROOMS.find(from), to_room = LINUX_ROOMS.find(to);
        if (to_room != LINUX_ROOMS.end() && from != to) {
            if (from_room == LINUX_ROOMS.end()) {
                faults.push_back(arrow + ": only the Linux side's rooms include them");
            } else if (to_room->second >= from_room->second) {
                faults.push_back(arrow + ": a room includes one not below it");
            }
        }
        // pc/dos starts the programs: its mains include their drivers.
    const bool from_machine = from == "pc/virtual";
        if (from_machine && MODULES.count(to) && !HARDWARE_NAMES.count(i.header)) {
            faults.push_back(arrow + ": the machine reaches into a program's module");
        }
    }
    // Cycles of folders: a depth-first walk that meets a folder still on its path.
    std::map<std::string, int> state;   // 1: on the path, 2: done
    std::vector<std::string> path;
    std::function<void(const std::string &)> walk = [&](const std::string &folder) {
        state[folder] = 1;
        path.push_back(folder);
        for (const std::string &next : arrows[folder]) {
            if (state[next] == 1) {
                std::string cycle;
                for (size_t k = 0; k < path.size(); ++k) {
                    if (path[k] == next || !cycle.empty()) cycle += path[k] + " -> ";
                }
                faults.push_back("folder cycle: " + cycle + next);
            } else if (state[next] == 0) {
                walk(next);
            }
        }
        path.pop_back();
        state[folder] = 2;
    };
    for (const auto &a : arrows) {
        if (state[a.first] == 0) walk(a.first);
    }
    return faults;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    return text;
}

}  // namespace

TEST(IncludeGraph, TheTreeKeepsItsLayout)
{
    const char *top = getenv("KZ_SOURCE_DIR");
    const fs::path root = top != nullptr ? top : ".";
    const std::vector<Include> includes = includes_under(root);
    // The walk found the tree, not an empty folder.
    ASSERT_GT(includes.size(), 200u);
    EXPECT_EQ(joined(layout_faults(includes)), "");
}

// The check itself, on small made-up trees: each fault it must find, and a sound tree.
TEST(IncludeGraph, EachKindOfFaultIsFound)
{
    struct Case {
        const char *what;
        std::vector<Include> includes;
        size_t faults;
    };
    const Case cases[] = {
        {"sound", {{"pc/entry/a.cpp", "pc/host/b.h"}, {"pc/host/b.cpp", "pc/texts/c.h"},
                   {"replay/r.cpp", "pc/pc.h"}, {"pc/virtual/u.cpp", "serial/uart_registers.h"}}, 0},
        {"a module past pc.h", {{"replay/r.cpp", "pc/virtual/vpc.h"}}, 1},
        {"a room upward", {{"pc/frames/f.h", "pc/entry/command_line.h"}}, 1},
        {"a front into another", {{"pc/export/e.cpp", "pc/host/runtime.h"}}, 1},
        {"the machine into a room", {{"pc/virtual/v.cpp", "pc/texts/t.h"}}, 1},
        {"the machine into a module", {{"pc/virtual/v.cpp", "serial/uart.h"}}, 1},
        {"a cycle of modules", {{"serial/a.cpp", "terminal/b.h"}, {"terminal/b.cpp", "serial/a.h"}}, 1},
    };
    for (const Case &c : cases) {
        const std::vector<std::string> faults = layout_faults(c.includes);
        EXPECT_EQ(faults.size(), c.faults) << c.what << ":\n" << joined(faults);
    }
}
