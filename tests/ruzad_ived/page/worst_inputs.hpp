#pragma once

// Each page reader beside the marker that, repeated, once made it rescan the
// rest of the page for every occurrence. Shared by the reader time test and
// the reader benchmark.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/record_reader.hpp"
#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/battle/page/log.hpp"
#include "ruzad_ived/plugins/battle/page/parser.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "ruzad_ived/plugins/craft/page/craft_request.hpp"
#include "ruzad_ived/plugins/fair_quests/page/quest.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"
#include "ruzad_ived/plugins/mines/ajax.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"
#include "ruzad_ived/plugins/mines/xml.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/map_xml.hpp"
#include "ruzad_ived/plugins/movement/town.hpp"

namespace keldmark_tests::worst_inputs
{

struct WorstInput
{
    std::string reader;
    std::string marker;
    std::function<void(std::string_view)> read;
    // Around the repeated marker, for readers that need a whole document.
    std::string prefix{};
    std::string suffix{};
};

inline constexpr std::size_t WORST_INPUT_SIZE = 4u << 20;

// `marker` repeated to about `size` bytes.
inline std::string repeated(std::string_view marker, std::size_t size = WORST_INPUT_SIZE)
{
    std::string out;
    out.reserve(size + marker.size());
    while (out.size() < size)
    {
        out += marker;
    }
    return out;
}

// The input a table row reads: its prefix, the repeated marker, its suffix.
inline std::string worst_text(const WorstInput& input, std::size_t size = WORST_INPUT_SIZE)
{
    return input.prefix + repeated(input.marker, size) + input.suffix;
}

inline std::vector<WorstInput> worst_inputs()
{
    namespace page = ruzad_ived::page;
    const auto js_array = [](std::string_view text) {
        (void)page::jsglobals::read_js_array(text, "map");
    };
    const auto map_page = [](std::string_view text) {
        (void)page::parse_map_page(text);
    };
    const auto battle = [](std::string_view text) {
        (void)ruzad_ived::plugins::battle::page::parser::parse_battle_page(text);
    };
    const auto battle_log = [](std::string_view text) {
        (void)ruzad_ived::plugins::battle::page::log::read_battle_page_log(text);
    };
    const auto city = [](std::string_view text) {
        (void)page::city::parse_city_links(text);
    };
    const auto entities = [](std::string_view text) {
        (void)page::text::decode_html_entities(text);
    };
    const auto amount = [](std::string_view text) {
        (void)ruzad_ived::plugins::craft::page::craft_request::parse_amount(text);
    };
    const auto quest = [](std::string_view text) {
        (void)ruzad_ived::plugins::fair_quests::page::quest::parse_quest_choices(text);
    };
    const auto item_use = [](std::string_view text) {
        (void)ruzad_ived::plugins::inventory::page::inventory_use::parse_item_use(text, "Зелье", false);
    };
    namespace movement = ruzad_ived::plugins::movement;
    const auto map_xml = [](std::string_view text) {
        (void)movement::map_xml::read_map_xml(text);
    };
    const auto tiles_bin = [](std::string_view text) {
        (void)movement::map::graph::read_tiles_bin(std::as_bytes(std::span(text.data(), text.size())));
    };
    const auto mine_atlas = [](std::string_view text) {
        (void)ruzad_ived::plugins::mines::xml::parse_mine_atlas(text);
    };
    const auto mine_page = [](std::string_view text) {
        (void)ruzad_ived::plugins::mines::parser::parse_mine_page(text);
    };
    const auto mine_ajax = [](std::string_view text) {
        (void)ruzad_ived::plugins::mines::ajax::parse_mine_ajax(text);
    };
    const auto battle_settings = [](std::string_view text) {
        const auto value = common::record_reader::parse_lenient(text);
        (void)ruzad_ived::plugins::battle::scenario::config::read_battle_settings(value ? &*value : nullptr);
    };
    const auto town = [](std::string_view text) {
        (void)movement::town::read_town(text);
    };
    return {
        {"read_map_xml", "<cell Number=\"1-1\" Label=\"&#1;&#x;\" Bots=\"a:1:2|b:\"/>", map_xml, "<map>", "</map>"},
        {"read_map_xml", "<a>", map_xml},
        {"read_tiles_bin",
         std::string("\x00\x00\x00\x00\x00\x00\x00\x00", 8),
         tiles_bin,
         std::string("KDTM\x03\xff\xff\xff\xff\xff\xff\xff\x7f", 13)},
        {"parse_mine_atlas", "<mine/>", mine_atlas, "<mines>", "</mines>"},
        {"parse_mine_atlas", "<mine>", mine_atlas},
        {"parse_mine_page", "var pg_id", mine_page},
        {"parse_mine_page", "var mine = [1];var pos = [1,1,1,1];var pg_id = 1;var tunnels = [", mine_page},
        {"parse_mine_ajax", "^", mine_ajax},
        {"parse_mine_ajax", "@", mine_ajax, "", "^^^MAIN@1"},
        {"read_battle_settings", "{\"id\":\"x\"},{\"id\":\"people\"},", battle_settings, "{\"groups\":[", "{}]}"},
        {"read_battle_settings",
         "{\"id\":\"m\",\"on\":true},",
         battle_settings,
         "{\"groups\":[{\"id\":\"x\",\"magic\":[",
         "{}]}]}"},
        {"read_town", "[", town},
        {"read_js_array", "var map = [", js_array},
        {"read_js_array", "var map = [\"", js_array},
        {"read_js_array", "var map = ['\\", js_array},
        {"read_js_array", "var map = var map = [[", js_array},
        {"parse_map_page", "var map = [", map_page},
        {"parse_map_page", "var map = [[1,2],[]];var mapbt = [", map_page},
        {"parse_battle_page", "var fight_ty = [", battle},
        {"parse_battle_page", "var fight_ty = [0,0,0,0];var logs = [", battle},
        {"read_battle_page_log", "var logs = [", battle_log},
        {"parse_city_links", "main.php?", city},
        {"parse_city_links", "main.php?go=a&vcode=b&", city},
        {"parse_city_links", "main.php?go=", city},
        {"decode_html_entities", "&#", entities},
        {"decode_html_entities", "&#1", entities},
        {"parse_amount", "var ", amount},
        {"parse_amount", "123\u00A0", amount},
        {"parse_quest_choices", "QSel(1)", quest},
        {"parse_quest_choices", "QSel(1)>", quest},
        {"parse_item_use", "confirm('", item_use},
        {"parse_item_use", "confirm('Зелье location='main.php?act=1", item_use},
        {"parse_item_use", "confirm('Зелье location='", item_use},
    };
}

} // namespace keldmark_tests::worst_inputs
