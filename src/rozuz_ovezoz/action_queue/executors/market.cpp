/*
 * Answers market queries by fetching a page or an ajax reply and turning it into one of the reply
 * variants. market_query picks the route: opening the market yields the listing code from the page
 * itself, while category and item queries share list_market, which fetches and then parses.
 * Request and parse failures travel as text and end up as MarketFailed. A refusal by the game is
 * not a failure here: it arrives inside a MarketListing with its error set.
 */
#include "rozuz_ovezoz/action_queue/executors/market.hpp"

#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/market_kinds.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/page/shop_requests.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/fair_quests/page/quest.hpp"

namespace rozuz_ovezoz::action_queue::executors::market
{

namespace
{

namespace quest = ruzad_ived::plugins::fair_quests::page::quest;

constexpr std::size_t MIN_PARTS = 4;

// Keeps empty parts, since the parser goes by position: "a||b" gives "a", "" and "b", and an empty
// text gives one empty part. The views point into the given text, which must outlive them.
std::vector<std::string_view> split_parts(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t at = text.find('|', start);
        if (at == std::string_view::npos)
        {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool is_status(const quest::AjaxVerdict& verdict)
{
    return !std::holds_alternative<quest::Unrecognised>(verdict);
}

// Takes what stands between the first and second "@": "x@k7@y" gives "k7", and "x@k7" gives "k7"
// as well. Without an "@" the result is empty, which the parser treats as a missing code.
std::string listing_code(std::string_view part)
{
    const std::size_t at = part.find('@');
    if (at == std::string_view::npos)
    {
        return {};
    }
    const std::string_view rest = part.substr(at + 1);
    return std::string(rest.substr(0, rest.find('@')));
}

// Logs the parse failure and builds the text handed to the caller, so callers need not log it
// again.
std::unexpected<std::string> failure(std::string_view label, std::string_view reason)
{
    common::log::warn(LOG_TARGET, "market-browse: {} didn't parse: {}", label, reason);
    return std::unexpected(fmt::format("{}: {}", label, reason));
}

constexpr std::string_view OPEN_TAG = "market-open";
constexpr std::string_view LIST_TAG = "market-list";
constexpr std::string_view OFFERS_TAG = "market-offers";
constexpr std::string_view SHELL_LABEL = "market shell";

market_kinds::MarketQueryReply open_market(const util::GamePorts& game)
{
    const std::string url = upstream::hosts::upstream_main_base(*game.hosts) + "/main.php";
    auto page = fetch_market_reply(game, url, OPEN_TAG);
    if (!page)
    {
        return market_kinds::MarketFailed{std::move(page.error())};
    }
    // The kind is checked before the code is looked for, so landing on another page is answered
    // with that page's kind and not as a parse failure.
    const ruzad_ived::page::PageKind kind =
        ruzad_ived::page::classify_page(url, ruzad_ived::page::text::decode_cp1251(*page));
    if (kind != ruzad_ived::page::PageKind::Variant::Market)
    {
        return market_kinds::MarketWrongPage{kind};
    }
    auto code = ruzad_ived::page::button::read_listing_code(*page);
    if (!code)
    {
        // The reply is a variant and not an expected, so the text is taken back out of the
        // unexpected.
        return market_kinds::MarketFailed{failure(SHELL_LABEL, code.error().text()).error()};
    }
    return market_kinds::MarketShell{std::move(*code)};
}

market_kinds::MarketQueryReply list_market(
    const util::GamePorts& game,
    const std::string& path,
    std::string_view tag,
    std::string_view label)
{
    auto body = fetch_market_reply(game, upstream::hosts::upstream_url(*game.hosts, path), tag);
    if (!body)
    {
        return market_kinds::MarketFailed{std::move(body.error())};
    }
    auto reply = parse_market_reply(*body, label);
    if (!reply)
    {
        return market_kinds::MarketFailed{std::move(reply.error())};
    }
    // Callers still have to look at reply.error: a refused listing also comes back this way.
    return market_kinds::MarketListing{std::move(*reply)};
}

} // namespace

std::expected<MarketReply, std::string> parse_market_reply(std::string_view body, std::string_view label)
{
    const std::string text = ruzad_ived::page::text::decode_cp1251(body);
    const auto parts = split_parts(text);
    // Guards the fixed indexes 1 and 3 used below; the fifth part is optional and checked
    // separately.
    if (parts.size() < MIN_PARTS)
    {
        return failure(label, "market reply has fewer than four parts");
    }
    MarketReply reply;
    reply.code = listing_code(parts[1]);
    // Success stands unless a status is recognised. The names third and fourth are zero-based
    // indexes. In "a|b@k7|c|text|s", "text" is no status, so it becomes the detail and "s" is
    // tried as the status; if that is not recognised either, the reply still counts as accepted.
    quest::AjaxVerdict status = quest::Success{};
    const quest::AjaxVerdict third = quest::parse_ajax_verdict(parts[3]);
    if (is_status(third))
    {
        status = third;
    }
    else
    {
        reply.detail = std::string(parts[3]);
        if (parts.size() >= 5)
        {
            const quest::AjaxVerdict fourth = quest::parse_ajax_verdict(parts[4]);
            if (is_status(fourth))
            {
                status = fourth;
            }
        }
    }
    // Tested before the empty code, because a refusal may come without one. This order keeps the
    // rule that code is empty only when error is present.
    if (const auto* refused = std::get_if<quest::Refused>(&status))
    {
        reply.error = refused->message;
        return reply;
    }
    if (reply.code.empty())
    {
        return failure(label, "market reply minted no listing code");
    }
    return reply;
}

std::expected<std::string, std::string> fetch_market_reply(
    const util::GamePorts& game,
    const std::string& url,
    std::string_view tag)
{
    return util::get_body(game, url, tag);
}

market_kinds::MarketQueryReply market_query(const util::GamePorts& game, const market_kinds::MarketQueryKind& kind)
{
    namespace requests = ruzad_ived::page::shop_requests;
    if (const auto* list = std::get_if<market_kinds::MarketList>(&kind))
    {
        return list_market(
            game,
            requests::market_weapons_url(list->cat_id, list->vcode, util::cache_buster_value()),
            LIST_TAG,
            "listing");
    }
    if (const auto* offers = std::get_if<market_kinds::MarketOffers>(&kind))
    {
        return list_market(
            game,
            requests::market_weapons_uid_url(
                offers->cat_id,
                std::to_string(offers->w_uid),
                offers->vcode,
                util::cache_buster_value()),
            OFFERS_TAG,
            "offers");
    }
    // Reached for MarketOpen, the one remaining alternative; a new query kind needs its own branch
    // above, or it would open the market page.
    return open_market(game);
}

} // namespace rozuz_ovezoz::action_queue::executors::market
