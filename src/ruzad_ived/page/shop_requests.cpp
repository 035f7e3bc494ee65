/*
 * Formats the query URLs and form bodies for the shop and market scripts, and holds helpers that
 * choose purchases and dig arguments or links out of page text. Nothing is sent here; the builders
 * only return strings. Page-supplied texts pass through one encoding helper before they enter a
 * request, while numbers and the fixed filters go in as they are. The finders return copies, and
 * nothing when their marker is missing.
 */
#include "ruzad_ived/page/shop_requests.hpp"

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/percent.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"

namespace ruzad_ived::page::shop_requests
{

namespace
{

// Ready-made pairs, inserted unencoded because their '&' and '=' must keep working as separators.
constexpr std::string_view SHOP_FILTER = "minl=0&maxl=33&minp=0&maxp=1000000";
// Ends in a pair with an empty value; the builders put '&' right after it, so it must stay last in
// this text.
constexpr std::string_view MARKET_FILTER = "minl=0&maxl=33&minp=0&maxp=1000000&is_full=0&up_count=";

// A '%' without two hexadecimal digits after it.
bool has_broken_escape(std::string_view value)
{
    // Each '%' is tested on its own, so "%%41" is broken at its first sign although a valid escape
    // follows.
    for (std::size_t at = value.find('%'); at != std::string_view::npos; at = value.find('%', at + 1))
    {
        // The length test comes first and keeps both reads inside the text. "%41" passes, while
        // "%4" and a trailing '%' count as broken.
        if (at + 2 >= value.size() || common::percent::hex_digit(value[at + 1]) < 0 ||
            common::percent::hex_digit(value[at + 2]) < 0)
        {
            return true;
        }
    }
    return false;
}

std::string encoded(std::string_view value)
{
    return util::url_encode_cp1251(value, U'+');
}

// The common form of the two listing requests, which differ in the action alone. `action` is
// inserted unencoded, so it has to be a plain literal such as the callers below pass.
std::string shop_items_url(
    std::string_view action,
    std::uint32_t page_id,
    std::uint32_t category_id,
    std::string_view vcode,
    std::string_view r)
{
    return fmt::format(
        "{}?action={}&pg_id={}&cat_id={}&{}&vcode={}&r={}",
        SHOP,
        action,
        page_id,
        category_id,
        SHOP_FILTER,
        encoded(vcode),
        encoded(r));
}

} // namespace

std::string shop_show_items_url(
    std::uint32_t page_id,
    std::uint32_t category_id,
    std::string_view vcode,
    std::string_view r)
{
    return shop_items_url("shop_show_items", page_id, category_id, vcode, r);
}

std::string inv_show_items_url(
    std::uint32_t page_id,
    std::uint32_t category_id,
    std::string_view vcode,
    std::string_view r)
{
    return shop_items_url("inv_show_items", page_id, category_id, vcode, r);
}

// Unlike the URL builders, the body builders leave out the script path; the caller supplies the
// address.
std::string shop_sell_multiple_body(
    const SellItem& item,
    std::uint32_t count,
    std::uint32_t category_id,
    std::string_view vcode,
    std::uint32_t page_id,
    std::string_view r)
{
    // Rounding happens once, on the total: 4 × 0.125 is sent as 0.50, where rounding the unit
    // price first would give another sum.
    const double total = static_cast<double>(count) * item.unit_price;
    return fmt::format(
        "action=shop_sell_multiple&cat_id={}&{}&uid={}&count={}&totalPrice={:.2f}&vcode={}&pg_id={}&r={}",
        category_id,
        SHOP_FILTER,
        encoded(item.uid),
        count,
        total,
        encoded(vcode),
        page_id,
        encoded(r));
}

// The uid is a number here and needs no encoding; in market_weapons_uid_url it is text and does.
std::string shop_buy_body(
    std::uint32_t category_id,
    std::uint32_t weapon_uid,
    std::string_view vcode,
    std::uint32_t page_id)
{
    return fmt::format(
        "action=shop_buy&cat_id={}&{}&w_uid={}&vcode={}&pg_id={}",
        category_id,
        SHOP_FILTER,
        weapon_uid,
        encoded(vcode),
        page_id);
}

std::string market_weapons_uid_url(
    std::uint32_t category_id,
    std::string_view weapon_uid,
    std::string_view vcode,
    std::string_view r)
{
    return fmt::format(
        "{}?action=show_market_weapons_uid&cat_id={}&w_uid={}&{}&vcode={}&r={}",
        MARKET,
        category_id,
        encoded(weapon_uid),
        MARKET_FILTER,
        encoded(vcode),
        encoded(r));
}

std::string market_weapons_url(std::uint32_t category_id, std::string_view vcode, std::string_view r)
{
    return fmt::format(
        "{}?action=show_market_weapons&cat_id={}&{}&vcode={}&r={}",
        MARKET,
        category_id,
        MARKET_FILTER,
        encoded(vcode),
        encoded(r));
}

// Greedy and not optimal: with a budget of 100, costs 60, 50, 50 pick only the first, though the
// two others would use it up. Costs 50, 80, 30 give indices 0 and 2. The order of the list is thus
// the order of preference.
std::vector<std::size_t> pick_within_budget(std::span<const std::uint32_t> costs, std::uint64_t budget)
{
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < costs.size(); ++i)
    {
        // Testing before subtracting keeps the unsigned budget from wrapping. A cost of 0 is
        // picked even when nothing is left.
        if (costs[i] <= budget)
        {
            picked.push_back(i);
            budget -= costs[i];
        }
    }
    return picked;
}

// The text ends at the ';', not at the bracket, so "slots_inv(1,2);" returns "1,2)" with the
// closing bracket still on it.
std::optional<std::string> find_slots_inv_args(std::string_view page)
{
    constexpr std::string_view CALL = "slots_inv(";
    const auto at = page.find(CALL);
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto start = at + CALL.size();
    const auto end = page.find(';', start);
    if (end == std::string_view::npos)
    {
        return std::nullopt;
    }
    return std::string(page.substr(start, end - start));
}

std::optional<std::string> nth_quoted(std::string_view text, std::size_t n)
{
    const auto pieces = text::split(text, '"');
    // Splitting at the quotes puts the quoted insides at the odd indices: a"b"c"d" splits into a,
    // b, c, d and an empty end, so n = 1 reads index 3, "d". A backslash before a quote has no
    // effect.
    const std::size_t index = 2 * n + 1;
    if (index >= pieces.size())
    {
        return std::nullopt;
    }
    return std::string(pieces[index]);
}

// Each position should lie past the "main.php" of its link, since the extraction looks backwards
// from there for the nearest one. The link is returned as it stands in the page, still encoded;
// decoding serves the comparison only.
std::optional<std::string> find_named_link(
    std::span<const std::size_t> positions,
    std::string_view page,
    std::string_view wanted)
{
    for (const std::size_t at : positions)
    {
        std::string link = ruzad_ived::page::text::extract_main_php_link(page, at);
        // A link without get_id gives an empty optional, which is unequal to any text, so it is
        // skipped as well.
        if (text::query_param(link, "get_id") != "50")
        {
            continue;
        }
        const auto name = text::query_param(link, "wn");
        if (!name)
        {
            continue;
        }
        // A value the game did not encode whole is compared as it stands.
        const std::string decoded = has_broken_escape(*name) ? std::string(*name) : text::percent_decode_text(*name);
        // Only the link's name is normalised here; a `wanted` that was not normalised beforehand
        // may never match. In a value left undecoded, '+' also stays a plus instead of becoming a
        // blank.
        if (names::normalize_name(decoded) == wanted)
        {
            return link;
        }
    }
    return std::nullopt;
}

} // namespace ruzad_ived::page::shop_requests
