// The embedded backend's data folder: a damaged database or a folder another server holds is
// refused at start, and nothing in it is touched.
#include "src/SqliteBackend.h"
#include "src/Util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace chimney::services {
namespace {

struct Folder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("chimney-data-" + randomToken().substr(0, 10));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DataFolder, ADamagedDatabaseIsRefusedAndLeftAsItIs) {
    setQuietLog(true);
    Folder folder;
    auto db = folder.path / "services.sqlite3";
    {
        // A real database whose pages are then overwritten in the middle.
        SqliteBackend backend(folder.path.string(), {"board"});
        backend.seedBoard("board", 5000, [](std::int64_t i) { return i; });
    }
    std::string content = readAll(db);
    ASSERT_GT(content.size(), 16384u);
    for (std::size_t i = 8192; i < content.size() - 4096; i += 3) content[i] = '\x5a';
    std::ofstream(db, std::ios::binary | std::ios::trunc) << content;

    EXPECT_THROW(SqliteBackend(folder.path.string(), {"board"}), BackendError);
    EXPECT_EQ(readAll(db), content);

    std::ofstream(db, std::ios::binary | std::ios::trunc) << "not a database at all";
    EXPECT_THROW(SqliteBackend(folder.path.string(), {"board"}), BackendError);
    EXPECT_EQ(readAll(db), "not a database at all");
}

TEST(DataFolder, ANewFolderIsPrivateToTheServer) {
    setQuietLog(true);
    Folder parent;
    auto dir = parent.path / "new";
    SqliteBackend backend(dir.string(), {"board"});
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(dir).permissions() & perms::all, perms::owner_all);
    // The database and its write-ahead files are the server user's alone.
    backend.seedBoard("board", 10, [](std::int64_t i) { return i; });
    for (const char* file : {"services.sqlite3", "services.sqlite3-wal", "services.sqlite3-shm"})
        EXPECT_EQ(std::filesystem::status(dir / file).permissions() & perms::all, perms::owner_read | perms::owner_write) << file;
}

TEST(DataFolder, ASecondServerOnTheSameFolderIsRefused) {
    setQuietLog(true);
    Folder folder;
    {
        SqliteBackend first(folder.path.string(), {"board"});
        EXPECT_THROW(SqliteBackend(folder.path.string(), {"board"}), BackendError);
        EXPECT_TRUE(first.healthy());
    }
    // Once the first has closed, the folder opens again with its data.
    SqliteBackend again(folder.path.string(), {"board"});
    EXPECT_TRUE(again.healthy());
}

}  // namespace
}  // namespace chimney::services
