#include "app/commands/chat.hpp"

#include <string>
#include <utility>

#include "app/commands/engine_state.hpp"
#include "rozuz_ovezoz/plugins/chat/history.hpp"
#include "rozuz_ovezoz/plugins/chat/history_query.hpp"
#include "rozuz_ovezoz/plugins/chat/pipeline.hpp"
#include "rozuz_ovezoz/plugins/chat/roster_mode.hpp"
#include "rozuz_ovezoz/records/journal.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/page/util.hpp"

namespace keldmark_lib::commands::chat
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace rc = rozuz_ovezoz::plugins::chat;
namespace hq = rozuz_ovezoz::plugins::chat::history_query;
namespace hr = ruzad_ived::plugins::chat::history_records;
namespace rr = common::record_reader;

// A required argument read with one of the history records' readers.
template <class Read>
std::expected<rr::read_value_t<Read>, std::string> record_arg(
    const nlohmann::json& args,
    std::string_view command_name,
    std::string_view key,
    Read read)
{
    auto value = command::json_arg(args, command_name, key);
    if (!value)
    {
        return std::unexpected(std::move(value.error()));
    }
    auto record = read(**value);
    if (!record)
    {
        return std::unexpected(command::invalid_args(command_name, key, record.error().message));
    }
    return std::move(*record);
}

hq::QueryPorts query_ports(const rozuz_ovezoz::engine::ports::AppPorts& ports)
{
    return hq::QueryPorts{
        .records = ports.chat_pipeline.records,
        .blocked = rc::pipeline::blocked_senders(ports.chat_pipeline)};
}

// A paging query: the empty page without a game archive, else the page read
// under the lock after the migration of the old one-file history.
template <class Read>
nlohmann::ordered_json paged_history(const rozuz_ovezoz::engine::ports::AppPorts& engine_ports, Read read)
{
    const auto ports = query_ports(engine_ports);
    // The folder is looked up once: the cookie may go with a logout meanwhile.
    const auto folder = rc::history::chat_history_dir(ports.records);
    if (!folder)
    {
        return hr::history_page_to_json({});
    }
    const auto guard = rc::history::lock_chat_history();
    rc::history::open_history_folders(*guard, ports.records);
    rc::history::migrate_chat_history(ports.records, *folder);
    return hr::history_page_to_json(read(ports));
}

Answer get_chat_history(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "get_chat_history";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto per_channel = record_arg(args, NAME, "perChannel", rr::read_integer<std::uint64_t>);
    if (!per_channel)
    {
        return std::unexpected(std::move(per_channel.error()));
    }
    const auto ports = query_ports((*engine)->ports);
    return hr::chat_messages_to_json(hq::recent_history_per_channel(ports, *per_channel));
}

Answer search_chat_history(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "search_chat_history";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto query = record_arg(args, NAME, "query", hr::read_search_query);
    if (!query)
    {
        return std::unexpected(std::move(query.error()));
    }
    hr::HistoryCursor cursor;
    if (const nlohmann::json* value = command::optional_arg(args, "cursor"))
    {
        auto read = hr::read_history_cursor(*value);
        if (!read)
        {
            return std::unexpected(command::invalid_args(NAME, "cursor", read.error().message));
        }
        cursor = std::move(*read);
    }
    auto limit = record_arg(args, NAME, "limit", rr::read_integer<std::uint64_t>);
    if (!limit)
    {
        return std::unexpected(std::move(limit.error()));
    }
    return paged_history((*engine)->ports, [&](const hq::QueryPorts& ports) {
        return hq::history_page_older(ports, *query, cursor, *limit);
    });
}

Answer chat_history_newer(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "chat_history_newer";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto cursor = record_arg(args, NAME, "cursor", hr::read_history_cursor);
    if (!cursor)
    {
        return std::unexpected(std::move(cursor.error()));
    }
    auto limit = record_arg(args, NAME, "limit", rr::read_integer<std::uint64_t>);
    if (!limit)
    {
        return std::unexpected(std::move(limit.error()));
    }
    auto skip_masked = command::bool_arg(args, NAME, "skipMasked");
    if (!skip_masked)
    {
        return std::unexpected(std::move(skip_masked.error()));
    }
    return paged_history((*engine)->ports, [&](const hq::QueryPorts& ports) {
        return hq::history_page_newer(ports, *cursor, *limit, *skip_masked);
    });
}

Answer chat_history_around(ManagedState& state, nlohmann::json args)
{
    constexpr std::string_view NAME = "chat_history_around";
    auto engine = managed::engine(state, NAME);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto anchor = record_arg(args, NAME, "anchor", hr::read_history_anchor);
    if (!anchor)
    {
        return std::unexpected(std::move(anchor.error()));
    }
    std::uint64_t numbers[3] = {};
    constexpr std::string_view NUMBER_KEYS[] = {"ts", "before", "after"};
    for (std::size_t i = 0; i < 3; ++i)
    {
        auto number = record_arg(args, NAME, NUMBER_KEYS[i], rr::read_integer<std::uint64_t>);
        if (!number)
        {
            return std::unexpected(std::move(number.error()));
        }
        numbers[i] = *number;
    }
    auto skip_masked = command::bool_arg(args, NAME, "skipMasked");
    if (!skip_masked)
    {
        return std::unexpected(std::move(skip_masked.error()));
    }
    const auto ports = query_ports((*engine)->ports);
    return hr::history_around_to_json(
        hq::history_around(ports, *anchor, numbers[0], numbers[1], numbers[2], *skip_masked));
}

// Both clearings answer null, or the removal's error.
template <auto Clear>
Answer clear_history(ManagedState& state, std::string_view name)
{
    auto engine = managed::engine(state, name);
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    if (auto failed = Clear((*engine)->ports.records))
    {
        return std::unexpected(std::move(*failed));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer clear_chat_history(ManagedState& state, nlohmann::json)
{
    return clear_history<rc::history::clear_chat_history>(state, "clear_chat_history");
}

Answer clear_global_chat_history(ManagedState& state, nlohmann::json)
{
    return clear_history<rc::history::clear_global_chat_history>(state, "clear_global_chat_history");
}

Answer refresh_chat_userlist(ManagedState& state, nlohmann::json args)
{
    auto engine = managed::engine(state, "refresh_chat_userlist");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    bool coalesce = false;
    if (const nlohmann::json* value = command::optional_arg(args, "coalesce"))
    {
        if (!value->is_boolean())
        {
            return std::unexpected(command::invalid_args("refresh_chat_userlist", "coalesce", "expected a boolean"));
        }
        coalesce = value->get<bool>();
    }
    if (auto sent = rc::roster_mode::send_refresh((*engine)->ports.chat->commands.sender, coalesce); !sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer refresh_chat(ManagedState& state, nlohmann::json)
{
    auto engine = managed::engine(state, "refresh_chat");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto sent = rozuz_ovezoz::event_sender::try_send_event(
        (*engine)->ports.chat->commands.sender,
        rc::ChatCommand{rc::command::PollNow{}});
    if (!sent)
    {
        return std::unexpected("chat poll-now command: " + std::string(rt::SendError::text()));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer send_chat_message(ManagedState& state, nlohmann::json args)
{
    auto engine = managed::engine(state, "send_chat_message");
    if (!engine)
    {
        return std::unexpected(std::move(engine.error()));
    }
    auto text = command::text_arg(args, "send_chat_message", "text");
    if (!text)
    {
        return std::unexpected(std::move(text.error()));
    }
    auto [reply, answer] = rt::oneshot<rc::SendResult>();
    auto sent = rozuz_ovezoz::event_sender::try_send_event(
        (*engine)->ports.chat->commands.sender,
        rc::ChatCommand{rc::command::Send{std::move(**text), std::move(reply)}});
    if (!sent)
    {
        // The channel never fills; the only failure is the driver gone.
        return std::unexpected("chat command send: " + std::string(rt::SendError::text()));
    }
    auto got = answer.recv();
    if (!got)
    {
        return std::unexpected(std::string("chat driver dropped the send reply"));
    }
    if (!*got)
    {
        return std::unexpected(std::move(got->error()));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer pinfo_query(ManagedState&, nlohmann::json args)
{
    auto nick = command::text_arg(args, "pinfo_query", "nick");
    if (!nick)
    {
        return std::unexpected(std::move(nick.error()));
    }
    return nlohmann::ordered_json(ruzad_ived::plugins::util::url_encode_cp1251(**nick, std::nullopt));
}

constexpr ChatCommandEntry COMMANDS[] = {
    {"refresh_chat_userlist", refresh_chat_userlist},
    {"refresh_chat", refresh_chat},
    {"send_chat_message", send_chat_message},
    {"pinfo_query", pinfo_query},
    {"get_chat_history", get_chat_history},
    {"search_chat_history", search_chat_history},
    {"chat_history_newer", chat_history_newer},
    {"chat_history_around", chat_history_around},
    {"clear_chat_history", clear_chat_history},
    {"clear_global_chat_history", clear_global_chat_history},
};

} // namespace

std::span<const ChatCommandEntry> chat_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::chat
