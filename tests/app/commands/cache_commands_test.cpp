// The asset cache's size as the settings dialog reads it, and its emptying:
// the current format's entries and those of its origin folders count; older
// formats and other files do not, but go with the rest.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/cache.hpp"
#include "app/commands/dispatch_fixture.hpp"
#include "rozuz_ovezoz/proxy/asset_cache.hpp"

namespace cache_commands_test
{

namespace
{

namespace fs = std::filesystem;
using dispatch_fixture::EngineFixture;
namespace cache = keldmark_lib::commands::cache;
namespace asset_cache = rozuz_ovezoz::proxy::asset_cache;

class CacheCommands : public EngineFixture
{
protected:
    // The engine's own cache folder for the current format. Its parent is the cache root, which
    // may also hold folders of older formats.
    fs::path version_folder()
    {
        return context().asset_cache->folder;
    }

    // `Sandbox::write` is given a path relative to the box, while the cache folders come as full
    // paths, so the box root is taken off first. The content is `bytes` copies of one character,
    // which makes the file size equal to the number passed.
    void put(const fs::path& file, std::size_t bytes)
    {
        fs::create_directories(file.parent_path());
        box.write(fs::relative(file, box.root()).string(), std::string(bytes, 'x'));
    }

    // Two origins with 2 and 3 entries, plus what must not count.
    void fill()
    {
        const auto one = asset_cache::origin_folder(version_folder(), "vivovir://content");
        const auto two = asset_cache::origin_folder(version_folder(), "http://127.0.0.1:4000");
        put(one / "0000000000000001.bin", 10);
        put(one / "0000000000000002.bin", 20);
        put(two / "0000000000000003.bin", 30);
        put(two / "0000000000000004.bin", 40);
        put(two / "0000000000000005.bin", 50);
        // What must not count is 1000 bytes apiece, so a single file counted by mistake lifts the
        // total from 150 to 1150.
        put(two / "notes.txt", 1000);
        // A name that is nothing but the extension is no entry.
        put(two / ".bin", 1000);
        put(version_folder().parent_path() / "v8" / "0000000000000006.bin", 1000);
        put(version_folder() / "index.json", 1000);
    }
};

TEST_F(CacheCommands, no_cache_yet_answers_nothing_and_clearing_it_is_no_error)
{
    EXPECT_EQ(call("get_cache_stats"), R"(ok: {"entries":0,"bytes":0})");
    EXPECT_EQ(call("clear_asset_cache"), R"(ok: {"entries":0,"bytes":0})");
}

TEST_F(CacheCommands, counts_the_entries_of_every_origin_folder_and_nothing_else)
{
    fill();
    // 10 + 20 from the first origin and 30 + 40 + 50 from the second.
    EXPECT_EQ(call("get_cache_stats"), R"(ok: {"entries":5,"bytes":150})");
}

TEST_F(CacheCommands, clearing_removes_every_format_and_every_other_file)
{
    fill();
    EXPECT_EQ(call("clear_asset_cache"), R"(ok: {"entries":0,"bytes":0})");
    // The zeros in the answer would look the same if just the current entries had gone, so the
    // disk is checked as well.
    EXPECT_FALSE(fs::exists(version_folder().parent_path())) << "the whole cache root goes";
    EXPECT_EQ(call("get_cache_stats"), R"(ok: {"entries":0,"bytes":0})");
}

TEST(CacheStats, a_file_in_the_place_of_the_folder_counts_nothing)
{
    test_support::Sandbox box;
    box.write("v9", "not a folder");
    const auto stats = cache::cache_stats(box.path("v9"));
    EXPECT_EQ(stats.entries, 0u);
    EXPECT_EQ(stats.bytes, 0u);
}

TEST(CacheStats, entries_directly_in_the_version_folder_count_too)
{
    test_support::Sandbox box;
    box.write("v9/00000000000000aa.bin", "abc");
    // Two levels below the version folder, past the reach of the count. Counted, it would make 2
    // entries and 3 + 15 = 18 bytes.
    box.write("v9/origin/deeper/00000000000000bb.bin", "nested too deep");
    const auto stats = cache::cache_stats(box.path("v9"));
    EXPECT_EQ(stats.entries, 1u);
    EXPECT_EQ(stats.bytes, 3u);
}

} // namespace

} // namespace cache_commands_test
