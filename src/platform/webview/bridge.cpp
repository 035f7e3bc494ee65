#include "platform/webview/bridge.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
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
    // its own that grows as a token needs it, freeing the smaller one as it
    // is, and that it frees at the end as it is, a later token overwriting
    // only as much as it is long. So the message is parsed as the middle
    // member of an array between two strings as long as the whole message:
    // the first grows the buffer before any token of the message is read,
    // the last overwrites whatever the message left in it.
    common::secret_wipe::WipedString wrapped;
    wrapped.reserve(3 * text.size() + 9);
    wrapped.append("[\"").append(text.size(), ' ').append("\",");
    wrapped.append(text.data(), text.size()).append(",\"");
    wrapped.append(text.size(), ' ').append("\"]");
    const auto parsed = Wiped::parse(wrapped, watch, false);
    // Anything but the padding, one value and the padding, which no text can
    // forge (each is longer than the text), was no single JSON value.
    const auto padding = [&parsed, &text](std::size_t at) {
        return parsed[at].is_string() && parsed[at].get_ref<const Wiped::string_t&>().size() == text.size();
    };
    if (parsed.is_discarded() || parsed.size() != 3 || !padding(0) || !padding(2))
    {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    if (repeated)
    {
        return std::unexpected(fmt::format("duplicate field `{}`", *repeated));
    }
    return nlohmann::json(parsed[1]);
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
    std::function<void(AnswerText)> answer,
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
        events.poll(std::move(answer));
        return;
    }
    dispatch(commands, std::get<Invoke>(std::move(*read)), [answer = std::move(answer)](CommandResult result) {
        auto value = answer_json(std::move(result));
        answer(common::secret_wipe::to_wiped_text(value));
    });
}

std::expected<PagePoll, std::string> read_page_poll(const nlohmann::json& body)
{
    if (!body.is_object())
    {
        return std::unexpected(std::string("the poll is not an object"));
    }
    const auto page = body.find("page");
    if (page == body.end() || !page->is_string())
    {
        return std::unexpected(std::string("the poll names no page"));
    }
    const auto& id = page->get_ref<const std::string&>();
    const bool well_formed = !id.empty() && id.size() <= MAX_PAGE_ID && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!well_formed)
    {
        return std::unexpected(
            fmt::format("a page id is 1 to {} letters, digits, hyphens or underscores", MAX_PAGE_ID));
    }
    PagePoll poll{.page = id, .claim = false, .ack = 0};
    if (const auto claim = body.find("claim"); claim != body.end())
    {
        if (!claim->is_boolean())
        {
            return std::unexpected(std::string("`claim` is not true or false"));
        }
        poll.claim = claim->get<bool>();
    }
    if (const auto ack = body.find("ack"); ack != body.end())
    {
        if (!ack->is_number_unsigned())
        {
            return std::unexpected(std::string("`ack` is not a batch number"));
        }
        poll.ack = ack->get<std::uint64_t>();
    }
    return poll;
}

namespace
{

AnswerText empty_batch()
{
    return AnswerText("[]");
}

} // namespace

std::expected<void, std::string> EventQueue::push(std::string_view event, const nlohmann::ordered_json& payload)
{
    // The name's bytes need no escaping once they are UTF-8.
    if (!is_valid_event_name(event) || !common::utf8::is_valid(event))
    {
        return std::unexpected(fmt::format("invalid event name {}", common::debug_text::quoted(event)));
    }
    // Written here, outside the lock: a payload that cannot be written is
    // refused before it could spoil a whole batch.
    AnswerText text(",{\"event\":\"");
    text.append(event);
    text.append("\",\"payload\":");
    try
    {
        common::secret_wipe::append_wiped_text(text, payload);
    }
    catch (const nlohmann::json::exception&)
    {
        return std::unexpected(fmt::format("event {}: its payload holds a text that is not UTF-8", event));
    }
    text.push_back('}');
    Waiter waiter;
    AnswerText batch;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
        {
            return {};
        }
        const bool was_empty = lengths_.empty();
        pending_.append(text);
        lengths_.push_back(text.size());
        if (lengths_.size() > MAX_QUEUED_EVENTS)
        {
            dropped_ += lengths_.front();
            lengths_.pop_front();
            // The dropped texts are cut off once they are half the buffer,
            // so a front end that stopped polling costs no copy per event.
            if (dropped_ > pending_.size() / 2)
            {
                pending_.erase(0, dropped_);
                dropped_ = 0;
            }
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
            batch = take_locked();
        }
        else if (was_empty && blocked_id_ != 0)
        {
            // Once a batch: the events that follow join it unnoticed.
            changed_.notify_all();
        }
    }
    if (waiter)
    {
        waiter(std::move(batch));
    }
    return {};
}

AnswerText EventQueue::take_locked()
{
    if (lengths_.empty())
    {
        pending_.clear();
        dropped_ = 0;
        return empty_batch();
    }
    // The comma before the first event becomes the array's opening bracket.
    pending_[dropped_] = '[';
    if (dropped_ > 0)
    {
        pending_.erase(0, dropped_);
    }
    pending_.push_back(']');
    AnswerText batch = std::exchange(pending_, {});
    lengths_.clear();
    dropped_ = 0;
    dropping_ = false;
    return batch;
}

EventQueue::Waiter EventQueue::end_waiting_locked()
{
    if (blocked_id_ != 0)
    {
        blocked_id_ = 0;
        changed_.notify_all();
    }
    return std::exchange(waiter_, nullptr);
}

std::uint64_t EventQueue::poll(Waiter waiter)
{
    Waiter older;
    AnswerText batch;
    std::uint64_t id = 0;
    bool now = false;
    {
        std::lock_guard lock(mutex_);
        id = next_id_++;
        older = end_waiting_locked();
        if (closed_ || !lengths_.empty())
        {
            batch = take_locked();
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
        older(empty_batch());
    }
    if (now)
    {
        waiter(std::move(batch));
    }
    return id;
}

PageBatch EventQueue::wait_page(
    const PagePoll& poll,
    std::chrono::steady_clock::time_point deadline,
    std::chrono::milliseconds gather)
{
    std::uint64_t id = 0;
    Waiter older;
    {
        std::lock_guard lock(mutex_);
        if (closed_)
        {
            return PageBatch{.elsewhere = false, .seq = 0, .events = empty_batch()};
        }
        if (poll.page != owner_)
        {
            // A page that no longer holds the stream never takes it back
            // unasked, nor lets the holder's poll go.
            if (!poll.claim && !owner_.empty())
            {
                return PageBatch{.elsewhere = true, .seq = 0, .events = {}};
            }
            if (!owner_.empty())
            {
                common::log::info(LOG_TARGET, "bridge: another page took the event stream over");
            }
            // What the page before did not acknowledge stays in `sent_`
            // and goes to this one.
            owner_ = poll.page;
        }
        else if (sent_seq_ != 0 && poll.ack == sent_seq_)
        {
            sent_.clear();
            sent_lengths_.clear();
            sent_seq_ = 0;
        }
        id = next_id_++;
        older = end_waiting_locked();
        blocked_id_ = id;
    }
    if (older)
    {
        older(empty_batch());
    }
    std::unique_lock lock(mutex_);
    const auto ended = [&] {
        return closed_ || blocked_id_ != id;
    };
    const auto ready = [&] {
        return !lengths_.empty() || !sent_lengths_.empty();
    };
    // Events that waited for this poll go at once; a burst is gathered only
    // from its first event on.
    const bool waited = ready();
    changed_.wait_until(lock, deadline, [&] { return ended() || ready(); });
    if (!waited && !ended() && ready() && gather.count() > 0)
    {
        changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + gather), ended);
    }
    if (blocked_id_ == id)
    {
        blocked_id_ = 0;
    }
    else if (!closed_)
    {
        // Let go: by a newer poll of this page, a release, or a page that
        // took the stream over.
        if (owner_ != poll.page)
        {
            return PageBatch{.elsewhere = true, .seq = 0, .events = {}};
        }
        return PageBatch{.elsewhere = false, .seq = 0, .events = empty_batch()};
    }
    return take_for_page_locked();
}

PageBatch EventQueue::take_for_page_locked()
{
    if (!lengths_.empty())
    {
        sent_.append(pending_.data() + dropped_, pending_.size() - dropped_);
        sent_lengths_.insert(sent_lengths_.end(), lengths_.begin(), lengths_.end());
        lengths_.clear();
    }
    pending_.clear();
    dropped_ = 0;
    trim_locked();
    dropping_ = false;
    if (sent_lengths_.empty())
    {
        sent_.clear();
        sent_seq_ = 0;
        return PageBatch{.elsewhere = false, .seq = 0, .events = empty_batch()};
    }
    sent_seq_ = next_seq_++;
    // Copied, not taken: the batch stays until the page acknowledges it.
    AnswerText events;
    events.reserve(sent_.size() + 1);
    events.push_back('[');
    events.append(sent_.data() + 1, sent_.size() - 1);
    events.push_back(']');
    return PageBatch{.elsewhere = false, .seq = sent_seq_, .events = std::move(events)};
}

void EventQueue::trim_locked()
{
    std::size_t cut = 0;
    while (sent_lengths_.size() > MAX_QUEUED_EVENTS)
    {
        cut += sent_lengths_.front();
        sent_lengths_.pop_front();
    }
    if (cut == 0)
    {
        return;
    }
    sent_.erase(0, cut);
    if (!dropping_)
    {
        common::log::warn(
            LOG_TARGET,
            "bridge: more than {} events wait for the front end; dropping the oldest",
            MAX_QUEUED_EVENTS);
    }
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
        waiter = end_waiting_locked();
    }
    if (waiter)
    {
        waiter(empty_batch());
    }
}

void EventQueue::close()
{
    Waiter waiter;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiter = end_waiting_locked();
    }
    if (waiter)
    {
        waiter(empty_batch());
    }
}

std::size_t EventQueue::size() const
{
    std::lock_guard lock(mutex_);
    return lengths_.size();
}

bool EventQueue::has_waiting_poll() const
{
    std::lock_guard lock(mutex_);
    return waiter_ != nullptr || blocked_id_ != 0;
}

} // namespace platform::webview::bridge
