#include "app/commands/chat.hpp"

#include <string>
#include <utility>

#include "rozuz_ovezoz/engine/engine.hpp"
#include "rozuz_ovezoz/proxy/replay.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/util.hpp"

namespace keldmark_lib::commands::chat
{

namespace
{

using command::Answer;
using managed::ManagedState;
namespace rc = rozuz_ovezoz::plugins::chat;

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
    if (auto sent = rozuz_ovezoz::proxy::replay::send_chat_refresh((*engine)->context.chat->commands, coalesce); !sent)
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
        (*engine)->context.chat->commands.sender,
        rc::ChatCommand{rc::command::PollNow{}});
    if (!sent)
    {
        return std::unexpected("chat poll-now command: " + sent.error());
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
        (*engine)->context.chat->commands.sender,
        rc::ChatCommand{rc::command::Send{std::move(**text), std::move(reply)}});
    if (!sent)
    {
        // The channel never fills; the only failure is the driver gone.
        return std::unexpected(std::string("chat command send: channel closed"));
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
};

} // namespace

std::span<const ChatCommandEntry> chat_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::chat
