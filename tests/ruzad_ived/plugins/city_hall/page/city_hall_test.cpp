/*
 * Runs a text feed through parse_city_hall_orders and checks the header, the order list and the
 * store list it yields. The first non-blank line must hold a city number and two time stamps, and
 * a fault there fails the whole feed with a CityHallFeedError. Later lines are read record by
 * record, and a bad record is dropped without harm to its neighbours. The time stamp and goods
 * kind readers are also tested on their own.
 */
#include "ruzad_ived/plugins/city_hall/page/city_hall.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"

namespace city_hall_test
{

namespace
{

namespace hall = ruzad_ived::plugins::city_hall::page::city_hall;
using hall::CityHallFeedError;
using hall::GoodsKind;

// The parser takes CP1251 bytes while the literals here are UTF-8, so the text is encoded first.
// Names come back as UTF-8 and can be compared with the literals directly.
std::expected<hall::CityHallFeed, CityHallFeedError> parse(std::string_view text)
{
    return hall::parse_city_hall_orders(common::cp1251::encode(text));
}

TEST(ParseCityHallOrders, reads_the_header_orders_and_store)
{
    // A name may contain the separator itself, because the fields around it are counted from both
    // ends. "item,12,Шкура, волка,skin.gif,3,10" has two fields before the name and three after
    // it, so the rest is joined as "Шкура, волка". The upper-case STORE line is ignored, though
    // the kind Resource is read in any case.
    const auto feed = parse("\n  3|01.06.2025 00:00|30.06.2025 23:59:59|extra\r\n"
                            "order|item,12,Шкура, волка,skin.gif,3,10@res,5,Дерево,wood.gif,0,40\n"
                            "store|Resource|Камень|stone.gif|12.5\n"
                            "STORE|item|Лук|bow.gif|1\n"
                            "news|whatever\n"
                            "no bar here\n"
                            "store|item|Меч|Острый|sword.gif|2\n");
    ASSERT_TRUE(feed.has_value()) << hall::feed_error_text(feed.error());
    EXPECT_EQ(feed->city, 3);
    // Midnight in Moscow on 1 June is 21:00 UTC on 31 May, three hours earlier.
    EXPECT_EQ(feed->start_ms, 1748725200000);
    EXPECT_EQ(feed->end_ms, 1751317199000);
    const std::vector<hall::CityHallOrder> orders = {
        {GoodsKind(GoodsKind::Variant::Item), 12, "Шкура, волка", "skin.gif", 3, 10},
        {GoodsKind(GoodsKind::Variant::Resource), 5, "Дерево", "wood.gif", 0, 40},
    };
    EXPECT_EQ(feed->orders, orders);
    const std::vector<hall::CityHallStoreItem> store = {
        {GoodsKind(GoodsKind::Variant::Resource), "Камень", "stone.gif", 12.5},
        {GoodsKind(GoodsKind::Variant::Item), "Меч|Острый", "sword.gif", 2},
    };
    EXPECT_EQ(feed->store, store);
}

TEST(ParseCityHallOrders, skips_malformed_records)
{
    // Of the eight orders the last alone survives, as "+7" reads as 7. The others have too few
    // fields, an empty name or image, an id that is not a number, or an amount that is negative,
    // infinite or no number. The store lines fail in like ways, with nan refused too.
    const auto feed =
        parse("3|01.06.2025 00:00|30.06.2025 23:59\n"
              "order|item,1,a,b,c@item,2,,a.gif,1,2@item,abc,x,a.gif,1,2@item,3,x,a.gif,-1,2@item,4,x,a.gif,inf,2"
              "@item,5,x,a.gif,abc,2@item,6,x,,1,2@item,+7,x,a.gif,1,2\n"
              "store|item|x|a.gif\nstore|item||a.gif|1\nstore|item|x|a.gif|-2\nstore|item|x|a.gif|nan\n");
    ASSERT_TRUE(feed.has_value());
    ASSERT_EQ(feed->orders.size(), 1u);
    EXPECT_EQ(feed->orders[0].id, 7u);
    EXPECT_TRUE(feed->store.empty());
    // A header by itself is a complete feed with empty lists, not an error.
    const auto bare = parse("3|01.06.2025 00:00|30.06.2025 23:59");
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->orders.empty());
    EXPECT_TRUE(bare->store.empty());
}

TEST(ParseCityHallOrders, fails_only_on_the_header)
{
    struct Case
    {
        std::string feed;
        CityHallFeedError error;
    };

    // The city must be present and fit its range, so 300 is refused. A missing third field is a
    // header fault, but an empty one is present and fails as a time stamp. So does 31.06, since
    // June has 30 days.
    const std::vector<Case> cases = {
        {"", CityHallFeedError::EmptyFeed},
        {"\n  \r\n\t\n", CityHallFeedError::EmptyFeed},
        {"300|01.06.2025 00:00|30.06.2025 23:59", CityHallFeedError::MalformedHeaderLine},
        {"|01.06.2025 00:00|30.06.2025 23:59", CityHallFeedError::MalformedHeaderLine},
        {"x|01.06.2025 00:00|30.06.2025 23:59", CityHallFeedError::MalformedHeaderLine},
        {"3|01.06.2025 00:00", CityHallFeedError::MalformedHeaderLine},
        {"3|31.06.2025 00:00|01.07.2025 00:00", CityHallFeedError::MalformedPeriodStamp},
        {"3|01.06.2025 00:00|", CityHallFeedError::MalformedPeriodStamp},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(parse(c.feed), std::unexpected(c.error)) << c.feed;
    }
    EXPECT_EQ(hall::feed_error_text(CityHallFeedError::EmptyFeed), "empty feed");
    EXPECT_EQ(hall::feed_error_text(CityHallFeedError::MalformedHeaderLine), "malformed header line");
    EXPECT_EQ(hall::feed_error_text(CityHallFeedError::MalformedPeriodStamp), "malformed period stamp");
}

TEST(ParseGameDatetime, reads_moscow_time)
{
    struct Case
    {
        std::string text;
        std::optional<std::int64_t> ms;
    };

    // The seconds are optional, and single digits and plus signs are accepted. Years run from 2000
    // to 2100, both included, and days are checked against the month: 29.02 passes in 2024, a leap
    // year, and fails in 2025. 01.01.2000 03:00 in Moscow is midnight UTC, or 946684800000.
    const std::vector<Case> cases = {
        {"01.06.2025 00:00", 1748725200000},  {" 30.06.2025   23:59:59 ", 1751317199000},
        {"+1.+6.2025 0:0", 1748725200000},    {"01.01.2000 03:00", 946684800000},
        {"29.02.2024 12:00", 1709197200000},  {"31.12.2100 23:59:59", 4133969999000},
        {"29.02.2025 12:00", std::nullopt},   {"31.04.2025 12:00", std::nullopt},
        {"00.05.2025 12:00", std::nullopt},   {"01.13.2025 12:00", std::nullopt},
        {"01.01.1999 12:00", std::nullopt},   {"01.01.2101 12:00", std::nullopt},
        {"01.06.2025", std::nullopt},         {"01.06.2025 24:00", std::nullopt},
        {"01.06.2025 12:60", std::nullopt},   {"01.06.2025 12:00:60", std::nullopt},
        {"01.06.2025 12", std::nullopt},      {"01.06.2025 12:00:00:00", std::nullopt},
        {"01.06.2025.1 12:00", std::nullopt}, {"01.06 12:00", std::nullopt},
        {"01.-6.2025 12:00", std::nullopt},   {"", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(hall::parse_game_datetime(c.text), c.ms) << c.text;
    }
}

TEST(ParseGoodsKind, knows_items_and_resources_in_any_case)
{
    EXPECT_EQ(hall::parse_goods_kind(" ITEM "), GoodsKind(GoodsKind::Variant::Item));
    EXPECT_EQ(hall::parse_goods_kind("Res"), GoodsKind(GoodsKind::Variant::Resource));
    EXPECT_EQ(hall::parse_goods_kind("resource"), GoodsKind(GoodsKind::Variant::Resource));
    // An unknown word is kept as trimmed text instead of being refused. "resources" is such a
    // word, which shows that the whole word is compared and not its beginning.
    EXPECT_EQ(hall::parse_goods_kind(" gold ").text(), "gold");
    EXPECT_EQ(hall::parse_goods_kind("").text(), "");
    EXPECT_EQ(hall::parse_goods_kind("resources").text(), "resources");
    EXPECT_EQ(hall::parse_goods_kind("item").text(), "item");
}

} // namespace

} // namespace city_hall_test
