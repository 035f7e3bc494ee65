/*
 * Turns chat commands into requests for the chat driver and its replies into JSON or an error
 * text. Everything sent goes through request, which pairs the message with a one-shot reply
 * channel and waits for a limited time. Moderation uses ask_global_chat and gets a server frame
 * back; player lines use post_global_chat and learn only whether the driver took them. The state
 * command alone skips the channel and reads the driver's state directly.
 */
#include "app/commands/global_chat.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/commands/engine_state.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/notices/notifications.hpp"
#include "rozuz_ovezoz/plugins/global_chat/driver.hpp"
#include "rozuz_ovezoz/plugins/global_chat/handle.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/chat/global_line.hpp"

namespace keldmark_lib::commands::global_chat
{

namespace
{

using command::Answer;
namespace gc = rozuz_ovezoz::plugins::global_chat;
namespace rq = gc::requests;
namespace fr = gc::frames;
namespace gl = ruzad_ived::plugins::chat::global_line;
using rozuz_ovezoz::engine::AppPorts;

// Used both when the wait for a moderation answer runs out and when the frame that arrives is not
// of the kind the command asked for.
constexpr std::string_view NO_REPLY = "Сервер чата не ответил.";
constexpr std::string_view SELF_WHISPER = "Нельзя написать самому себе.";
constexpr std::string_view NO_TRADE = "Торговля в общем чате сейчас недоступна.";
constexpr auto ASK_LIMIT = std::chrono::seconds(10);
// How long a line waits for the driver to take it (it may be connecting);
// past that the line is dropped, not sent late.
constexpr auto POST_LIMIT = std::chrono::seconds(10);

std::string text_error(gl::GlobalTextError error)
{
    switch (error)
    {
        case gl::GlobalTextError::Empty:
            return "Пустое сообщение.";
        case gl::GlobalTextError::TooLong:
            return "Сообщение слишком длинное.";
        case gl::GlobalTextError::TooManySmileys:
            return "Слишком много смайликов.";
    }
    // Reached only by a value outside the enumerators; it reads as an empty message so that each
    // path returns a text.
    return "Пустое сообщение.";
}

// Puts one request on the driver's channel and waits for its answer, at most
// `limit`; past it the answer is `late`.
template <class T, class Make>
std::expected<T, std::string> request(
    const AppPorts& ports,
    Make make,
    std::chrono::seconds limit,
    std::string_view late)
{
    // The reply half travels inside the request and the answer half stays here. A Reply holds
    // either the wanted T or a text, and the text is the driver's refusal.
    auto [reply, answer] = rt::oneshot<rq::Reply<T>>();
    // The handle is tested first, so without a driver make is never called and nothing is moved
    // out of the caller's request. A failed send gives the same text as a missing driver.
    if (!ports.global_chat || !ports.global_chat->requests.sender.sender.send(make(std::move(reply))))
    {
        return std::unexpected(std::string(rq::NO_CONNECTION));
    }
    auto got = answer.recv_until(rt::Clock::now() + limit);
    if (!got)
    {
        // Only a timeout gets the caller's own text. Another receive error means no answer can
        // come, so it reads as no connection.
        if (got.error() == rt::RecvError::Timeout)
        {
            return std::unexpected(std::string(late));
        }
        return std::unexpected(std::string(rq::NO_CONNECTION));
    }
    if (auto* text = std::get_if<std::string>(&*got))
    {
        return std::unexpected(std::move(*text));
    }
    return std::get<T>(std::move(*got));
}

std::expected<fr::ServerFrame, std::string> ask_global_chat(const AppPorts& ports, rq::ModRequest mod)
{
    return request<fr::ServerFrame>(
        ports,
        [&](rt::OneshotSender<rq::Reply<fr::ServerFrame>> reply) {
            // Moving out of the captured request is right only because request calls make at most
            // once; a retry there would send an emptied one.
            return rq::GlobalChatRequest{rq::Ask{.request = std::move(mod), .reply = std::move(reply)}};
        },
        ASK_LIMIT,
        NO_REPLY);
}

std::expected<void, std::string> post_global_chat(const AppPorts& ports, fr::ClientFrame frame)
{
    // A line that is not taken in time gets the same text as a missing connection, since
    // NO_CONNECTION is also passed as the late text. The Posted value carries nothing onward, so
    // success becomes an empty expected.
    auto posted = request<rq::Posted>(
        ports,
        [&](rt::OneshotSender<rq::Reply<rq::Posted>> reply) {
            return rq::GlobalChatRequest{rq::Post{.frame = std::move(frame), .reply = std::move(reply)}};
        },
        POST_LIMIT,
        rq::NO_CONNECTION);
    if (!posted)
    {
        return std::unexpected(std::move(posted.error()));
    }
    return {};
}

using declared::Arg;
using declared::Call;
using declared::Needs;
using declared::Type;

std::string action_refusal(const nlohmann::json& value)
{
    // Uses the same lookup as global_chat_moderate, which dereferences the result untested. The
    // two must keep using one function.
    return fr::mod_action_from_name(value.get_ref<const std::string&>())
               ? std::string()
               : std::string("expected mute, ban, unmute or unban");
}

std::optional<std::uint64_t> optional_whole(const Call& call, std::string_view key)
{
    const auto* value = call.value(key);
    // Keeps absence apart from zero: no value gives nullopt, while 0 gives an optional that holds
    // 0.
    return value == nullptr ? std::nullopt : std::optional<std::uint64_t>(value->get<std::uint64_t>());
}

Answer get_global_chat_state(const Call& call)
{
    const auto& handle = call.engine->ports.global_chat;
    // Without a driver handle the screen gets the default state, not an error.
    return gc::state::state_answer(handle ? gc::state::read_state(handle->state) : gc::state::GlobalChatState{});
}

Answer get_global_chat_mod_log(const Call& call)
{
    auto frame = ask_global_chat(call.engine->ports, rq::mod::Log{.before = optional_whole(call, "before")});
    if (!frame)
    {
        return std::unexpected(std::move(frame.error()));
    }
    // The driver's answer can be any server frame, so the kind is tested before use; the pointer
    // looks into frame, which must outlive it.
    const auto* log = std::get_if<fr::server::ModLog>(&*frame);
    if (log == nullptr)
    {
        return std::unexpected(std::string(NO_REPLY));
    }
    nlohmann::ordered_json out;
    // Created before the loop so that a log without entries still answers with [].
    out["entries"] = nlohmann::ordered_json::array();
    for (const auto& entry : log->entries)
    {
        out["entries"].push_back(fr::log_entry_to_json(entry));
    }
    out["more"] = log->more;
    return out;
}

Answer get_global_chat_mod_state(const Call& call)
{
    auto frame = ask_global_chat(call.engine->ports, rq::mod::State{});
    if (!frame)
    {
        return std::unexpected(std::move(frame.error()));
    }
    const auto* mods = std::get_if<fr::server::ModState>(&*frame);
    if (mods == nullptr)
    {
        return std::unexpected(std::string(NO_REPLY));
    }
    nlohmann::ordered_json out;
    // Pointers to both lists let one loop body fill the two keys without copying the lists. The
    // pairs must have the same type for this braced list to compile, so bans and mutes need the
    // same container type.
    for (const auto& [key, list] : {std::pair{"bans", &mods->bans}, std::pair{"mutes", &mods->mutes}})
    {
        out[key] = nlohmann::ordered_json::array();
        for (const auto& sanction : *list)
        {
            out[key].push_back(fr::sanction_to_json(sanction));
        }
    }
    out["mods"] = nlohmann::ordered_json::array();
    for (const auto& grant : mods->mods)
    {
        out["mods"].push_back(fr::mod_grant_to_json(grant));
    }
    return out;
}

// A moderation request answers null once the server took it.
Answer moderated(const Call& call, rq::ModRequest mod)
{
    // The frame's content is not looked at: any frame counts as success, and only an error from
    // the request reaches the player.
    auto frame = ask_global_chat(call.engine->ports, std::move(mod));
    if (!frame)
    {
        return std::unexpected(std::move(frame.error()));
    }
    return nlohmann::ordered_json(nullptr);
}

Answer global_chat_grant(const Call& call)
{
    return moderated(call, rq::mod::Grant{.nick = call.text("nick"), .grant = call.flag("grant")});
}

Answer global_chat_moderate(const Call& call)
{
    return moderated(
        call,
        rq::mod::Action{
            .action = *fr::mod_action_from_name(call.text("action")),
            .nick = call.text("nick"),
            .secs = optional_whole(call, "secs"),
            .reason = call.optional_text("reason")});
}

// Unicode white space and U+200B, U+200C, U+200D, U+2060, U+FEFF: a line
// that starts with any of them still carries its addressee prefixes.
std::string_view skip_invisible_lead(std::string_view text)
{
    // pos moves only after a character has proved invisible, while next runs ahead of it, so the
    // first visible character stays in the result. Text made only of such characters gives an
    // empty view. The view points into the caller's text.
    std::size_t pos = 0;
    while (pos < text.size())
    {
        std::size_t next = pos;
        const char32_t c = common::utf8::next(text, next);
        const bool invisible = c == U'\u200B' || c == U'\u200C' || c == U'\u200D' || c == U'\u2060' || c == U'\uFEFF';
        if (!invisible && !common::utf8::is_white_space(c))
        {
            break;
        }
        pos = next;
    }
    return text.substr(pos);
}

Answer global_chat_send(const Call& call)
{
    const std::string& text = call.text("text");
    const auto& ports = call.engine->ports;
    const auto addressed = gl::parse_addressees(skip_invisible_lead(text), true);
    // One private name makes the whole line a whisper: it goes to the private names alone, public
    // names beside them get nothing of their own, and the trade flag is not consulted.
    std::vector<std::string> recipients;
    for (const auto& name : addressed.names)
    {
        if (name.is_private)
        {
            recipients.push_back(name.name);
        }
    }
    if (!recipients.empty())
    {
        // A whisper carries only what follows the addressee prefixes, so it is this remainder that
        // must pass the text rules.
        auto line = gl::normalize_global_chat_text(addressed.rest);
        if (!line)
        {
            return std::unexpected(text_error(line.error()));
        }
        if (const auto own = rozuz_ovezoz::notices::notifications::current_character_nick(ports.notices))
        {
            // Both nicks are compared through nick_key, not as typed. All recipients are checked
            // before the first post, so naming oneself among three people sends nothing to the
            // other two. When the own nick is unknown the check is left out.
            const auto own_key = gc::driver::nick_key(*own);
            for (const auto& to : recipients)
            {
                if (gc::driver::nick_key(to) == own_key)
                {
                    return std::unexpected(std::string(SELF_WHISPER));
                }
            }
        }
        // Each recipient is a separate post with its own wait, so three of them can take up to
        // three times POST_LIMIT. The first failure ends the loop; whispers before it have already
        // been taken. The line is copied, not moved, because the next round needs it.
        for (const auto& to : recipients)
        {
            auto sent = post_global_chat(ports, fr::client::Whisper{.to = to, .text = *line});
            if (!sent)
            {
                return std::unexpected(std::move(sent.error()));
            }
        }
        return nlohmann::ordered_json(nullptr);
    }
    // A public line is normalized from the full text, so its addressee prefixes stay in what the
    // others read.
    auto line = gl::normalize_global_chat_text(text);
    if (!line)
    {
        return std::unexpected(text_error(line.error()));
    }
    std::expected<void, std::string> sent;
    if (call.flag("trade"))
    {
        const auto current = gc::state::read_state(ports.global_chat->state);
        // Without a trade_every in the current state the line is refused here and nothing is
        // posted.
        if (!current.trade_every)
        {
            return std::unexpected(std::string(NO_TRADE));
        }
        sent = post_global_chat(ports, fr::client::Trade{.text = std::move(*line)});
    }
    else
    {
        sent = post_global_chat(ports, fr::client::Send{.text = std::move(*line)});
    }
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return nlohmann::ordered_json(nullptr);
}

// The fallback gives trade a value when the caller leaves it out, so the handler can read the flag
// without testing for it.
constexpr Arg SEND_ARGS[] = {
    {.key = "text", .type = Type::Text},
    {.key = "trade", .type = Type::Bool, .required = false, .fallback = "false"},
};
constexpr Arg LOG_ARGS[] = {{.key = "before", .type = Type::Limit, .required = false}};
constexpr Arg GRANT_ARGS[] = {{.key = "nick", .type = Type::Text}, {.key = "grant", .type = Type::Bool}};
constexpr Arg MODERATE_ARGS[] = {
    {.key = "action", .type = Type::Text, .check = action_refusal},
    {.key = "nick", .type = Type::Text},
    {.key = "secs", .type = Type::Limit, .required = false},
    {.key = "reason", .type = Type::Text, .required = false},
};

constexpr declared::Command COMMANDS[] = {
    {"get_global_chat_state", Needs::Engine, {}, get_global_chat_state},
    {"global_chat_send", Needs::Engine, SEND_ARGS, global_chat_send},
    {"get_global_chat_mod_log", Needs::Engine, LOG_ARGS, get_global_chat_mod_log},
    {"get_global_chat_mod_state", Needs::Engine, {}, get_global_chat_mod_state},
    {"global_chat_grant", Needs::Engine, GRANT_ARGS, global_chat_grant},
    {"global_chat_moderate", Needs::Engine, MODERATE_ARGS, global_chat_moderate},
};

} // namespace

std::span<const declared::Command> global_chat_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::global_chat
