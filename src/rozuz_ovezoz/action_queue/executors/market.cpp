#include "rozuz_ovezoz/action_queue/executors/market.hpp"

#include <variant>
#include <vector>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "ruzad_ived/page/quest.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::action_queue::executors::market
{

namespace
{

namespace quest = ruzad_ived::page::quest;

constexpr std::size_t MIN_PARTS = 4;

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

std::unexpected<std::string> failure(std::string_view label, std::string_view reason)
{
    common::log::warn(LOG_TARGET, "market-browse: {} didn't parse: {}", label, reason);
    return std::unexpected(fmt::format("{}: {}", label, reason));
}

} // namespace

std::expected<MarketReply, std::string> parse_market_reply(std::string_view body, std::string_view label)
{
    const std::string text = ruzad_ived::page::text::decode_cp1251(body);
    const auto parts = split_parts(text);
    if (parts.size() < MIN_PARTS)
    {
        return failure(label, "market reply has fewer than four parts");
    }
    MarketReply reply;
    reply.code = listing_code(parts[1]);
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
    engine::context::EngineContext& context,
    const std::string& url,
    std::string_view tag)
{
    return util::get_body(context, url, tag);
}

} // namespace rozuz_ovezoz::action_queue::executors::market
