/*
 * Checks how a URL becomes a file name in the asset cache and how folders of earlier cache
 * versions are cleared away. The sweep runs on real files in a sandbox, and its captured log lines
 * are counted against what was removed.
 */
#include "rozuz_ovezoz/asset_cache.hpp"

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "support/sandbox.hpp"

namespace
{

namespace ac = rozuz_ovezoz::asset_cache;

TEST(AssetCacheKey, names_an_entry_by_the_sixteen_hex_digits_of_its_url_hash)
{
    struct Case
    {
        const char* url;
        const char* file;
    };

    // A fixed pair pins the hash itself. If the hash changed while the folder stayed v9, entries
    // already stored would no longer be found under their names.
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
        // The first character that is not a lowercase hex digit must be the dot at 16; with the
        // four of ".bin" that makes 20.
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 16U) << url;
    }
    EXPECT_NE(ac::url_hash("abc"), ac::url_hash("abd"));
}

TEST(AssetCacheFolder, is_v9_under_asset_cache)
{
    EXPECT_EQ(ac::current_folder("/d"), std::filesystem::path("/d/asset-cache/v9"));
}

TEST(SweepAssetCache, removes_every_earlier_version_and_keeps_the_current_one)
{
    test_support::Sandbox box;
    box.write("asset-cache/v8/old.bin", "x");
    // The nested folder makes the sweep remove a whole tree, and the stray file below shows that
    // loose files go too.
    box.write("asset-cache/v7/a/b.bin", "x");
    box.write("asset-cache/stray.bin", "x");
    box.write("asset-cache/v9/keep.bin", "x");
    common::log::ScopedCapture capture;
    ac::sweep_asset_cache(box.path("asset-cache"), box.path("asset-cache/v9"));
    EXPECT_TRUE(std::filesystem::exists(box.path("asset-cache/v9/keep.bin")));
    EXPECT_FALSE(std::filesystem::exists(box.path("asset-cache/v8")));
    EXPECT_FALSE(std::filesystem::exists(box.path("asset-cache/v7")));
    EXPECT_FALSE(std::filesystem::exists(box.path("asset-cache/stray.bin")));
    int removed = 0;
    for (const auto& line : capture.lines())
    {
        removed += line.find("asset cache: removed superseded ") != std::string::npos ? 1 : 0;
    }
    // One line for each entry directly under the base: v8, v7 and stray.bin. Files inside a
    // removed folder are not reported separately.
    EXPECT_EQ(removed, 3);
}

TEST(SweepAssetCache, an_absent_base_folder_is_nothing_to_do)
{
    test_support::Sandbox box;
    common::log::ScopedCapture capture;
    // The base folder was never created, and the sweep must neither fail nor log.
    ac::sweep_asset_cache(box.path("asset-cache"), box.path("asset-cache/v9"));
    EXPECT_TRUE(capture.lines().empty());
}

} // namespace
