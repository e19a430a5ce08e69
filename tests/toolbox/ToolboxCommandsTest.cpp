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

Outcome RunTool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = chimney::toolboxcli::Run(args, out, err);
    return {code, out.str(), err.str()};
}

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
    EXPECT_EQ(all[5].rfind("cells=6 open_walls=", 0), 0u) << all[5];
    EXPECT_EQ(RunTool({"maze", "3", "2", "11"}).out, all[5] + "\n");  // the same seed, the same maze
}

TEST(ToolboxCommands, RefusesBadInputWithExitOne) {
    hearth::testing::TempDir dir;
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
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
    // A map with Windows line ends and trailing blank lines is fine.
    const auto crlf = write("crlf.map", "type octile\r\nheight 1\r\nwidth 3\r\nmap\r\n.T.\r\n\r\n");
    EXPECT_EQ(RunTool({"astar", crlf, "0", "0", "0", "2", "--cross"}).out, "found=no\n");
    EXPECT_EQ(RunTool({"astar"}).code, 2);
    EXPECT_EQ(RunTool({"walk", YARD}).code, 2);
    EXPECT_EQ(RunTool({"astar", YARD, "0", "0", "1", "1", "--fly"}).code, 2);
}

}  // namespace
