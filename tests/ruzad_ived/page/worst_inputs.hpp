#pragma once

// Each page reader beside the marker that, repeated, once made it rescan the
// rest of the page for every occurrence. Shared by the reader time test and
// the reader benchmark.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/jsglobals.hpp"
#include "ruzad_ived/page/battle/log.hpp"
#include "ruzad_ived/page/battle/parser.hpp"
#include "ruzad_ived/page/city.hpp"
#include "ruzad_ived/page/craft_request.hpp"
#include "ruzad_ived/page/inventory_use.hpp"
#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/quest.hpp"
#include "ruzad_ived/page/text.hpp"

namespace keldmark_tests::worst_inputs
{

struct WorstInput
{
    std::string reader;
    std::string marker;
    std::function<void(std::string_view)> read;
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

inline std::vector<WorstInput> worst_inputs()
{
    namespace page = ruzad_ived::page;
    const auto js_array = [](std::string_view text) {
        (void)ruzad_ived::jsglobals::read_js_array(text, "map");
    };
    const auto map_page = [](std::string_view text) {
        (void)page::parse_map_page(text);
    };
    const auto battle = [](std::string_view text) {
        (void)page::battle::parser::parse_battle_page(text);
    };
    const auto battle_log = [](std::string_view text) {
        (void)page::battle::log::read_battle_page_log(text);
    };
    const auto city = [](std::string_view text) {
        (void)page::city::parse_city_links(text);
    };
    const auto entities = [](std::string_view text) {
        (void)page::text::decode_html_entities(text);
    };
    const auto amount = [](std::string_view text) {
        (void)page::craft_request::parse_amount(text);
    };
    const auto quest = [](std::string_view text) {
        (void)page::quest::parse_quest_choices(text);
    };
    const auto item_use = [](std::string_view text) {
        (void)page::inventory_use::parse_item_use(text, "Зелье", false);
    };
    return {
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
