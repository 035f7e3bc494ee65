#include "rozuz_ovezoz/proxy/asset_cache.hpp"

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "support/sandbox.hpp"

namespace asset_cache_test
{

namespace
{

namespace ac = rozuz_ovezoz::proxy::asset_cache;
namespace fs = std::filesystem;

bool has_line(const common::log::ScopedCapture& capture, const std::string& line)
{
    const auto lines = capture.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Sets an entry's age, in seconds, from now.
void age(const fs::path& file, std::chrono::seconds seconds)
{
    fs::last_write_time(file, fs::file_time_type::clock::now() - seconds);
}

std::vector<rozuz_ovezoz::http::Header> content_type(std::string value)
{
    return {{.name = "Content-Type", .value = std::move(value)}};
}

TEST(AssetCacheKey, names_an_entry_by_the_sixteen_hex_digits_of_its_url_hash)
{
    struct Case
    {
        const char* url;
        const char* file;
    };

    const Case cases[] = {
        {"abc", "ef09e0f4895a251d.bin"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ac::asset_cache_key("cache", c.url), std::filesystem::path("cache") / c.file) << c.url;
    }
    // Leading zeros are kept: every name is 16 digits and ".bin".
    for (const char* url : {"", "a", "https://img.game.example/i/portraits/1.png", "0123456789abcdefghijklmnop"})
    {
        const std::string name = ac::asset_cache_key("c", url).filename().string();
        EXPECT_EQ(name.size(), 20U) << url;
        EXPECT_TRUE(name.ends_with(".bin")) << url;
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 16U) << url;
    }
    EXPECT_NE(ac::url_hash("abc"), ac::url_hash("abd"));
}

TEST(AssetCacheFolder, is_v9_under_asset_cache)
{
    EXPECT_EQ(ac::current_folder("/d"), std::filesystem::path("/d/asset-cache/v9"));
}

TEST(AssetCacheHousekeeping, removes_the_superseded_layouts_and_keeps_the_current_one)
{
    test_support::Sandbox box;
    box.write("asset-cache/v8/old.bin", "x");
    box.write("asset-cache/v7/a/b.bin", "x");
    box.write("asset-cache/images/a.bin", "x");
    box.write("asset-cache/assets/a.bin", "x");
    box.write("asset-cache/index.json", "{}");
    box.write("asset-cache/v+1/a.bin", "x");
    box.write("asset-cache/v9/keep.bin", "x");
    // Not a layout this program wrote: a newer format, or a stranger's file.
    for (const char* kept : {"v10/a.bin", "v/a.bin", "vx/a.bin", "V8/a.bin", "stray.bin"})
    {
        box.write(std::string("asset-cache/") + kept, "x");
    }
    common::log::ScopedCapture capture;
    ac::asset_cache_housekeeping(box.path("asset-cache"), box.path("asset-cache/v9"));
    EXPECT_TRUE(std::filesystem::exists(box.path("asset-cache/v9/keep.bin")));
    for (const char* gone : {"v8", "v7", "images", "assets", "index.json", "v+1"})
    {
        EXPECT_FALSE(std::filesystem::exists(box.path("asset-cache") / gone)) << gone;
        EXPECT_TRUE(has_line(
            capture,
            "INFO rozuz_ovezoz::asset_cache: asset cache: removed superseded " + box.path("asset-cache").string() +
                "/" + gone))
            << gone;
    }
    for (const char* kept : {"v10/a.bin", "v/a.bin", "vx/a.bin", "V8/a.bin", "stray.bin"})
    {
        EXPECT_TRUE(std::filesystem::exists(box.path("asset-cache") / kept)) << kept;
    }
}

TEST(AssetCacheHousekeeping, an_absent_root_is_nothing_to_do)
{
    test_support::Sandbox box;
    common::log::ScopedCapture capture;
    ac::asset_cache_housekeeping(box.path("asset-cache"), box.path("asset-cache/v9"));
    EXPECT_TRUE(capture.lines().empty());
}

TEST(AssetCacheRequest, is_a_get_of_an_asset_path)
{
    struct Case
    {
        const char* method;
        const char* path;
        bool cacheable;
    };

    const Case cases[] = {
        {"GET", "/i/a.gif", true},
        {"get", "/i/A.PNG", true},
        {"GET", "/js/items.js?v=3", true},
        {"GET", "/s/f.woff2", true},
        {"GET", "/s/f.ttf", true},
        {"GET", "/i/a.jpeg", true},
        {"GET", "/i/a.svg", true},
        {"GET", "/i/a.ico", true},
        {"GET", "/c/x.css", true},
        {"POST", "/i/a.gif", false},
        {"GET", "/main.php", false},
        {"GET", "/main.php?x=a.gif", false},
        {"GET", "/i/a.gifx", false},
        {"GET", "/js", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ac::is_get_for_page(c.method, c.path), c.cacheable) << c.method << " " << c.path;
    }
}

TEST(AssetCacheEntries, a_stored_answer_is_served_with_its_content_type_and_body)
{
    test_support::Sandbox box;
    const fs::path folder = box.path("v9/o");
    const std::string body = std::string("var a=1;\0\xff\n", 11);
    ac::store_in_asset_cache(
        folder,
        "/js/a.js?v=1",
        body,
        content_type("application/javascript; charset=windows-1251"));
    EXPECT_EQ(
        box.read("v9/o/" + ac::asset_cache_key("", "/js/a.js?v=1").filename().string()),
        "KDAC1\napplication/javascript; charset=windows-1251\n" + body);
    const auto hit = ac::serve_from_asset_cache(folder, "/js/a.js?v=1");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->status, 200);
    EXPECT_EQ(hit->content_type, "application/javascript; charset=windows-1251");
    EXPECT_EQ(hit->body, body);
    // Another query is another entry.
    EXPECT_FALSE(ac::serve_from_asset_cache(folder, "/js/a.js?v=2"));
}

TEST(AssetCacheEntries, a_content_type_is_cleaned_before_it_is_stored)
{
    struct Case
    {
        std::optional<std::string> header;
        std::string stored;
    };

    const Case cases[] = {
        {std::nullopt, "application/octet-stream"},
        {"image/gif", "image/gif"},
        {"text/css\tx", "text/cssx"},
        {std::string("image/\xe9gif"), "application/octet-stream"},
        {"", "application/octet-stream"},
        {std::string(300, 'a'), std::string(255, 'a')},
    };
    for (const auto& c : cases)
    {
        test_support::Sandbox box;
        const auto headers = c.header ? content_type(*c.header) : std::vector<rozuz_ovezoz::http::Header>{};
        ac::store_in_asset_cache(box.path("f"), "/a.gif", "GIF89a", headers);
        const auto hit = ac::serve_from_asset_cache(box.path("f"), "/a.gif");
        ASSERT_TRUE(hit) << c.stored;
        EXPECT_EQ(hit->content_type, c.stored);
        EXPECT_EQ(hit->body, "GIF89a");
    }
}

TEST(AssetCacheEntries, a_file_that_is_not_a_whole_entry_is_a_miss_and_stays)
{
    struct Case
    {
        const char* name;
        std::string contents;
    };

    const Case cases[] = {
        {"empty", ""},
        {"short", "KDAC1\n"},
        {"foreign magic", "KDAX1\ntext/css\nbody"},
        {"other version", "KDAC2\ntext/css\nbody"},
        {"no second line", "KDAC1\ntext/css"},
        {"type past 255 bytes", "KDAC1\n" + std::string(256, 'a') + "\nbody"},
        {"type not UTF-8", "KDAC1\ntext/\xff\nbody"},
        {"type with a control byte", "KDAC1\ntext/\x01css\nbody"},
    };
    for (const auto& c : cases)
    {
        test_support::Sandbox box;
        const fs::path file = ac::asset_cache_key(box.path("f"), "/a.css");
        box.write("f/" + file.filename().string(), c.contents);
        EXPECT_FALSE(ac::serve_from_asset_cache(box.path("f"), "/a.css")) << c.name;
        EXPECT_TRUE(fs::exists(file)) << c.name;
    }
    test_support::Sandbox box;
    box.write("f/" + ac::asset_cache_key("", "/b.css").filename().string(), "KDAC1\n" + std::string(255, 'a') + "\nb");
    EXPECT_TRUE(ac::serve_from_asset_cache(box.path("f"), "/b.css")) << "a type of exactly 255 bytes";
    EXPECT_FALSE(ac::serve_from_asset_cache(box.path("f"), "/absent.css"));
}

TEST(AssetCacheEntries, an_entry_past_seven_days_is_deleted_on_lookup)
{
    test_support::Sandbox box;
    const fs::path folder = box.path("f");
    ac::store_in_asset_cache(folder, "/old.gif", "old", content_type("image/gif"));
    ac::store_in_asset_cache(folder, "/young.gif", "young", content_type("image/gif"));
    ac::store_in_asset_cache(folder, "/future.gif", "future", content_type("image/gif"));
    age(ac::asset_cache_key(folder, "/old.gif"), std::chrono::seconds{604'801});
    age(ac::asset_cache_key(folder, "/young.gif"), std::chrono::days{6});
    age(ac::asset_cache_key(folder, "/future.gif"), -std::chrono::days{30});
    EXPECT_FALSE(ac::serve_from_asset_cache(folder, "/old.gif"));
    EXPECT_FALSE(fs::exists(ac::asset_cache_key(folder, "/old.gif")));
    ASSERT_TRUE(ac::serve_from_asset_cache(folder, "/young.gif"));
    EXPECT_TRUE(ac::serve_from_asset_cache(folder, "/future.gif"));
    // Fetched again, the entry is young once more.
    ac::store_in_asset_cache(folder, "/old.gif", "new", content_type("image/gif"));
    const auto again = ac::serve_from_asset_cache(folder, "/old.gif");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, "new");
}

TEST(AssetCacheEntries, a_store_that_cannot_write_is_logged)
{
    test_support::Sandbox box;
    box.write("blocked", "a file where the folder should be");
    common::log::ScopedCapture capture;
    ac::store_in_asset_cache(box.path("blocked"), "/a.gif", "x", content_type("image/gif"));
    bool warned = false;
    for (const auto& line : capture.lines())
    {
        warned = warned || line.starts_with("WARN rozuz_ovezoz::asset_cache: asset cache: store failed for /a.gif: ");
    }
    EXPECT_TRUE(warned);
}

TEST(AssetCacheFolder, each_local_origin_has_its_own_folder)
{
    const fs::path a = ac::origin_folder("/d/asset-cache/v9", "vivovir://game.localhost");
    const fs::path b = ac::origin_folder("/d/asset-cache/v9", "http://127.0.0.1:4100");
    EXPECT_EQ(a.parent_path(), fs::path("/d/asset-cache/v9"));
    EXPECT_EQ(a.filename().string().size(), 16U);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, ac::origin_folder("/d/asset-cache/v9", "vivovir://game.localhost"));
}

TEST(AssetCacheHousekeeping, prunes_expired_entries_of_every_origin)
{
    test_support::Sandbox box;
    const fs::path current = box.path("asset-cache/v9");
    const fs::path here = ac::origin_folder(current, "vivovir://game.localhost");
    const fs::path gone = ac::origin_folder(current, "http://127.0.0.1:4100");
    ac::store_in_asset_cache(here, "/old.js", "x", {});
    ac::store_in_asset_cache(here, "/new.js", "x", {});
    ac::store_in_asset_cache(gone, "/old.js", "x", {});
    box.write("asset-cache/v9/loose.bin", "x");
    box.write("asset-cache/v9/.bin", "x");
    box.write("asset-cache/v9/old.BIN", "x");
    for (const fs::path& file :
         {ac::asset_cache_key(here, "/old.js"),
          ac::asset_cache_key(gone, "/old.js"),
          current / "loose.bin",
          current / ".bin",
          current / "old.BIN"})
    {
        age(file, std::chrono::seconds{604'800});
    }
    age(ac::asset_cache_key(here, "/new.js"), std::chrono::seconds{604'798});
    common::log::ScopedCapture capture;
    ac::asset_cache_housekeeping(box.path("asset-cache"), current);
    EXPECT_FALSE(fs::exists(ac::asset_cache_key(here, "/old.js")));
    EXPECT_TRUE(fs::exists(ac::asset_cache_key(here, "/new.js")));
    EXPECT_FALSE(fs::exists(gone)) << "an origin folder left empty goes";
    EXPECT_FALSE(fs::exists(current / "loose.bin"));
    EXPECT_TRUE(fs::exists(current / ".bin")) << "a dot name has no extension";
    EXPECT_TRUE(fs::exists(current / "old.BIN"));
    EXPECT_TRUE(has_line(capture, "INFO rozuz_ovezoz::asset_cache: asset cache: pruned 3 expired entries"));
}

TEST(AssetCachePurge, removes_the_folder_and_an_absent_one_is_success)
{
    test_support::Sandbox box;
    box.write("c/v9/a/b.bin", "x");
    EXPECT_TRUE(ac::purge_cache_dir(box.path("c")));
    EXPECT_FALSE(fs::exists(box.path("c")));
    EXPECT_TRUE(ac::purge_cache_dir(box.path("c")));
}

} // namespace

} // namespace asset_cache_test
