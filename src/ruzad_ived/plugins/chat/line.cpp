/*
 * Filters, builds and dates chat lines for the code around it, keeping no state between calls. A
 * blocked list is normalised once into a set of trimmed, lower-case names, and a sender is put
 * through the same two steps before the lookup, so both sides have to change together. A parsed
 * frame line becomes a message whose channel follows from the sender, the time class and the
 * addressing, tested in that order.
 */
#include "ruzad_ived/plugins/chat/line.hpp"

#include <algorithm>
#include <variant>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::chat::line
{

using message::ChatChannel;
using message::ChatMessage;

std::optional<BlockedSet> blocked_names(const nlohmann::json& value)
{
    if (!value.is_array())
    {
        return std::nullopt;
    }
    BlockedSet out;
    for (const auto& element : value)
    {
        if (!element.is_string())
        {
            continue;
        }
        auto name = page::names::lower_case(page::text::trim(element.get_ref<const std::string&>()));
        if (!name.empty())
        {
            out.insert(std::move(name));
        }
    }
    return out;
}

bool chat_sender_is_blocked(const ChatMessage& message, const BlockedSet& blocked)
{
    if (!message.n || message.self)
    {
        return false;
    }
    return blocked.contains(page::names::lower_case(page::text::trim(*message.n)));
}

void drop_blocked_lines(std::vector<ChatMessage>& messages, const BlockedSet& blocked)
{
    if (blocked.empty() || messages.empty())
    {
        return;
    }
    std::erase_if(messages, [&](const ChatMessage& message) { return chat_sender_is_blocked(message, blocked); });
}

std::string parts_plain_text(const std::vector<message::MsgPart>& parts)
{
    std::string out;
    for (const auto& part : parts)
    {
        if (const auto* text = std::get_if<message::PartText>(&part))
        {
            out += text->s;
        }
        else if (const auto* link = std::get_if<message::PartLink>(&part))
        {
            out += link->text;
        }
        else if (const auto* player = std::get_if<message::PartPlayer>(&part))
        {
            out += player->nick;
        }
        else if (!std::get<message::PartUntil>(part).at)
        {
            out += " навсегда";
        }
    }
    return out;
}

ChatMessage chat_message_from_parsed_line(
    const parser::ParsedChatLine& line,
    const std::optional<std::string>& own_nick,
    std::uint64_t ts)
{
    ChatMessage out;
    out.n = line.sender;
    // Compared byte for byte, without trimming or lower-casing; with either name absent the line
    // is not an own one.
    out.self = line.sender && own_nick && *line.sender == *own_nick;
    if (!line.sender || line.time_class == parser::ChatTimeClass::Massm)
    {
        out.ch = ChatChannel::System;
    }
    else if (line.clan)
    {
        out.ch = ChatChannel::Clan;
    }
    else if (line.addressed_openly == false)
    {
        out.ch = ChatChannel::Whisper;
    }
    else
    {
        out.ch = ChatChannel::Loc;
    }
    if (!line.sender)
    {
        out.sys = message::classify_system_line(line.text);
    }
    out.msg = line.text;
    out.to = line.to;
    out.stime = line.time;
    out.parts = line.parts;
    out.ts = ts;
    return out;
}

std::uint64_t dated_line_ms(
    std::uint64_t ts,
    const std::optional<message::ServerTime>& stime,
    std::optional<std::uint64_t> server_now)
{
    if (!stime || !server_now)
    {
        return ts;
    }
    constexpr std::uint64_t AHEAD_MS = 600'000;
    const std::uint64_t server_tod = (*server_now % DAY_MS + GAME_UTC_OFFSET_MS) % DAY_MS;
    const std::uint64_t line_tod = ((*stime)[0] * 3600ULL + (*stime)[1] * 60ULL + (*stime)[2]) * 1000ULL % DAY_MS;
    // Adding a day before subtracting keeps the unsigned difference from wrapping and carries the
    // age over midnight. With the server at 00:05 and a line of 23:58 it is 300 + 86400 - 86280 =
    // 420 seconds. A line of 00:07 comes out as 23 h 58 min, within ten minutes of a full day, and
    // so counts as posted now.
    const std::uint64_t age = (server_tod + DAY_MS - line_tod) % DAY_MS;
    if (age > DAY_MS - AHEAD_MS)
    {
        return ts;
    }
    // A `ts` smaller than the age gives 0 instead of wrapping to a huge time.
    return age > ts ? 0 : ts - age;
}

} // namespace ruzad_ived::plugins::chat::line
