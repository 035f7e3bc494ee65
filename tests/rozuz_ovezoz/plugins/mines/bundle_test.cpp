// The mine knowledge bundle: its exact layout, which cells and samples a
// bundle takes, and the source id made once.

#include "rozuz_ovezoz/plugins/mines/bundle.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/sandbox.hpp"

namespace mine_bundle_test
{

namespace
{

namespace mb = rozuz_ovezoz::plugins::mines::bundle;
namespace mt = rozuz_ovezoz::plugins::mines::tiles;
using nlohmann::json;

mt::TileSample sample(std::uint32_t digs, std::uint64_t last)
{
    mt::TileSample out;
    out.digs = digs;
    out.last_ts_ms = last;
    return out;
}

TEST(MineBundleText, an_empty_store_gives_the_fixed_layout)
{
    EXPECT_EQ(
        mb::mine_bundle_text({}, "", "1.1.9", 1700000000000, {}),
        "{\n  \"kind\": \"keldmark.mine-tiles\",\n  \"version\": 2,\n  \"appVersion\": \"1.1.9\",\n  \"exportedAt\": "
        "1700000000000,\n  \"tiles\": {}\n}");
}

TEST(MineBundleText, takes_cells_and_samples_by_time_and_source)
{
    mt::MineTiles store;
    store.source_id = "own";
    store.tiles["1:1:1:1"].kind = mt::TileKind::Good;
    store.tiles["1:1:1:1"].kind_at = 50;
    store.tiles["1:1:2:2"].own = sample(3, 10);
    store.tiles["1:1:2:2"].shared["peer"] = sample(1, 99);
    store.tiles["1:1:2:2"].shared["map:k"] = sample(2, 99);
    store.tiles["1:1:3:3"].shared["map:k"] = sample(5, 99);
    store.tiles["1:1:4:4"].kind_at = 7;
    store.tiles["1:1:5:5"].shared["own"] = sample(4, 99);
    store.tiles["1:1:5:5"].shared["empty"] = sample(0, 99);

    const json all = json::parse(mb::mine_bundle_text(store, "own", "v", 1, {.since = 0, .exclude_source = "map:k"}));
    std::set<std::string> keys;
    for (const auto& [key, cell] : all["tiles"].items())
    {
        keys.insert(key);
    }
    EXPECT_EQ(keys, (std::set<std::string>{"1:1:1:1", "1:1:2:2", "1:1:4:4"}))
        << "a cell known only from the excluded source, or only under the own id or empty, stays out";
    EXPECT_EQ(all["tiles"]["1:1:1:1"], json::parse(R"({"kind":"good","kindAt":50})"));
    EXPECT_EQ(all["tiles"]["1:1:4:4"], json::parse(R"({"kindAt":7})")) << "the time a mark was removed";
    EXPECT_EQ(
        all["tiles"]["1:1:2:2"]["samples"],
        json::parse(
            R"({"own":{"digs":3,"finds":0,"res":{},"last_ts_ms":10},"peer":{"digs":1,"finds":0,"res":{},"last_ts_ms":99}})"));

    const json since =
        json::parse(mb::mine_bundle_text(store, "own", "v", 1, {.since = 20, .exclude_source = "map:k"}));
    EXPECT_EQ(since["tiles"].size(), 1u) << "only the mark set after the push; other sources' changes do not count";
    EXPECT_TRUE(since["tiles"].contains("1:1:1:1"));
}

TEST(MineBundleText, samples_stand_in_byte_order_of_their_ids_the_own_one_included)
{
    mt::MineTiles store;
    store.tiles["1:1:2:2"].own = sample(3, 10);
    store.tiles["1:1:2:2"].shared["map:k"] = sample(1, 99);
    store.tiles["1:1:2:2"].shared["peer"] = sample(2, 99);
    const std::string text = mb::mine_bundle_text(store, "9f00", "v", 1, {});
    const auto own = text.find("\"9f00\"");
    const auto map = text.find("\"map:k\"");
    const auto peer = text.find("\"peer\"");
    ASSERT_NE(own, std::string::npos);
    ASSERT_NE(map, std::string::npos);
    ASSERT_NE(peer, std::string::npos);
    EXPECT_LT(own, map) << text;
    EXPECT_LT(map, peer) << text;
}

TEST(MineBundle, the_source_id_is_made_once_and_saved)
{
    test_support::Sandbox box;
    const auto path = box.path("mine-tiles/k.json");
    std::vector<std::string> emitted;
    auto emit = [&](const json& tiles) {
        emitted.push_back(tiles.dump());
    };
    const json first = json::parse(mb::build_mine_knowledge_bundle(path, "v", 5, {}, emit));
    ASSERT_EQ(emitted.size(), 1u);
    const std::string id = json::parse(emitted[0])["source_id"];
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(first["exportedAt"], 5);
    (void)mb::build_mine_knowledge_bundle(path, "v", 6, {}, emit);
    EXPECT_EQ(emitted.size(), 1u);
    EXPECT_EQ(mt::copy_mine_tiles(path).source_id, id);
    EXPECT_NE(mb::new_source_id(), mb::new_source_id());
}

} // namespace

} // namespace mine_bundle_test
