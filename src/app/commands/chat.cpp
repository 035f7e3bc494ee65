/*
 * Serves the chat in two ways. Live commands put a message on the chat driver's channel through
 * its sender, and only a sent line waits for the driver's reply. History commands build query
 * ports from the engine, run a query over the records and turn the result into JSON; the search
 * and the paging on share one routine that takes the history lock first. Structured arguments are
 * parsed twice with one reader, once as the declared check and once in the handler.
 */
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
namespace rc = rozuz_ovezoz::plugins::chat;
namespace hq = rozuz_ovezoz::plugins::chat::history_query;
namespace hr = ruzad_ived::plugins::chat::history_records;
namespace rr = common::record_reader;

using declared::Arg;
using declared::Call;
using declared::Needs;
using declared::Type;

// Built anew for each query, so a sender blocked between two calls is taken into account by the
// later one.
hq::QueryPorts query_ports(const rozuz_ovezoz::engine::AppPorts& ports)
{
    return hq::QueryPorts{
        .records = ports.chat_pipeline.records,
        .blocked = rc::pipeline::blocked_senders(ports.chat_pipeline)};
}

// A paging query: the empty page without a game archive, else the page read
// under the lock after the migration of the old one-file history.
template <class Read>
nlohmann::ordered_json paged_history(const rozuz_ovezoz::engine::AppPorts& engine_ports, Read read)
{
    const auto ports = query_ports(engine_ports);
    // The folder is looked up once: the cookie may go with a logout meanwhile.
    const auto folder = rc::history::chat_history_dir(ports.records);
    // Returning here, before the lock, also skips the opening of the folders and the migration.
    if (!folder)
    {
        return hr::history_page_to_json({});
    }
    // The guard has to outlive the read: it is passed on to open_history_folders as the held lock
    // and is released only after the returned page has been built.
    const auto guard = rc::history::lock_chat_history();
    rc::history::open_history_folders(*guard, ports.records);
    rc::history::migrate_chat_history(ports.records, *folder);
    // The caller's query runs here, inside the lock, so a query passed in must not take the same
    // lock itself.
    return hr::history_page_to_json(read(ports));
}

Answer get_chat_history(const Call& call)
{
    const auto ports = query_ports(call.engine->ports);
    // A plain list of messages rather than a page: perChannel bounds each channel on its own, so a
    // busy channel does not push out the lines of a quiet one.
    return hr::chat_messages_to_json(hq::recent_history_per_channel(ports, call.whole("perChannel")));
}

Answer search_chat_history(const Call& call)
{
    // Dereferenced without a test because the declared check ran the same reader over the same
    // value and found no error. Changing the reader in one place only would break that.
    const auto query = *declared::read_again<hr::read_search_query>(call, "query");
    // A first search has no cursor, so a default one stands in; later pages bring their own.
    const auto cursor = declared::read_again<hr::read_history_cursor>(call, "cursor").value_or(hr::HistoryCursor{});
    const auto limit = call.whole("limit");
    return paged_history(call.engine->ports, [&](const hq::QueryPorts& ports) {
        return hq::history_page_older(ports, query, cursor, limit);
    });
}

Answer chat_history_newer(const Call& call)
{
    // Unlike the search, paging to newer lines needs a point to start from, so the cursor is
    // required and has no default.
    const auto cursor = *declared::read_again<hr::read_history_cursor>(call, "cursor");
    const auto limit = call.whole("limit");
    const bool skip_masked = call.flag("skipMasked");
    return paged_history(call.engine->ports, [&](const hq::QueryPorts& ports) {
        return hq::history_page_newer(ports, cursor, limit, skip_masked);
    });
}

Answer chat_history_around(const Call& call)
{
    const auto ports = query_ports(call.engine->ports);
    // The anchor, the time and the two counts travel separately: the anchor and ts locate the
    // found line, before and after bound the lines taken on each side of it.
    return hr::history_around_to_json(hq::history_around(
        ports,
        *declared::read_again<hr::read_history_anchor>(call, "anchor"),
        call.whole("ts"),
        call.whole("before"),
        call.whole("after"),
        call.flag("skipMasked")));
}

// Both clearings answer null, or the removal's error.
template <auto Clear>
Answer clear_history(const Call& call)
{
    // Clear yields a value only on failure, the reverse of the std::expected results elsewhere
    // here: a set result is the error text, an empty one means success.
    if (auto failed = Clear(call.engine->ports.records))
    {
        return std::unexpected(std::move(*failed));
    }
    return nlohmann::ordered_json(nullptr);
}

std::string coalesce_refusal(const nlohmann::json& value)
{
    return value.is_boolean() ? std::string() : std::string("expected a boolean");
}

Answer refresh_chat_userlist(const Call& call)
{
    // The declaration's fallback covers a call without coalesce, so the flag can be read with no
    // test for absence.
    if (auto sent = rc::roster_mode::send_refresh(call.engine->ports.chat->commands.sender, call.flag("coalesce"));
        !sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer refresh_chat(const Call& call)
{
    // Success means that the channel took the command, not that the poll has run; nothing here
    // waits for its result.
    auto sent = rozuz_ovezoz::events::event_sender::try_send_event(
        call.engine->ports.chat->commands.sender,
        rc::ChatCommand{rc::command::PollNow{}});
    if (!sent)
    {
        return std::unexpected("chat poll-now command: " + std::string(rt::SendError::text()));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer send_chat_message(const Call& call)
{
    // One end of the oneshot travels with the command to the driver, the other stays here to wait
    // on. The text is moved out of the call's arguments, so it cannot be read from the call
    // afterwards.
    auto [reply, answer] = rt::oneshot<rc::SendResult>();
    auto sent = rozuz_ovezoz::events::event_sender::try_send_event(
        call.engine->ports.chat->commands.sender,
        rc::ChatCommand{rc::command::Send{std::move(call.text("text")), std::move(reply)}});
    if (!sent)
    {
        // The channel never fills; the only failure is the driver gone.
        return std::unexpected("chat command send: " + std::string(rt::SendError::text()));
    }
    // Blocks until the driver answers or drops its end. Three failures are told apart: the command
    // was not taken, the reply was dropped, or the driver answered with an error of its own.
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

Answer pinfo_query(const Call& call)
{
    // The nick is encoded from its windows-1251 bytes, one byte for a Cyrillic letter, so "А"
    // becomes %C0 and not the UTF-8 pair %D0%90.
    return nlohmann::ordered_json(ruzad_ived::page::util::url_encode_cp1251(call.text("nick"), std::nullopt));
}

constexpr Arg SKIP_MASKED{.key = "skipMasked", .type = Type::Bool};
constexpr Arg LIMIT{.key = "limit", .type = Type::Whole};
// Declared as Any with its own check rather than as Bool, so a wrong type is refused with the
// words of coalesce_refusal.
constexpr Arg USERLIST_ARGS[] = {
    {.key = "coalesce", .type = Type::Any, .required = false, .fallback = "false", .check = coalesce_refusal},
};
constexpr Arg SEND_ARGS[] = {{.key = "text", .type = Type::Text}};
constexpr Arg NICK_ARGS[] = {{.key = "nick", .type = Type::Text}};
constexpr Arg HISTORY_ARGS[] = {{.key = "perChannel", .type = Type::Whole}};
// Each check is made from the reader that the handler calls again; the two must be changed
// together, or the handler may dereference an empty result.
constexpr Arg SEARCH_ARGS[] = {
    {.key = "query", .type = Type::Any, .check = declared::refusal_of<hr::read_search_query>},
    {.key = "cursor", .type = Type::Any, .required = false, .check = declared::refusal_of<hr::read_history_cursor>},
    LIMIT,
};
constexpr Arg NEWER_ARGS[] = {
    {.key = "cursor", .type = Type::Any, .check = declared::refusal_of<hr::read_history_cursor>},
    LIMIT,
    SKIP_MASKED,
};
constexpr Arg AROUND_ARGS[] = {
    {.key = "anchor", .type = Type::Any, .check = declared::refusal_of<hr::read_history_anchor>},
    {.key = "ts", .type = Type::Whole},
    {.key = "before", .type = Type::Whole},
    {.key = "after", .type = Type::Whole},
    SKIP_MASKED,
};

// The two clearing entries are one handler template instantiated with different functions.
// pinfo_query is the entry that needs no engine, since it only encodes its argument.
constexpr declared::Command COMMANDS[] = {
    {"refresh_chat_userlist", Needs::Engine, USERLIST_ARGS, refresh_chat_userlist},
    {"refresh_chat", Needs::Engine, {}, refresh_chat},
    {"send_chat_message", Needs::Engine, SEND_ARGS, send_chat_message},
    {"pinfo_query", Needs::Nothing, NICK_ARGS, pinfo_query},
    {"get_chat_history", Needs::Engine, HISTORY_ARGS, get_chat_history},
    {"search_chat_history", Needs::Engine, SEARCH_ARGS, search_chat_history},
    {"chat_history_newer", Needs::Engine, NEWER_ARGS, chat_history_newer},
    {"chat_history_around", Needs::Engine, AROUND_ARGS, chat_history_around},
    {"clear_chat_history", Needs::Engine, {}, clear_history<rc::history::clear_chat_history>},
    {"clear_global_chat_history", Needs::Engine, {}, clear_history<rc::history::clear_global_chat_history>},
};

} // namespace

std::span<const declared::Command> chat_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::chat
