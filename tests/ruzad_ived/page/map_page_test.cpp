#include "ruzad_ived/page/map_page.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cp1251.hpp"
#include "printers.hpp"
#include "support/fixtures.hpp"

namespace map_page_test
{

namespace
{

namespace page = ruzad_ived::page;
using nlohmann::json;
using page::FinTimeout;
using page::FinTimeoutKind;
using page::MapPage;
using page::MapPos;
using Variant = page::button::PageButtonKind::Variant;

std::expected<MapPage, page::text::PageParseError> parse(std::string_view text)
{
    return page::parse_map_page(common::cp1251::encode(text));
}

std::string error_of(std::string_view text)
{
    const auto read = parse(text);
    return read ? std::string("read") : read.error().text();
}

TEST(ParseMapPage, reads_a_stored_map_page)
{
    const auto read = page::parse_map_page(test_support::load_fixture("page/world_map.html"));
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(read->current_pos, (MapPos{78, 56}));
    const std::vector<page::AdjacentCell> adjacent = {{"w1", 77, 56}, {"e2", 79, 57}};
    EXPECT_EQ(read->adjacents, adjacent);
    EXPECT_EQ(read->outbound_gti, "120");
    EXPECT_EQ(read->outbound_timeout_sec, 120);
    EXPECT_EQ(read->time_of_day, page::TimeOfDay::Night);
    EXPECT_EQ(read->fin_timeout, (FinTimeout{FinTimeoutKind::Transport, 60}));
    EXPECT_EQ(read->message, "Вы устали");
    EXPECT_EQ(read->hpmp, (page::vitals::PageVitals{120, 150, 30, 40, 600, 900}));
    EXPECT_FALSE(read->flag);
    ASSERT_EQ(read->mapbt.size(), 3u);
    EXPECT_EQ(read->mapbt[0].link, "main.php?get_id=56&act=10&go=inf&vcode=vi");
    EXPECT_EQ(read->mapbt[1].kind, page::button::PageButtonKind(Variant::Fis));
    EXPECT_EQ(read->mapbt[1].link, std::nullopt);
    EXPECT_EQ(read->mapbt[2].link, "main.php?get_id=56&act=10&go=dep&vcode=vd&to=5");
}

TEST(ParseMapPage, reads_the_smallest_page)
{
    const auto read = parse("var map = [[1000,1000],[],0]; var mapbt = [];");
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(read->current_pos, (MapPos{78, 46}));
    EXPECT_TRUE(read->adjacents.empty());
    EXPECT_TRUE(read->mapbt.empty());
    EXPECT_EQ(read->outbound_gti, "0");
    EXPECT_EQ(read->outbound_timeout_sec, 0);
    EXPECT_EQ(read->message, std::nullopt);
    EXPECT_EQ(read->fin_timeout, std::nullopt);
    EXPECT_EQ(read->time_of_day, std::nullopt);
    EXPECT_EQ(read->hpmp, std::nullopt);
}

TEST(ParseMapPage, names_the_part_that_does_not_fit)
{
    struct Case
    {
        std::string page;
        std::string error;
    };

    const std::string bt = "var mapbt = [];";
    const std::vector<Case> cases = {
        {"var mapbt = [];", "required marker `map` is absent"},
        {"var map = [[1000,1000],[]];", "required marker `mapbt` is absent"},
        // Both globals are looked for before any shape.
        {"var map = [5];", "required marker `mapbt` is absent"},
        {"var map = [[1000,1000],[]; " + bt, "required marker `map` is absent"},
        {"var map = [];" + bt, "unexpected shape: map[0]"},
        {"var map = [5];" + bt, "unexpected shape: map[0]"},
        {"var map = [[]];" + bt, "unexpected shape: map[0][0]"},
        {"var map = [[922.0,1000],[]];" + bt, "unexpected shape: map[0][0]"},
        {"var map = [[-1,1000],[]];" + bt, "unexpected shape: map[0][0]"},
        {"var map = [[1000],[]];" + bt, "unexpected shape: map[0][1]"},
        {"var map = [[1000,\"9\"],[]];" + bt, "unexpected shape: map[0][1]"},
        {"var map = [[1000,1000]];" + bt, "unexpected shape: map[1]"},
        {"var map = [[1000,1000],5];" + bt, "unexpected shape: map[1]"},
        {"var map = [[1000,1000],[[921,1000,\"a\"]]];" + bt, "unexpected shape: map[1]"},
        {"var map = [[1000,1000],[[1000,1000,7]]];" + bt, "unexpected shape: map[1]"},
        {"var map = [[921,1000],[]];" + bt, "unexpected shape: map[0] coord off the map"},
        {"var map = [[1000,1068],[]];" + bt, "unexpected shape: map[0] coord off the map"},
        // Tested at full width: the low 16 bits of 66458 would be 922.
        {"var map = [[66458,1000],[]];" + bt, "unexpected shape: map[0] coord off the map"},
        {"var map = [[1000,66490],[]];" + bt, "unexpected shape: map[0] coord off the map"},
        {"var map = [[1000,1000],[]]; var mapbt = [5];", "unexpected shape: var mapbt"},
        {"var map = [[1000,1000],[]]; var mapbt = [[\"inf\"]];", "unexpected shape: var mapbt"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(error_of(c.page), c.error) << c.page;
    }
    const auto malformed = parse("var map = [[1000,1000],[x]]; var mapbt = [];");
    ASSERT_FALSE(malformed.has_value());
    EXPECT_TRUE(std::holds_alternative<page::text::PageParseError::MalformedJson>(malformed.error().detail()));
    EXPECT_TRUE(malformed.error().text().starts_with("malformed JSON: var map: ")) << malformed.error().text();
}

TEST(ParseMapPage, maps_the_window_edges)
{
    const auto low = parse("var map = [[922,954],[]]; var mapbt = [];");
    ASSERT_TRUE(low.has_value());
    EXPECT_EQ(low->current_pos, (MapPos{0, 0}));
    const auto high = parse("var map = [[1101,1067],[]]; var mapbt = [];");
    ASSERT_TRUE(high.has_value());
    EXPECT_EQ(high->current_pos, (MapPos{179, 113}));
}

TEST(ParseMapPage, reads_the_travel_timer_message_and_time_of_day)
{
    struct Case
    {
        std::string tail;
        std::string gti;
        std::uint16_t seconds;
    };

    const std::vector<Case> timers = {
        {"70000", "70000", 65535},
        {"-4", "-4", 0},
        {"12.2", "12.2", 13},
        {"\"5\"", "0", 0},
    };
    for (const auto& c : timers)
    {
        const auto read = parse("var map = [[1000,1000],[]," + c.tail + "]; var mapbt = [];");
        ASSERT_TRUE(read.has_value()) << c.tail;
        EXPECT_EQ(read->outbound_gti, c.gti) << c.tail;
        EXPECT_EQ(read->outbound_timeout_sec, c.seconds) << c.tail;
    }

    const auto empty_message = parse("var map = [[1000,1000],[],0,\"day\",[],\"\"]; var mapbt = [];");
    ASSERT_TRUE(empty_message.has_value());
    EXPECT_EQ(empty_message->message, std::nullopt);
    EXPECT_EQ(empty_message->time_of_day, page::TimeOfDay::Day);
    const auto object_day = parse("var map = [[1000,1000],[],0,{\"night\":null}]; var mapbt = [];");
    ASSERT_TRUE(object_day.has_value());
    EXPECT_EQ(object_day->time_of_day, page::TimeOfDay::Night);
}

TEST(ReadFinTimeout, reads_the_transport_and_busy_forms)
{
    struct Case
    {
        std::string value;
        std::optional<FinTimeout> timeout;
    };

    const std::vector<Case> cases = {
        {"[0, 100, 0, 160]", FinTimeout{FinTimeoutKind::Transport, 60}},
        {"[0, 160, 0, 100]", FinTimeout{FinTimeoutKind::Transport, 0}},
        {"[0, 0, \"x\", 70000]", FinTimeout{FinTimeoutKind::Transport, 65535}},
        {"[1, 45]", FinTimeout{FinTimeoutKind::Busy, 45}},
        // Held at 65535, never the low bits (65536 would read as 0).
        {"[2, 65536]", FinTimeout{FinTimeoutKind::Busy, 65535}},
        {"[1]", std::nullopt},
        {"[0, 100, 0]", std::nullopt},
        {"[1, -3]", std::nullopt},
        {"[1, 4.5]", std::nullopt},
        {"[0.5, 1]", std::nullopt},
        {"[]", std::nullopt},
        {"7", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const json value = json::parse(c.value);
        EXPECT_EQ(page::read_fin_timeout(&value), c.timeout) << c.value;
    }
    EXPECT_EQ(page::read_fin_timeout(nullptr), std::nullopt);
    EXPECT_EQ(page::fin_timeout_kind_name(FinTimeoutKind::Busy), "busy");
    EXPECT_EQ(page::fin_timeout_kind_name(FinTimeoutKind::Transport), "transport");
}

} // namespace

} // namespace map_page_test
