/*
 * Turns timer deadlines and channel commands into chat polls, posted lines and user list fetches,
 * one piece of work per turn of the loop at the end. The deadline handlers and most commands first
 * call `sync_cookie`, so that the shared `state_` belongs to the current session before anything
 * reads its timers or `lmid`. User list fetches have two timers: the poll turn measures from the
 * last attempt, the roster deadline from the last completed fetch. Replies to polls and sends go
 * to the reader with the same `state_`, after a second look at the cookie, which may have changed
 * during the request.
 */
#include "rozuz_ovezoz/plugins/chat/driver.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/tasks/loop.hpp"
#include "runtime/select.hpp"
#include "ruzad_ived/page/util.hpp"

namespace rozuz_ovezoz::plugins::chat::driver
{

namespace
{

using Ms = std::chrono::milliseconds;

// Zero when `then` lies ahead of `now`: the times come from the wall clock, which can be set back,
// and a plain unsigned subtraction would wrap to a huge age and make everything look overdue.
std::uint64_t since(std::uint64_t now, std::uint64_t then)
{
    return now > then ? now - then : 0;
}

// The test subtracts instead of adding, so it cannot overflow itself. A huge interval then means
// "not due" rather than wrapping to a moment already past.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool text_fits_cp1251(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size())
    {
        // `next` moves `pos` past the code point it returns, which is what ends the loop. An empty
        // text passes.
        if (!common::cp1251::encode_code_point(common::utf8::next(text, pos)))
        {
            return false;
        }
    }
    return true;
}

} // namespace

std::string poll_path(std::uint64_t subsecond_ns)
{
    // The zero padding keeps the fraction nine digits long: 42 gives "0.000000042". The remainder
    // holds that width for values of a second or more.
    return fmt::format("ch.php?0.{:09}&show=1&fyo=0", subsecond_ns % 1'000'000'000);
}

std::optional<std::string> send_body(std::string_view text, std::uint32_t lmid)
{
    // Checked before encoding, so one character outside the code page refuses the whole line and
    // nothing is sent in part.
    if (!text_fits_cp1251(text))
    {
        return std::nullopt;
    }
    return fmt::format(
        "sbmsg=Submit&fyo=&lmid={}&text={}",
        lmid,
        ruzad_ived::page::util::url_encode_cp1251(text, U'+'));
}

// `ports_` is declared before `poll_deadline_`, so it already holds the moved ports when the clock
// is read; keep that order. The first timed poll comes one full period after the start.
ChatDriver::ChatDriver(ChatDriverPorts ports)
    : ports_(std::move(ports))
    , poll_deadline_(ports_.monotonic() + POLL_PERIOD)
{
    common::log::trace(LOG_TARGET, "chat driver started");
}

// Ties `state_` to the cookie in the jar and does nothing while it is unchanged. Without a cookie
// the timers are cleared and `initialised` drops, but `lmid` and `session` stay. Any cookie seen
// after that, even the same one, is set up as a new session.
void ChatDriver::sync_cookie()
{
    const auto cookie = ports_.session_cookie();
    if (state_.initialised && cookie && *cookie == state_.session)
    {
        return;
    }
    // An empty attempt time counts as overdue in `on_poll_deadline`, so a new session gets its
    // user list with its first permitted poll.
    state_.last_userlist_attempt.reset();
    state_.last_userlist_done.reset();
    state_.userlist_refresh_at.reset();
    state_.initialised = false;
    if (cookie)
    {
        // Another session (a relogin, another character) reads its chat
        // anew: its first answer repeats what was said before it began.
        state_.lmid = reader::START_LMID;
        state_.last_directive.reset();
        state_.session = *cookie;
        state_.initialised = true;
        state_.backlog = true;
    }
}

bool ChatDriver::answers_this_session() const
{
    const auto cookie = ports_.session_cookie();
    // A missing cookie or an uninitialised state counts as a match; the answer is no only when the
    // jar holds a different cookie.
    return !cookie || !state_.initialised || *cookie == state_.session;
}

// Gates polls and user list fetches; `poll_chat` does not ask it, so its callers must. `send_line`
// requires only an initialised session.
bool ChatDriver::may_poll() const
{
    return ports_.session_live() && !ports_.captcha_active();
}

std::uint64_t ChatDriver::roster_interval() const
{
    // The turbo and fast intervals can only shorten the wait, and only off the battle page. With
    // 10000, turbo 5000 and fast 3000 the result is 3000; on the battle page it is 10000.
    std::uint64_t interval = state_.userlist_interval;
    if (ports_.on_battle_page())
    {
        return interval;
    }
    if (state_.turbo_interval)
    {
        interval = std::min(interval, *state_.turbo_interval);
    }
    if (state_.fast_roster_interval)
    {
        interval = std::min(interval, *state_.fast_roster_interval);
    }
    return interval;
}

std::optional<rt::Instant> ChatDriver::roster_deadline() const
{
    if (!state_.last_userlist_done || !may_poll())
    {
        return std::nullopt;
    }
    // The due time is in wall clock milliseconds while the loop waits on the monotonic clock, so
    // only the remainder is carried over. A fetch done at 20000 with an interval of 10000, seen at
    // 26000, gives the monotonic now plus 4000 ms.
    const std::uint64_t due = saturating_add(*state_.last_userlist_done, roster_interval());
    const std::uint64_t now = ports_.now_ms();
    const rt::Instant mono = ports_.monotonic();
    if (due <= now)
    {
        return mono;
    }
    // The cap keeps a saturated due time from overflowing the duration; waking early is harmless
    // because the deadline is worked out again each turn.
    return mono + Ms(std::min<std::uint64_t>(due - now, std::numeric_limits<std::int32_t>::max()));
}

void ChatDriver::fetch_userlist(const userlist_fetch::FetchOptions& options)
{
    const userlist_fetch::FetchPorts fetch{
        .now_ms = ports_.now_ms,
        .client = ports_.client,
        .main_base = ports_.main_base,
        .begin_request = ports_.begin_request,
        .pause = ports_.pause,
        .stop = ports_.stop,
    };
    userlist_fetch::fetch_chat_userlist(state_, fetch, ports_.roster, options);
}

void ChatDriver::on_poll_deadline()
{
    const std::uint64_t now = ports_.now_ms();
    sync_cookie();
    if (may_poll())
    {
        // Decided before the poll, against the time read at the start of the turn. The list is due
        // when no attempt is recorded, when the interval has passed since the last one, or when a
        // requested refresh time has come.
        bool roster =
            !state_.last_userlist_attempt || since(now, *state_.last_userlist_attempt) >= state_.userlist_interval;
        if (!roster && state_.userlist_refresh_at)
        {
            roster = now >= *state_.userlist_refresh_at;
        }
        poll_chat();
        if (roster)
        {
            fetch_userlist(userlist_fetch::regular_fetch());
        }
    }
    // Moved on even when polling is not allowed; otherwise the deadline would stay in the past and
    // the loop would spin on it.
    poll_deadline_ = ports_.monotonic() + POLL_PERIOD;
}

void ChatDriver::on_roster_deadline()
{
    sync_cookie();
    // Checked again because `sync_cookie` may just have cleared the timers, and the interval may
    // have grown since the deadline was computed, for instance by entering the battle page.
    if (!state_.last_userlist_done || !may_poll())
    {
        return;
    }
    const std::uint64_t now = ports_.now_ms();
    if (now < saturating_add(*state_.last_userlist_done, roster_interval()))
    {
        return;
    }
    // The fast fetch is used only when its interval is strictly the shortest and so the one that
    // set this deadline. Fast 3000 against turbo 5000 is fast; a tie at 5000 is regular.
    const bool fast = !ports_.on_battle_page() && state_.fast_roster_interval &&
                      *state_.fast_roster_interval < state_.userlist_interval &&
                      (!state_.turbo_interval || *state_.fast_roster_interval < *state_.turbo_interval);
    fetch_userlist(fast ? userlist_fetch::fast_fetch() : userlist_fetch::regular_fetch());
}

void ChatDriver::handle(ChatCommand command)
{
    std::visit(
        [this](auto& message) {
            using T = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<T, command::Refresh>)
            {
                const std::uint64_t now = ports_.now_ms();
                sync_cookie();
                if (!may_poll())
                {
                    return;
                }
                // Tested after `sync_cookie`, so a new session's refresh is not dropped on account
                // of the old session's fetch. An attempt 2999 ms old drops the request, one 3000
                // ms old does not.
                if (message.coalesce && state_.last_userlist_attempt &&
                    since(now, *state_.last_userlist_attempt) <= COALESCE_WINDOW_MS)
                {
                    return;
                }
                fetch_userlist(userlist_fetch::regular_fetch());
            }
            else if constexpr (std::is_same_v<T, command::PositionChanged>)
            {
                // An attempt begun at or after the move already covers it. With an attempt at 5000
                // and a move at 5200 the refresh is set for 5200; a time still ahead is left for a
                // later poll turn.
                if (!state_.last_userlist_attempt || *state_.last_userlist_attempt < message.at_ms)
                {
                    state_.userlist_refresh_at = message.at_ms;
                }
                const std::uint64_t now = ports_.now_ms();
                sync_cookie();
                if (may_poll() && state_.userlist_refresh_at && now >= *state_.userlist_refresh_at)
                {
                    fetch_userlist(userlist_fetch::regular_fetch());
                }
            }
            else if constexpr (std::is_same_v<T, command::PollNow>)
            {
                sync_cookie();
                if (may_poll())
                {
                    poll_chat();
                }
                poll_deadline_ = ports_.monotonic() + POLL_PERIOD;
            }
            else if constexpr (std::is_same_v<T, command::UserlistInterval>)
            {
                // One entry per requester, so a repeated request replaces the earlier one. The
                // minimum starts from the base: 15000 alone leaves 10000, while 15000 and 4000
                // together give 4000.
                state_.interval_requests[message.requester] = message.interval_ms;
                std::uint64_t interval = BASE_USERLIST_INTERVAL_MS;
                for (const auto& [requester, wanted] : state_.interval_requests)
                {
                    // Turbo is kept apart because `roster_interval` ignores it on the battle page,
                    // where the plain interval still applies.
                    if (requester != REQUESTER_TURBO)
                    {
                        interval = std::min(interval, wanted);
                    }
                }
                state_.userlist_interval = interval;
                const auto turbo = state_.interval_requests.find(REQUESTER_TURBO);
                state_.turbo_interval = turbo == state_.interval_requests.end()
                                            ? std::nullopt
                                            : std::optional<std::uint64_t>(turbo->second);
            }
            else if constexpr (std::is_same_v<T, command::FastRoster>)
            {
                state_.fast_roster_interval =
                    message.enabled ? std::optional<std::uint64_t>(message.interval_ms) : std::nullopt;
            }
            else
            {
                SendResult result = send_line(message.text);
                // A send reply can carry chat lines too, so the next timed poll is put off by a
                // full period, whether or not the send succeeded.
                poll_deadline_ = ports_.monotonic() + POLL_PERIOD;
                (void)message.reply.send(std::move(result));
            }
        },
        command);
}

SendResult ChatDriver::send_line(const std::string& text)
{
    sync_cookie();
    if (!state_.initialised)
    {
        return std::unexpected(std::string(NOT_AUTHORISED));
    }
    const std::uint32_t lmid = state_.lmid;
    // Counted until this function returns, whatever the outcome.
    const auto mark = ports_.begin_request("chat send");
    const auto client = ports_.client();
    const std::string base = ports_.main_base();
    const auto body = send_body(text, lmid);
    if (!body)
    {
        return std::unexpected(std::string(UNSENDABLE_TEXT));
    }
    if (!client)
    {
        return std::unexpected(std::string("отправка сообщения: нет соединения с игрой"));
    }
    // At most four posts: the 5xx answers to the first three wait 500, 2000 and 4000 ms, and the
    // fourth returns the error. `retry < SEND_RETRIES` also keeps the index inside
    // `SEND_RETRY_WAITS`. Transport errors and other statuses end the send at once.
    for (unsigned retry = 0;; ++retry)
    {
        // Built anew each round because `send` takes the request by move; the body is copied for
        // the same reason.
        http::Request request;
        request.method = "POST";
        request.url = base + "/ch.php";
        request.headers = {
            {"Origin", base},
            {"Referer", base + "/ch/but.php"},
            {"Content-Type", "application/x-www-form-urlencoded"},
        };
        request.body = *body;
        request.stop = ports_.stop;
        auto sent = client->send(std::move(request));
        if (!sent)
        {
            return std::unexpected("отправка сообщения: " + http::describe_http_error(sent.error()));
        }
        const int status = sent->status();
        if (status >= 200 && status <= 299)
        {
            auto reply = sent->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
            if (!reply)
            {
                return std::unexpected("чтение ответа: " + http::describe_http_error(reply.error()));
            }
            // After a session change the script is dropped, yet the send still counts as a
            // success, since the server accepted the line.
            if (answers_this_session())
            {
                reader::read_chat_script(state_, ports_.reader, *reply);
            }
            return {};
        }
        if (status >= 500 && status <= 599 && retry < SEND_RETRIES)
        {
            common::log::debug(
                LOG_TARGET,
                "chat: send returned HTTP {} (server busy); retry {} of {}",
                status,
                retry + 1,
                SEND_RETRIES);
            if (!rt::pause_for(ports_.pause, SEND_RETRY_WAITS[retry], ports_.stop))
            {
                return std::unexpected("сервер вернул HTTP " + http::status_text(status));
            }
            continue;
        }
        return std::unexpected("сервер вернул HTTP " + http::status_text(status));
    }
}

// Each failure is logged, or passed over when there is no client, and leaves the reader's state as
// it was; the next poll asks again from the same `lmid`.
void ChatDriver::poll_chat()
{
    const auto mark = ports_.begin_request("chat poll");
    const auto client = ports_.client();
    if (!client)
    {
        return;
    }
    const std::string base = ports_.main_base();
    http::Request request;
    request.url = base + "/" + poll_path(ports_.subsecond_ns());
    request.headers = {{"Referer", base + "/game.php"}};
    request.stop = ports_.stop;
    auto sent = client->send(std::move(request));
    if (!sent)
    {
        common::log::warn(LOG_TARGET, "chat: poll request failed: {}", http::describe_http_error(sent.error()));
        return;
    }
    if (sent->status() < 200 || sent->status() > 299)
    {
        common::log::warn(LOG_TARGET, "chat: poll returned HTTP {}", http::status_text(sent->status()));
        return;
    }
    auto body = sent->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
    if (!body)
    {
        common::log::warn(LOG_TARGET, "chat: reading poll body failed: {}", http::describe_http_error(body.error()));
        return;
    }
    if (!answers_this_session())
    {
        // Its lines belong to the session before; the new one reads its own.
        common::log::debug(LOG_TARGET, "chat: poll answered across a session change; dropped");
        return;
    }
    reader::read_chat_script(state_, ports_.reader, *body);
}

void chat_driver(ChatDriverPorts ports, rt::Receiver<ChatCommand> commands)
{
    // Copied before `ports` is moved into the driver, because the wait below needs it too.
    const rt::StopToken stop = ports.stop;
    ChatDriver driver(std::move(ports));
    std::minstd_rand order(std::random_device{}());
    for (;;)
    {
        const rt::Instant poll_at = driver.poll_deadline();
        const std::optional<rt::Instant> roster_at = driver.roster_deadline();
        // Read after the deadlines: `roster_deadline` reports an overdue list as the current
        // moment, which has to count as already come here.
        const rt::Instant now = rt::Clock::now();
        // The command first, or a deadline that has come first, in a random
        // order each turn so that none starves the others.
        std::array<int, 3> sources{0, 1, 2};
        // Rotation keeps the cyclic order and changes only the start: an offset of 1 gives 1, 2,
        // 0, that is poll, roster, command.
        std::rotate(sources.begin(), sources.begin() + static_cast<long>(order() % 3), sources.end());
        bool served = false;
        for (const int source : sources)
        {
            if (source == 1 && poll_at <= now)
            {
                tasks::loop::guarded(LOG_TARGET, "chat driver", [&] { driver.on_poll_deadline(); });
                served = true;
                break;
            }
            if (source == 2 && roster_at && *roster_at <= now)
            {
                tasks::loop::guarded(LOG_TARGET, "chat driver", [&] { driver.on_roster_deadline(); });
                served = true;
                break;
            }
            if (source == 0)
            {
                auto command = commands.try_recv();
                if (!command && command.error() == rt::TryRecvError::Closed)
                {
                    common::log::trace(LOG_TARGET, "chat driver: command channel closed, exiting");
                    return;
                }
                if (command)
                {
                    tasks::loop::guarded(LOG_TARGET, "chat driver", [&] { driver.handle(std::move(*command)); });
                    served = true;
                    break;
                }
            }
        }
        if (served)
        {
            // Back to the top after one piece of work, because it may have moved either deadline;
            // waiting on the old values could oversleep or wake for nothing.
            continue;
        }
        rt::Select select;
        select.add(commands.waitable());
        const rt::Instant deadline = roster_at ? std::min(poll_at, *roster_at) : poll_at;
        // Reached only when no source had work. A command or a deadline merely ends the wait, and
        // the next turn finds out which it was; only a stop leaves the loop here.
        const rt::WaitOutcome outcome = select.wait_until(deadline, stop);
        if (outcome.kind == rt::WaitOutcome::Kind::Stopped)
        {
            common::log::trace(LOG_TARGET, "chat driver: stopped");
            return;
        }
    }
}

} // namespace rozuz_ovezoz::plugins::chat::driver
