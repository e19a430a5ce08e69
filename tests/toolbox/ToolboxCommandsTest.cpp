#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ToolboxCommands.h"
#include "support/EngineFixture.h"
#include "toolbox/GridMap.h"

namespace {

const std::string YARD = (hearth::testing::SourceDir() / "tests" / "toolbox" / "maps" / "yard.map").string();

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// The arguments start at the command name; there is no program name in front.
Outcome RunTool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = chimney::toolboxcli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

// Coordinates are row, then column. Costs tie in with tile counts: 19 tiles are 18 unit steps,
// while with --cross 17 tiles are 14 straight steps and 2 diagonals, 14 + 2 x 1.414 = 16.828.
TEST(ToolboxCommands, AnswersOnTheYardMap) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"astar", YARD, "0", "0", "6", "6"}, "found=yes tiles=19 cost=18\n"},
        {{"astar", YARD, "0", "0", "6", "6", "--cross"}, "found=yes tiles=17 cost=16.828\n"},
        {{"astar", YARD, "0", "0", "6", "6", "--cross", "--objects"}, "found=yes tiles=17 cost=16.828\n"},
        {{"tiles", YARD, "0", "0", "6", "6"}, "found=yes tiles=19 turns=2\n"},
        {{"astar", YARD, "0", "0", "1", "1"}, "found=no\n"},  // blocked end point: the search says why
        {{"astar", YARD, "9", "0", "9", "15"}, "found=yes tiles=34 cost=33\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = RunTool(c.args);
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out, c.out) << c.args[0] << " " << c.args[4] << " " << c.args[5];
    }
}

TEST(ToolboxCommands, MazeLineAndDrawing) {
    const Outcome o = RunTool({"maze", "3", "2", "11", "--draw"});
    ASSERT_EQ(o.code, 0) << o.err;
    std::istringstream lines(o.out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    ASSERT_EQ(all.size(), 6u);  // 2 rows: 5 drawing lines, then the summary
    EXPECT_EQ(all[0], "+--+--+--+");
    EXPECT_EQ(all[4], "+--+--+--+");
    EXPECT_EQ(all[3].substr(all[3].size() - 3), "()|");  // the route ends in the bottom-right cell
    // Just the start of the summary is compared, as the number of open walls depends on the seed.
    EXPECT_EQ(all[5].rfind("cells=6 open_walls=", 0), 0u) << all[5];
    EXPECT_EQ(RunTool({"maze", "3", "2", "11"}).out, all[5] + "\n");  // the same seed, the same maze
}

// The cells of a --draw picture that the top-left one reaches through open walls.
size_t ReachedCells(const std::vector<std::string>& picture, int rows, int columns) {
    std::vector<char> seen(static_cast<size_t>(rows * columns), 0);
    std::vector<std::pair<int, int>> todo{{0, 0}};
    seen[0] = 1;
    size_t reached = 0;
    while (!todo.empty()) {
        const auto [r, c] = todo.back();
        todo.pop_back();
        ++reached;
        const std::string& cellLine = picture[static_cast<size_t>(2 * r + 1)];
        const std::string& below = picture[static_cast<size_t>(2 * r + 2)];
        const std::string& above = picture[static_cast<size_t>(2 * r)];
        const auto x = static_cast<size_t>(3 * c);
        const std::pair<bool, std::pair<int, int>> moves[] = {
            {cellLine[x + 3] == ' ', {r, c + 1}}, {cellLine[x] == ' ', {r, c - 1}},
            {below[x + 1] == ' ', {r + 1, c}}, {above[x + 1] == ' ', {r - 1, c}}};
        for (const auto& [open, next] : moves) {
            const auto [nr, nc] = next;
            if (!open || nr < 0 || nc < 0 || nr >= rows || nc >= columns) continue;
            char& mark = seen[static_cast<size_t>(nr * columns + nc)];
            if (!mark) {
                mark = 1;
                todo.push_back(next);
            }
        }
    }
    return reached;
}

// The plain maze stops once the two corners are connected, leaving cells sealed off (about a
// fifth of this one); --perfect links on until every cell is reached: N - 1 open walls, no
// loop, every cell reachable from the first.
TEST(ToolboxCommands, PerfectMazeReachesEveryCell) {
    const auto lines = [](const std::string& text) {
        std::istringstream in(text);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) all.push_back(line);
        return all;
    };
    const Outcome plain = RunTool({"maze", "100", "40", "0", "--draw"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    const auto plainPicture = lines(plain.out);
    EXPECT_LT(ReachedCells(plainPicture, 40, 100), 4000u * 9 / 10);
    const Outcome perfect = RunTool({"maze", "100", "40", "0", "--perfect", "--draw"});
    ASSERT_EQ(perfect.code, 0) << perfect.err;
    const auto picture = lines(perfect.out);
    ASSERT_EQ(picture.size(), 82u);
    EXPECT_EQ(picture.back().rfind("cells=4000 open_walls=3999 route=", 0), 0u) << picture.back();
    EXPECT_EQ(ReachedCells(picture, 40, 100), 4000u);
    for (const auto& size : std::vector<std::vector<std::string>>{{"1", "1"}, {"1", "7"}, {"5", "1"}, {"2", "2"}}) {
        const Outcome small = RunTool({"maze", size[0], size[1], "3", "--perfect"});
        const int cells = std::stoi(size[0]) * std::stoi(size[1]);
        const std::string expected = "cells=" + std::to_string(cells) + " open_walls=" + std::to_string(cells - 1) + " ";
        EXPECT_EQ(small.out.rfind(expected, 0), 0u) << small.out;
    }
}

TEST(ToolboxCommands, RefusesBadInputWithExitOne) {
    hearth::testing::TempDir dir;
    // Binary mode keeps "\n" and "\r\n" as written on each platform. The temporary stream closes
    // at the end of its statement, so the file is complete before a command reads it.
    auto write = [&](const std::string& name, const std::string& text) {
        const auto path = (dir.Path() / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"astar", write("a.map", "type octile\nheight 2\nwidth 3\nmap\n...\n..\n"), "0", "0", "0", "1"},
         "line 6: row of 2 characters, expected 3"},
        {{"astar", write("b.map", "type octile\nheight 2\nwidth 3\nmap\n...\n"), "0", "0", "0", "1"},
         "the map ends after 1 of 2 rows"},
        {{"astar", write("c.map", "type octile\nheight 1\nwidth 3\nmap\n.x.\n"), "0", "0", "0", "1"},
         "line 5: unknown terrain character at column 1"},
        {{"astar", write("d.map", "type octile\nheight -1\nwidth 3\nmap\n"), "0", "0", "0", "1"},
         "line 2: expected \"height"},
        {{"astar", write("e.map", "type octile\nheight 99999999999\nwidth 3\nmap\n"), "0", "0", "0", "1"},
         "line 2: expected \"height"},
        {{"astar", write("f.map", "height 1\nwidth 1\nmap\n.\n"), "0", "0", "0", "1"}, "line 1: expected \"type"},
        // The largest grid a header may promise, then one row: refused as cut short, without
        // first making room for 2^26 cells (the fuzzer's find).
        {{"astar", write("huge.map", "type octile\nheight 2048\nwidth 32768\nmap\n" + std::string(32768, '.') + "\n"), "0", "0", "0", "1"},
         "the map ends after 1 of 2048 rows"},
        {{"astar", write("g.map", "type octile\nheight 1\nwidth 2\nmap\n..\n@@\n"), "0", "0", "0", "1"},
         "line 6: text after the last row"},
        {{"astar", write("h.map", "type octile\nheight 1\nwidth 2\nmaps\n..\n"), "0", "0", "0", "1"},
         "line 4: expected \"map\""},
        {{"astar", (dir.Path() / "missing.map").string(), "0", "0", "0", "1"}, "cannot open"},
        {{"astar", YARD, "0", "0", "10", "0"}, "destination (10, 0) is off the 10 x 16 map"},
        {{"tiles", YARD, "-1", "0", "1", "0"}, "source (-1, 0) is off the 10 x 16 map"},
        {{"astar", YARD, "0", "0", "1", "1x"}, "\"1x\" is not an integer"},
        {{"maze", "0", "5", "1"}, "a maze is 1.."},
    };
    for (const auto& c : cases) {
        const Outcome o = RunTool(c.args);
        EXPECT_EQ(o.code, 1) << c.message;
        // The expected text is a fragment, so it may stand anywhere in the error output.
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
    // A map with Windows line ends and trailing blank lines is fine.
    const auto crlf = write("crlf.map", "type octile\r\nheight 1\r\nwidth 3\r\nmap\r\n.T.\r\n\r\n");
    // The T blocks the single row, and --cross offers no way round it. "found=no" therefore shows
    // that the map was read, since a refused map leaves the output empty.
    EXPECT_EQ(RunTool({"astar", crlf, "0", "0", "0", "2", "--cross"}).out, "found=no\n");
    EXPECT_EQ(RunTool({"astar"}).code, 2);
    EXPECT_EQ(RunTool({"walk", YARD}).code, 2);
    // The same query without --fly exits with 0 above, so the 2 comes from the unknown flag.
    EXPECT_EQ(RunTool({"astar", YARD, "0", "0", "1", "1", "--fly"}).code, 2);
}

}  // namespace
