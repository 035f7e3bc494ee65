// The remaining page and reply readers: arena, shop, self and player info,
// treasury, magic tower and doctor.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ruzad_ived/page/arena.hpp"
#include "ruzad_ived/page/mtower.hpp"
#include "ruzad_ived/page/shop.hpp"
#include "ruzad_ived/page/shop_requests.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/clan_treasury/page/treasury.hpp"
#include "ruzad_ived/plugins/doctor/page/doctor.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/player_info/page/player_info.hpp"
#include "ruzad_ived/plugins/player_info/page/self_info.hpp"

// Gives the same input to readers of unrelated pages, raw bytes first and decoded text after, so
// one input is tried against every format here. The calls share no state except at the end, where
// the text is squashed, split at a marker and searched for a named link. Nothing is asserted about
// the results.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace page = ruzad_ived::page;
    // A size of zero gives an empty view, and every reader below still runs on it.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)page::parse_arena_page(bytes);
    (void)page::shop::parse_shop_page(bytes);
    (void)page::shop::parse_shop_reply(bytes);
    (void)ruzad_ived::plugins::player_info::page::self_info::parse_self_info(bytes);
    (void)ruzad_ived::plugins::player_info::page::player_info::parse_player_info(bytes);
    (void)ruzad_ived::plugins::clan_treasury::page::treasury::parse_treasury_page(bytes);
    (void)page::mtower::parse_mtower_offer(bytes);
    (void)page::mtower::parse_time_left_reply(bytes);
    const std::string text = page::text::decode_cp1251(bytes);
    (void)page::shop::read_build_code(text);
    (void)ruzad_ived::plugins::player_info::page::player_info::parse_rating_rows(text);
    (void)ruzad_ived::plugins::clan_treasury::page::treasury::read_treasury_links(text, "take");
    (void)ruzad_ived::plugins::clan_treasury::page::treasury::read_treasury_item_name(text);
    (void)page::mtower::parse_mtower_envelope(text);
    (void)ruzad_ived::plugins::doctor::page::doctor::read_doctor_page(text, 1, true);
    // Kept in a named variable because both the split and the link search use it; were the pieces
    // views, a temporary would leave them dangling.
    const std::string squashed = page::text::squash_html_spaces(text);
    // The split's result goes on to the search together with the very string it was cut from, so
    // the two must stay paired.
    const auto named = ruzad_ived::plugins::inventory::page::inventory::split_at_marker(squashed, "get_id=50");
    (void)page::shop_requests::find_named_link(named, squashed, "сок 100%");
    return 0;
}
