/*
 * Reads the shop's ajax replies and whole shop pages into plain structs by searching for fixed
 * markers. The two parse functions take raw windows-1251 bytes and decode them first; the other
 * readers work on text that is already decoded, since their Cyrillic labels are compared byte for
 * byte. Failures in the parse functions name what was missing or misshapen, while the smaller
 * readers just return nothing. No state is kept between calls, and results own their strings, so
 * they outlive the decoded buffer.
 */
#include "ruzad_ived/page/shop.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/json_fields.hpp"

namespace ruzad_ived::page::shop
{

namespace
{

using text::PageParseError;

// Four carets make five segments, the last being the items. parse_shop_reply stops cutting there,
// so later carets stay inside the items.
constexpr std::size_t REPLY_SEGMENTS = 5;

// Gives at least one piece: "a@@b" becomes "a", "" and "b", and an empty text becomes one empty
// string. The pieces are copies, not views into the text.
std::vector<std::string> split_at(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    while (true)
    {
        const auto at = text.find(separator);
        pieces.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
        {
            return pieces;
        }
        text.remove_prefix(at + 1);
    }
}

// The 32-bit maximum handed to the parser is what the narrowing cast relies on; change both
// together.
std::optional<std::uint32_t> shop_number(std::string_view text)
{
    const auto value = json_fields::parse_plus_decimal(text, std::numeric_limits<std::uint32_t>::max());
    return value ? std::optional(static_cast<std::uint32_t>(*value)) : std::nullopt;
}

} // namespace

// The layout is head ^ basic_act ^ marker ^ status, optionally followed by ^ items. The marker
// segment is only counted, its content is not looked at. The segments are views into `decoded`, so
// everything put into the reply is copied.
std::expected<ShopReply, PageParseError> parse_shop_reply(std::string_view bytes)
{
    const std::string decoded = text::decode_cp1251(bytes);
    std::string_view rest = decoded;
    std::vector<std::string_view> segments;
    // Runs until four segments are cut or the carets run out. With "a^b^c^OK@^x^y" it leaves "x^y"
    // in `rest`.
    while (segments.size() + 1 < REPLY_SEGMENTS)
    {
        const auto caret = rest.find('^');
        if (caret == std::string_view::npos)
        {
            break;
        }
        segments.push_back(rest.substr(0, caret));
        rest.remove_prefix(caret + 1);
    }
    // After four carets the rest is the items; before that it ends the
    // last segment found.
    const bool has_items = segments.size() + 1 == REPLY_SEGMENTS;
    if (!has_items)
    {
        segments.push_back(rest);
    }
    // From here there are one to four segments, because a text without any caret still gives one.
    // Four are enough: a reply that ends at its status is accepted and has empty items.
    switch (segments.size())
    {
        case 1:
            return std::unexpected(PageParseError::unexpected_shape("shop reply has no basic_act block"));
        case 2:
            return std::unexpected(PageParseError::unexpected_shape("shop reply has no items marker"));
        case 3:
            return std::unexpected(PageParseError::unexpected_shape("shop reply has no status"));
        default:
            break;
    }

    ShopReply reply;
    const auto head = split_at(segments[0], '@');
    // Bounded on both sides: a fourth "@" field is dropped, and a shorter head leaves the
    // remaining entries empty.
    for (std::size_t i = 0; i < reply.head.size() && i < head.size(); ++i)
    {
        reply.head[i] = head[i];
    }

    const std::string_view status = segments[3];
    if (status.starts_with("ERROR@"))
    {
        // 6 is the length of "ERROR@". The error is set even when nothing follows the prefix, so a
        // refusal is told by the presence of the value, not by its text. Reading goes on
        // afterwards, so a refusal also carries its basic_act and items.
        reply.error = std::string(text::trim(status.substr(6)));
    }
    else if (!status.starts_with("OK@"))
    {
        return std::unexpected(PageParseError::unexpected_shape("shop reply status is neither OK@ nor ERROR@"));
    }

    // An empty segment still yields one empty string, so this list has at least one entry.
    reply.basic_act = split_at(segments[1], '@');
    if (has_items)
    {
        reply.items = std::string(rest);
    }
    return reply;
}

// A missing array, a missing element and an element that is not a string all give nothing, and a
// caller cannot tell them apart.
std::optional<std::string> read_build_code(std::string_view page)
{
    const auto build = json_fields::find_js_value(page, "build", '[', ']');
    if (!build)
    {
        return std::nullopt;
    }
    const auto code = json_fields::string_view_of(json_fields::element(*build, 9));
    if (!code)
    {
        return std::nullopt;
    }
    return std::string(*code);
}

// pg_id is read before basic_act, so a page lacking both reports pg_id. Both are required, while
// the building code may be absent without failing the page.
std::expected<ShopPage, PageParseError> parse_shop_page(std::string_view bytes)
{
    const std::string page = text::decode_cp1251(bytes);
    // Shared by three failures: no name, no '=' after it, and no readable number. All report the
    // same marker.
    const auto missing_pg_id = [] {
        return std::unexpected(PageParseError::missing_marker("var pg_id"));
    };

    const auto at = page.find("var pg_id");
    if (at == std::string::npos)
    {
        return missing_pg_id();
    }
    const auto eq = page.find('=', at);
    if (eq == std::string::npos)
    {
        return missing_pg_id();
    }
    const std::string_view after = text::trim_start(std::string_view(page).substr(eq + 1));
    std::size_t digits = 0;
    // Cuts the number off before parsing: " 123;" passes on just "123". A sign or a quote gives
    // zero digits, so the parser's leading plus is not reachable from here.
    while (digits < after.size() && after[digits] >= '0' && after[digits] <= '9')
    {
        ++digits;
    }
    const auto pg_id =
        json_fields::parse_plus_decimal(after.substr(0, digits), std::numeric_limits<std::uint32_t>::max());
    if (!pg_id)
    {
        return missing_pg_id();
    }

    ShopPage shop{.basic_act = {}, .building_code = {}, .pg_id = static_cast<std::uint32_t>(*pg_id)};
    shop.building_code = read_build_code(page);

    const auto literal = jsglobals::find_js_global(page, "basic_act", '[', ']');
    if (!literal)
    {
        return std::unexpected(PageParseError::missing_marker("var basic_act"));
    }
    auto value = jsglobals::parse_js_value(*literal);
    if (!value)
    {
        return std::unexpected(PageParseError::malformed_json(std::move(value.error().message)));
    }
    if (!value->is_array())
    {
        return std::unexpected(PageParseError::unexpected_shape("basic_act is not an array"));
    }
    // Elements that are not strings are skipped and the rest close up: ["a", 1, "b"] gives "a",
    // "b", with "b" at index 1. Positions in the result therefore match the page's array only when
    // it holds nothing but strings.
    for (const auto& entry : *value)
    {
        if (entry.is_string())
        {
            shop.basic_act.push_back(entry.get<std::string>());
        }
    }
    // Also reached by a filled array without a single string, not just by []. This check keeps the
    // promise that a ShopPage has a non-empty basic_act.
    if (shop.basic_act.empty())
    {
        return std::unexpected(PageParseError::unexpected_shape("basic_act is empty"));
    }
    return shop;
}

std::optional<double> carried_money(std::string_view items)
{
    constexpr std::string_view LABEL = "У Вас с собой";
    const auto label = items.find(LABEL);
    if (label == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view after = items.substr(label + LABEL.size());
    // Searched only after the label, so the "NV" of a price standing earlier in the items cannot
    // end the amount.
    const auto end = after.find("NV");
    if (end == std::string_view::npos)
    {
        return std::nullopt;
    }
    // "inf", "infinity" and "nan" (any case) read too; the callers size a
    // purchase only by a finite amount.
    return json_fields::parse_float(text::trim(after.substr(0, end)));
}

// The tags are part of the search, so a name that is merely the beginning of a longer bold name
// does not match. Only the first match is tried: when its block lacks a required part, the result
// is empty even if the same name stands again further on.
std::optional<ShopItem> find_shop_item(std::string_view page, std::string_view name)
{
    const std::string anchor = "<b>" + std::string(name) + "</b>";
    const auto start = page.find(anchor);
    if (start == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto end = page.find("<font class=nickname>", start + anchor.size());
    // Clipping to the item's own block keeps a missing field from being filled out of the next
    // item. Without a following nickname tag the block runs to the end of the page.
    const std::string_view block = page.substr(start, end == std::string_view::npos ? end : end - start);

    constexpr std::string_view BUY = "shop_item_buy(";
    const auto buy = block.find(BUY);
    if (buy == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto args_start = buy + BUY.size();
    const auto args_end = block.find(')', args_start);
    if (args_end == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view args = block.substr(args_start, args_end - args_start);
    const auto comma = args.find(',');
    if (comma == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto buy_id = shop_number(text::trim(args.substr(0, comma)));
    if (!buy_id)
    {
        return std::nullopt;
    }
    // With the arguments "17, 'Sword', 3" the id is 17, the remainder " 'Sword', 3" is cut at its
    // comma, and trimming and unquoting leave "Sword". A call with just two arguments works too,
    // as the missing comma then takes everything.
    const std::string_view second = args.substr(comma + 1);
    std::string_view buy_text = text::trim(second.substr(0, second.find(',')));
    // Strips every leading quote, not just one, and the loop below does the same at the end. A
    // text of quotes alone becomes empty and is accepted.
    while (buy_text.starts_with('\''))
    {
        buy_text.remove_prefix(1);
    }
    while (buy_text.ends_with('\''))
    {
        buy_text.remove_suffix(1);
    }

    constexpr std::string_view QUANTITY = "количество:";
    const auto quantity_at = block.find(QUANTITY);
    if (quantity_at == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto quantity_start = quantity_at + QUANTITY.size();
    const auto quantity_end = block.find(')', quantity_start);
    if (quantity_end == std::string_view::npos)
    {
        return std::nullopt;
    }
    // "количество: 3/10)" gives quantity 3 and maximum 10. A lone number without '/' rejects the
    // item.
    const auto quantity_parts = text::split(block.substr(quantity_start, quantity_end - quantity_start), '/');
    if (quantity_parts.size() < 2)
    {
        return std::nullopt;
    }
    const auto quantity = shop_number(text::trim(quantity_parts[0]));
    const auto quantity_max = shop_number(text::trim(quantity_parts[1]));
    if (!quantity || !quantity_max)
    {
        return std::nullopt;
    }

    constexpr std::string_view PRICE = "Цена</b>:";
    const auto price_at = block.find(PRICE);
    if (price_at == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto price_start = price_at + PRICE.size();
    // This position is used twice: it ends the price and starts the search for the glory.
    const auto nv = block.find("NV", price_start);
    if (nv == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto price = json_fields::parse_float(text::trim(block.substr(price_start, nv - price_start)));
    if (!price)
    {
        return std::nullopt;
    }

    // Optional, unlike the fields above: a missing label leaves it empty and the item still
    // counts. A label whose number does not read looks the same as no glory asked.
    std::optional<std::uint32_t> glory;
    if (const auto glory_at = block.find("Славы", nv); glory_at != std::string_view::npos)
    {
        // The piece after the last comma holds the number: "NV, 30 Славы" is cut to "NV, 30 ",
        // split into "NV" and " 30 ", and read as 30.
        const auto pieces = text::split(block.substr(nv, glory_at - nv), ',');
        glory = shop_number(text::trim(pieces.back()));
    }
    return ShopItem{
        .name = std::string(name),
        .buy_text = std::string(buy_text),
        .glory = glory,
        .price = *price,
        .buy_id = *buy_id,
        .quantity = *quantity,
        .quantity_max = *quantity_max,
    };
}

} // namespace ruzad_ived::page::shop
