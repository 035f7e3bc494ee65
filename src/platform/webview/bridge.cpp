#include "platform/webview/bridge.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <sys/random.h>

#include "common/debug_text.hpp"
#include "common/json_limits.hpp"
#include "common/log.hpp"
#include "common/secret_wipe.hpp"
#include "common/utf8.hpp"

namespace platform::webview::bridge
{

std::expected<std::string, std::string> new_secret()
{
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size())
    {
        const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return std::unexpected(fmt::format("bridge: no random bytes for the secret: {}", std::strerror(errno)));
        }
        filled += static_cast<std::size_t>(got);
    }
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const auto byte : bytes)
    {
        text += fmt::format("{:02x}", byte);
    }
    return text;
}

bool secret_matches(std::string_view secret, std::string_view given)
{
    if (secret.empty() || secret.size() != given.size())
    {
        return false;
    }
    unsigned char diff = 0;
    for (std::size_t i = 0; i < secret.size(); ++i)
    {
        diff |= static_cast<unsigned char>(secret[i] ^ given[i]);
    }
    return diff == 0;
}

std::expected<Invoke, std::string> read_invoke(nlohmann::json body)
{
    // What the call does not hand on (its name's copy, a token) is zeroed
    // when it is dropped here; the arguments move on to the handler.
    struct WipeRest
    {
        nlohmann::json& body;

        ~WipeRest()
        {
            common::secret_wipe::wipe_json(body);
        }
    } wipe_rest{body};

    if (!body.is_object())
    {
        return std::unexpected(std::string("the call is not an object"));
    }
    const auto name = body.find("name");
    if (name == body.end() || !name->is_string())
    {
        return std::unexpected(std::string("the call names no command"));
    }
    const auto& text = name->get_ref<const std::string&>();
    if (text.empty() || text.size() > MAX_COMMAND_NAME)
    {
        return std::unexpected(fmt::format("a command name is 1 to {} bytes long", MAX_COMMAND_NAME));
    }
    Invoke call{.name = text, .args = nlohmann::json::object()};
    if (const auto args = body.find("args"); args != body.end() && !args->is_null())
    {
        if (!args->is_object())
        {
            return std::unexpected(std::string("the arguments are not an object"));
        }
        call.args = std::move(*args);
    }
    return call;
}

std::expected<void, std::string> check_token(const nlohmann::json& message, std::string_view secret)
{
    if (!message.is_object())
    {
        return std::unexpected(std::string("not an object"));
    }
    const auto token = message.find("token");
    if (token == message.end() || !token->is_string())
    {
        return std::unexpected(std::string("no token"));
    }
    if (!secret_matches(secret, token->get_ref<const std::string&>()))
    {
        return std::unexpected(std::string("wrong token"));
    }
    return {};
}

std::expected<Message, std::string> read_message(nlohmann::json message, std::string_view secret)
{
    struct WipeRest
    {
        nlohmann::json& message;

        ~WipeRest()
        {
            common::secret_wipe::wipe_json(message);
        }
    } wipe_rest{message};

    if (auto checked = check_token(message, secret); !checked)
    {
        return std::unexpected(std::move(checked.error()));
    }
    const auto kind = message.find("kind");
    if (kind != message.end() && *kind == "events")
    {
        return Poll{};
    }
    if (kind != message.end() && *kind == "invoke")
    {
        auto call = read_invoke(std::move(message));
        if (!call)
        {
            return std::unexpected(call.error());
        }
        return std::move(*call);
    }
    return std::unexpected(std::string("unknown kind of message"));
}

std::expected<nlohmann::json, std::string> parse_message_text(std::string_view text, std::size_t max_bytes)
{
    if (auto checked = common::json_limits::check_json_text(text, max_bytes); !checked)
    {
        return std::unexpected(std::move(checked.error()));
    }
    // Parsed first into memory that is zeroed when freed, so no buffer of the
    // parser keeps a password of the call once the handler has taken it.
    // An object that names one key twice is refused: which of the two a
    // command would read is no choice to make for it.
    using Wiped = common::secret_wipe::WipedJson;
    std::vector<std::set<std::string, std::less<>>> open_keys;
    std::optional<std::string> repeated;
    const Wiped::parser_callback_t watch = [&](int, Wiped::parse_event_t event, Wiped& parsed) {
        switch (event)
        {
            case Wiped::parse_event_t::object_start:
            case Wiped::parse_event_t::array_start:
                open_keys.emplace_back();
                break;
            case Wiped::parse_event_t::object_end:
            case Wiped::parse_event_t::array_end:
                if (!open_keys.empty())
                {
                    open_keys.pop_back();
                }
                break;
            case Wiped::parse_event_t::key:
            {
                const auto& key = parsed.get_ref<const Wiped::string_t&>();
                if (!open_keys.empty() && !open_keys.back().emplace(key.begin(), key.end()).second && !repeated)
                {
                    repeated = std::string(key.begin(), key.end());
                }
                break;
            }
            case Wiped::parse_event_t::value:
                break;
        }
        return true;
    };
    // The parser's lexer keeps each token's raw characters in a buffer of
    // its own that it frees as it is, a later token overwriting only as much
    // as it is long. So the message is parsed as the first member of an
    // array whose last is a string as long as the whole message: no earlier
    // token outlasts it there.
    common::secret_wipe::WipedString wrapped;
    wrapped.reserve(2 * text.size() + 5);
    wrapped.append("[").append(text.data(), text.size()).append(",\"");
    wrapped.append(text.size(), ' ').append("\"]");
    const auto parsed = Wiped::parse(wrapped, watch, false);
    // Anything but one value and the padding, which no text can forge
    // (it is longer than the text), was no single JSON value.
    if (parsed.is_discarded() || parsed.size() != 2 || !parsed[1].is_string() ||
        parsed[1].get_ref<const Wiped::string_t&>().size() != text.size())
    {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    if (repeated)
    {
        return std::unexpected(fmt::format("duplicate field `{}`", *repeated));
    }
    return nlohmann::json(parsed[0]);
}

nlohmann::ordered_json answer_json(CommandResult result)
{
    // Moved, not copied: an answer may carry a secret.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (result)
    {
        out["ok"] = std::move(*result);
    }
    else
    {
        out["error"] = std::move(result.error());
    }
    return out;
}

void dispatch(const CommandHandler& handler, Invoke call, CommandReply::Deliver deliver)
{
    CommandReply reply(std::move(deliver));
    if (!handler)
    {
        reply.reject("no command handler");
        return;
    }
    const std::string name = call.name;
    try
    {
        handler(std::move(call.name), std::move(call.args), std::move(reply));
    }
    catch (const std::exception& e)
    {
        common::log::error(LOG_TARGET, "bridge: command {} failed: {}", name, e.what());
    }
    catch (...)
    {
        common::log::error(LOG_TARGET, "bridge: command {} failed", name);
    }
}

void handle_window_message(
    nlohmann::json message,
    std::string_view secret,
    bool shows_front_end,
    const CommandHandler& commands,
    EventQueue& events,
    std::function<void(nlohmann::ordered_json)> answer,
    std::function<void(std::string)> refuse)
{
    if (!shows_front_end)
    {
        common::log::warn(LOG_TARGET, "bridge: message refused: the view does not show the front end");
        refuse(std::string(REFUSED_TEXT));
        return;
    }
    auto read = read_message(std::move(message), secret);
    if (!read)
    {
        common::log::warn(LOG_TARGET, "bridge: message refused: {}", read.error());
        refuse(std::string(REFUSED_TEXT));
        return;
    }
    if (std::holds_alternative<Poll>(*read))
    {
        events.poll([answer = std::move(answer)](nlohmann::ordered_json batch) { answer(std::move(batch)); });
        return;
    }
    dispatch(commands, std::get<Invoke>(std::move(*read)), [answer = std::move(answer)](CommandResult result) {
        answer(answer_json(std::move(result)));
    });
}

namespace
{

// Whether every text and member name of `value` is UTF-8, which the poll's
// answer must be written as: one that is not would fail the whole batch.
bool all_text_is_utf8(const nlohmann::ordered_json& value)
{
    std::vector<const nlohmann::ordered_json*> left{&value};
    while (!left.empty())
    {
        const auto* at = left.back();
        left.pop_back();
        if (at->is_string() && !common::utf8::is_valid(at->get_ref<const std::string&>()))
        {
            return false;
        }
        if (at->is_object())
        {
            for (const auto& [key, member] : at->items())
            {
                if (!common::utf8::is_valid(key))
                {
                    return false;
                }
                left.push_back(&member);
            }
        }
        else if (at->is_array())
        {
            for (const auto& member : *at)
            {
                left.push_back(&member);
            }
        }
    }
    return true;
}

} // namespace

std::expected<void, std::string> EventQueue::push(std::string_view event, const nlohmann::ordered_json& payload)
{
    if (!is_valid_event_name(event))
    {
        return std::unexpected(fmt::format("invalid event name {}", common::debug_text::quoted(event)));
    }
    if (!all_text_is_utf8(payload))
    {
        return std::unexpected(fmt::format("event {}: its payload holds a text that is not UTF-8", event));
    }
    Waiter waiter;
    nlohmann::ordered_json batch;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
        {
            return {};
        }
        events_.push_back(nlohmann::ordered_json{{"event", event}, {"payload", payload}});
        if (events_.size() > MAX_QUEUED_EVENTS)
        {
            events_.pop_front();
            if (!dropping_)
            {
                dropping_ = true;
                common::log::warn(
                    LOG_TARGET,
                    "bridge: more than {} events wait for the front end; dropping the oldest",
                    MAX_QUEUED_EVENTS);
            }
        }
        if (waiter_)
        {
            waiter = std::exchange(waiter_, nullptr);
            batch = nlohmann::ordered_json(std::deque<nlohmann::ordered_json>(std::exchange(events_, {})));
            dropping_ = false;
        }
    }
    if (waiter)
    {
        waiter(std::move(batch));
    }
    return {};
}

std::uint64_t EventQueue::poll(Waiter waiter)
{
    Waiter older;
    nlohmann::ordered_json batch = nlohmann::ordered_json::array();
    std::uint64_t id = 0;
    bool now = false;
    {
        std::lock_guard lock(mutex_);
        id = next_id_++;
        older = std::exchange(waiter_, nullptr);
        if (closed_ || !events_.empty())
        {
            batch = nlohmann::ordered_json(std::deque<nlohmann::ordered_json>(std::exchange(events_, {})));
            dropping_ = false;
            now = true;
        }
        else
        {
            waiter_ = std::move(waiter);
            waiter_id_ = id;
        }
    }
    if (older)
    {
        older(nlohmann::ordered_json::array());
    }
    if (now)
    {
        waiter(std::move(batch));
    }
    return id;
}

bool EventQueue::cancel(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    if (waiter_ && waiter_id_ == id)
    {
        waiter_ = nullptr;
        return true;
    }
    return false;
}

void EventQueue::release_waiter()
{
    Waiter waiter;
    {
        std::lock_guard lock(mutex_);
        waiter = std::exchange(waiter_, nullptr);
    }
    if (waiter)
    {
        waiter(nlohmann::ordered_json::array());
    }
}

void EventQueue::close()
{
    Waiter waiter;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiter = std::exchange(waiter_, nullptr);
    }
    if (waiter)
    {
        waiter(nlohmann::ordered_json::array());
    }
}

std::size_t EventQueue::size() const
{
    std::lock_guard lock(mutex_);
    return events_.size();
}

} // namespace platform::webview::bridge
