/*
 * Sends the executors' GET and POST requests through the session's shared upstream client and
 * sorts each result into a body or a typed failure. A request opens an account before it is sent
 * and reports its page to that account before returning, whatever the outcome; the text-returning
 * wrappers build on these two paths. Text bound for logs and errors has its vcode values redacted
 * first. The busy guard ties an excursion's shared slot to a pair of active and inactive events,
 * and the frame wait polls two locked slots of the proxy state until both are quiet.
 */
#include "rozuz_ovezoz/action_queue/util.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "common/cp1251.hpp"
#include "common/debug_text.hpp"
#include "common/log.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/proxy/bookkeeping.hpp"
#include "rozuz_ovezoz/proxy/exchange.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/session/guards.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "rozuz_ovezoz/upstream/service.hpp"
#include "ruzad_ived/page/text.hpp"

namespace rozuz_ovezoz::action_queue::util
{

namespace
{

using Ms = std::chrono::milliseconds;

// Whole milliseconds, cut rather than rounded: 1.9 ms gives 1.
std::int64_t elapsed_ms(rt::Instant since)
{
    return std::chrono::duration_cast<Ms>(rt::Clock::now() - since).count();
}

// Arguments of a log call are evaluated before the call, so callers ask this first when building
// them costs a redaction or a formatted string.
bool debug_on()
{
    return common::log::enabled(common::log::Level::Debug, LOG_TARGET);
}

// What a request touches before and after it is sent.
class RequestAccount
{
public:
    // The in-flight mark is a member, so it lasts exactly as long as this object: the request
    // functions keep the account as a local, and the mark stays until they return. The storm
    // window is noted here too, before the send, so a request that later fails has been counted as
    // well.
    RequestAccount(proxy_state::ProxyState& state, std::string_view label)
        : state_(state)
        , in_flight_(state.requests_in_flight)
    {
        proxy_state::request_window::note_upstream_request(state.request_storm, label);
    }

    // `body`: the answer's bytes, none when it failed. Only a main page is
    // decoded, and the bytes are never copied: an action's page may be large.
    void record(std::string_view url, const std::string* body)
    {
        if (!proxy::bookkeeping::is_session_page_url(url))
        {
            return;
        }
        // A failed main page is still recorded, with no text, so the bookkeeping learns of the
        // failure as well as of a success.
        if (body == nullptr)
        {
            proxy::bookkeeping::record_session_page(state_, url, std::nullopt);
            return;
        }
        proxy::bookkeeping::record_session_page(state_, url, common::cp1251::decode(*body));
    }

private:
    proxy_state::ProxyState& state_;
    session::guards::InFlightMark in_flight_;
};

} // namespace

// Copies the text piece by piece, with `pos` marking the first byte not yet copied. For
// "a?vcode=1&vcode=2" the first pass writes "a?vcode=<redacted>" and stops at the "&", the second
// writes "&vcode=<redacted>".
std::string redact_vcode(std::string_view text)
{
    constexpr std::string_view marker = "vcode=";
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
    {
        std::size_t found = std::string_view::npos;
        for (std::size_t at = text.find(marker, pos == 0 ? 0 : pos); at != std::string_view::npos;
             at = text.find(marker, at + 1))
        {
            // The marker counts only directly after "?" or "&", so "xvcode=1" is passed over and
            // the search goes on one byte further.
            if (at > 0 && (text[at - 1] == '?' || text[at - 1] == '&') && at - 1 >= pos)
            {
                found = at;
                break;
            }
        }
        if (found == std::string_view::npos)
        {
            out.append(text.substr(pos));
            break;
        }
        const std::size_t value = found + marker.size();
        out.append(text.substr(pos, value - pos));
        out += "<redacted>";
        const std::size_t amp = text.find('&', value);
        // `pos` stays on the "&" itself: it must reach the output, and the next pass needs it as
        // the separator in front of a following marker.
        pos = amp == std::string_view::npos ? text.size() : amp;
    }
    return out;
}

std::string body_preview(std::string_view body)
{
    // Redaction runs on the excerpt, so a value cut short by the preview limit still has its
    // marker in front and is replaced up to the end.
    return redact_vcode(upstream::service::body_excerpt(body));
}

std::string cache_buster_value()
{
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // The remainder is negative for a clock set before 1970, and the next line turns that into
    // zero. The padding to nine digits keeps the fraction true: 5 ms into a second is 5000000 ns
    // and gives "0.005000000".
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() % 1000000000;
    return fmt::format("0.{:09}", nanos < 0 ? 0 : nanos);
}

std::string with_cache_buster(std::string_view path)
{
    std::string out(path);
    out += path.find('?') == std::string_view::npos ? "?r=" : "&r=";
    out += cache_buster_value();
    return out;
}

// The result may be a view of `fallback`, so the caller's text must outlive it.
std::string_view page_kind_label(const std::optional<ruzad_ived::page::PageKind>& kind, std::string_view fallback)
{
    return kind ? proxy_state::page_kind_name(*kind) : fallback;
}

GetOutcome game_get(const GamePorts& ports, const std::string& url, std::string_view label)
{
    proxy_state::ProxyState& state = *ports.state;
    RequestAccount account(state, label);
    const auto client = proxy_state::upstream_client(state);
    const rt::Instant start = rt::Clock::now();

    // The lambda gives the many early returns one common exit, so the page is recorded below in a
    // single place for every outcome.
    auto outcome = [&]() -> GetOutcome {
        http::Request request;
        request.url = url;
        request.stop = ports.stop;
        // Set per URL: only those that `carries_game_action` picks out ask the client for
        // at-most-once sending.
        request.at_most_once = proxy::exchange::carries_game_action(url);
        auto sent = client->send(std::move(request));
        if (!sent)
        {
            std::string text = "GET failed: " + redact_vcode(http::describe_http_error(sent.error()));
            // A request that could not be built would fail the same way again, so it alone among
            // the send errors is rejected instead of transient.
            if (sent.error().kind == http::ErrorKind::InvalidRequest)
            {
                return GetRejected{std::move(text)};
            }
            return GetTransient{std::move(text)};
        }
        const int status = sent->status();
        auto body = sent->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
        // The body is read before the status is judged, because the failure line below shows its
        // size and a preview. A body that cannot be read is therefore transient under any status,
        // 404 included.
        if (!body)
        {
            return GetTransient{fmt::format(
                "reading body after {} ms: {}",
                elapsed_ms(start),
                redact_vcode(http::describe_http_error(body.error())))};
        }
        if (status >= 200 && status <= 299)
        {
            // The redacted URL is made only for a line that is written.
            if (debug_on())
            {
                common::log::debug(
                    LOG_TARGET,
                    "{}: GET {} — {} bytes in {} ms",
                    label,
                    redact_vcode(url),
                    body->size(),
                    elapsed_ms(start));
            }
            return GetBody{std::move(*body)};
        }
        const std::string status_text = http::status_text(status);
        // The level also carries the verdict: the check below returns a transient failure for
        // Debug and a rejected one for Warn. A 503 is logged at Debug and may be repeated, a 404
        // is logged at Warn and is final. Changing a level here changes the outcome kind too.
        const auto level = status >= 500 && status <= 599 ? common::log::Level::Debug : common::log::Level::Warn;
        common::log::log(
            level,
            LOG_TARGET,
            "{}: request {} failed HTTP {} in {} ms ({} bytes): {}",
            label,
            redact_vcode(url),
            status_text,
            elapsed_ms(start),
            body->size(),
            body_preview(*body));
        std::string text = "GET returned HTTP " + status_text;
        if (level == common::log::Level::Debug)
        {
            return GetTransient{std::move(text)};
        }
        return GetRejected{std::move(text)};
    }();

    // The account gets a pointer into the outcome, so this must come before the outcome is handed
    // to the caller.
    if (const auto* got = std::get_if<GetBody>(&outcome))
    {
        account.record(url, &got->bytes);
    }
    else
    {
        account.record(url, nullptr);
    }
    return outcome;
}

// Flattens the outcome to text, after which a caller can no longer tell a transient failure from a
// rejected one.
std::expected<std::string, std::string> get_body(const GamePorts& ports, const std::string& url, std::string_view label)
{
    GetOutcome got = game_get(ports, url, label);
    if (auto* body = std::get_if<GetBody>(&got))
    {
        return std::move(body->bytes);
    }
    if (auto* transient = std::get_if<GetTransient>(&got))
    {
        return std::unexpected(std::move(transient->text));
    }
    // Only the rejected alternative is left here; a fourth alternative added to the variant would
    // make this `std::get` throw.
    return std::unexpected(std::move(std::get<GetRejected>(got).text));
}

std::expected<std::string, std::string> get_body_retrying(
    const GamePorts& ports,
    const std::string& url,
    std::string_view label,
    std::uint32_t attempts)
{
    // At least one attempt runs, so `last` holds a real failure text whenever the loop ends
    // without a body. With 3 attempts there are at most three requests and two pauses.
    const std::uint32_t n = std::max<std::uint32_t>(attempts, 1);
    std::string last;
    const rt::StopToken& stop = ports.stop;
    for (std::uint32_t attempt = 1; attempt <= n; ++attempt)
    {
        auto got = get_body(ports, url, label);
        if (got)
        {
            return got;
        }
        last = std::move(got.error());
        if (attempt < n)
        {
            common::log::debug(LOG_TARGET, "{}: attempt {}/{} failed, retrying", label, attempt, n);
            // A false answer means the engine is stopping: the remaining attempts are dropped and
            // the last failure is returned.
            if (!rt::sleep_for(RETRY_PAUSE, stop))
            {
                break;
            }
        }
    }
    return std::unexpected(std::move(last));
}

// Follows the same course as `game_get`, but keeps the failing step apart in the error type:
// sending, reading the body, or the status. The wording is left to `describe_post_failure`.
std::expected<std::string, PostFailure> post_game_form(
    const GamePorts& ports,
    std::string_view path,
    std::string_view form,
    std::string_view tag)
{
    proxy_state::ProxyState& state = *ports.state;
    RequestAccount account(state, tag);
    const rt::Instant start = rt::Clock::now();
    const auto client = proxy_state::upstream_client(state);

    auto outcome = [&]() -> std::expected<std::string, PostFailure> {
        http::Request request;
        request.method = "POST";
        request.url = upstream::hosts::upstream_url(*ports.hosts, path);
        request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
        request.headers.push_back({"Origin", upstream::hosts::upstream_main_base(*ports.hosts)});
        request.body = std::string(form);
        request.stop = ports.stop;
        auto sent = client->send(std::move(request));
        if (!sent)
        {
            return std::unexpected(PostSend{redact_vcode(http::describe_http_error(sent.error()))});
        }
        const int status = sent->status();
        auto body = sent->read_body_limited(http::GAME_REPLY_BODY_LIMIT);
        if (!body)
        {
            if (debug_on())
            {
                common::log::debug(LOG_TARGET, "{}: POST body read failed after {} ms", tag, elapsed_ms(start));
            }
            return std::unexpected(PostBody{redact_vcode(http::describe_http_error(body.error()))});
        }
        if (status < 200 || status > 299)
        {
            if (debug_on())
            {
                common::log::debug(
                    LOG_TARGET,
                    "{}: POST returned HTTP {} in {} ms",
                    tag,
                    http::status_text(status),
                    elapsed_ms(start));
            }
            // Only the code is passed on; the bytes of a non-2xx answer are dropped.
            return std::unexpected(PostStatus{status});
        }
        if (debug_on())
        {
            common::log::debug(
                LOG_TARGET,
                "{}: POST {} — {} bytes in {} ms",
                tag,
                path,
                body->size(),
                elapsed_ms(start));
        }
        return std::move(*body);
    }();

    // The page is matched and recorded by the `path` argument, not by the full URL built above.
    // The pointer is null for each failure kind, which records the page without text.
    account.record(path, outcome ? &*outcome : nullptr);
    return outcome;
}

std::string describe_post_failure(std::string_view tag, const PostFailure& failure)
{
    if (const auto* send = std::get_if<PostSend>(&failure))
    {
        return fmt::format("{} POST failed: {}", tag, send->text);
    }
    if (const auto* body = std::get_if<PostBody>(&failure))
    {
        return fmt::format("{} reading body: {}", tag, body->text);
    }
    // The two text kinds are handled above, so the status is the only alternative left.
    return fmt::format("{} POST returned HTTP {}", tag, http::status_text(std::get<PostStatus>(failure).code));
}

std::expected<std::string, std::string> post_form_tagged(
    const GamePorts& ports,
    std::string_view path,
    std::string_view form,
    std::string_view tag)
{
    auto posted = post_game_form(ports, path, form, tag);
    if (!posted)
    {
        return std::unexpected(describe_post_failure(tag, posted.error()));
    }
    return std::move(*posted);
}

std::expected<std::string, std::string> post_main_php_tagged(
    const GamePorts& ports,
    std::string_view form,
    std::string_view tag)
{
    return post_form_tagged(ports, "main.php", form, tag);
}

// ---- Busy periods ----

void to_json(nlohmann::json& out, const BusyState& state)
{
    // The library finds this function by argument-dependent lookup, so it must keep its name and
    // stay in the namespace of `BusyState`. The keys are the event's wire names: renaming a member
    // does not rename them.
    out = nlohmann::json{
        {"active", state.active},
        {"title", state.title},
        {"item", state.item},
        {"stage", state.stage},
        {"used", state.used},
        {"count", state.count},
    };
}

void emit_busy_state(events::event_sink::EventSink& sink, std::string_view event, const BusyState& state)
{
    events::event_sink::emit_event(sink, event, state);
}

// `event` is kept as a view, not copied, so its text must outlive the guard, as a string constant
// does. A guard built here does not own the excursion slot; `begin_busy` sets that flag
// afterwards.
BusyGuard::BusyGuard(BusyPorts ports, std::string_view event, std::string title)
    : ports_(std::move(ports))
    , event_(event)
    , title_(std::move(title))
    , started_(rt::Clock::now())
{}

// The source is marked as no longer live, so its destructor emits nothing and the period ends
// once, through the new guard.
BusyGuard::BusyGuard(BusyGuard&& other) noexcept
    : ports_(std::move(other.ports_))
    , event_(other.event_)
    , title_(std::move(other.title_))
    , started_(other.started_)
    , owns_slot_(other.owns_slot_)
    , live_(std::exchange(other.live_, false))
{}

BusyGuard::~BusyGuard()
{
    finish();
}

void BusyGuard::finish() noexcept
{
    // Clearing the flag before any other work makes a second call return at once, such as the
    // destructor's after `finish_busy`.
    if (!std::exchange(live_, false))
    {
        return;
    }
    // The function is noexcept and the destructor calls it, so an exception that got out would end
    // the program; the whole body is therefore inside the try.
    try
    {
        if (owns_slot_ && ports_.slots)
        {
            // The slot is emptied before the inactive event goes out, so a listener that reads it
            // on the event no longer finds this period.
            excursion::lock_excursion_busy(*ports_.slots)->reset();
        }
        common::log::debug(
            LOG_TARGET,
            "busy: «{}» finished in {} ms",
            title_.empty() ? std::string(event_) : title_,
            elapsed_ms(started_));
        if (ports_.sink)
        {
            emit_busy_state(*ports_.sink, event_, BusyState{});
        }
    }
    catch (...)
    {
        // A busy period ends on every path; a failed log line must not stop it.
    }
}

BusyGuard begin_busy(BusyPorts ports, std::string title)
{
    // The slot takes a copy of the title because the guard receives the original by move below;
    // the order of the two cannot be swapped.
    if (ports.slots)
    {
        *excursion::lock_excursion_busy(*ports.slots) =
            excursion::ExcursionBusy{.item = {}, .stage = {}, .title = title, .started = rt::Clock::now()};
    }
    BusyGuard guard(std::move(ports), EXCURSION_BUSY_EVENT, std::move(title));
    // Ownership is set before the active event is emitted: should the emit throw, unwinding
    // destroys the guard, which clears the slot again.
    guard.owns_slot_ = true;
    if (guard.ports_.sink)
    {
        emit_busy_state(
            *guard.ports_.sink,
            EXCURSION_BUSY_EVENT,
            BusyState{.active = true, .title = guard.title_, .item = {}, .stage = {}, .used = 0, .count = 0});
    }
    return guard;
}

// Taking the guard by value makes the caller give it up with a move. The parameter's own
// destructor then finds the period already ended.
void finish_busy(BusyGuard guard)
{
    guard.finish();
}

void set_excursion_stage(const BusyPorts& ports, std::string_view stage)
{
    if (!ports.slots)
    {
        return;
    }
    BusyState state;
    state.active = true;
    {
        // The stage is written and the payload copied under one lock, so both describe the same
        // period. The block ends before the emit, which keeps the sink's work outside the lock.
        auto busy = excursion::lock_excursion_busy(*ports.slots);
        if (!busy->has_value())
        {
            return;
        }
        (*busy)->stage = std::string(stage);
        state.title = (*busy)->title;
        state.item = (*busy)->item;
        state.stage = (*busy)->stage;
    }
    if (ports.sink)
    {
        emit_busy_state(*ports.sink, EXCURSION_BUSY_EVENT, state);
    }
}

// ---- The frame-quiet wait ----

void wait_frame_quiet(const FrameQuietPorts& ports, std::string_view label, std::chrono::milliseconds deadline)
{
    // Each pass reads the reload request first and the load count second. A reload that turns into
    // a counted load between the two reads is still seen as pending in this pass; read the other
    // way round, both checks could miss it.
    const rt::Instant start = ports.now();
    bool waited = false;
    for (;;)
    {
        bool reload_pending = false;
        {
            auto link = rozuz_ovezoz::locks::lock_named(ports.state.frame_link, proxy_state::slot::FRAME_LINK);
            if (auto* requested = std::get_if<events::frame_reload::ReloadRequested>(&*link);
                requested && requested->pending)
            {
                const auto age = ports.now() - requested->at;
                if (age >= STALE_FRAME_RELOAD)
                {
                    common::log::debug(
                        proxy_state::LOG_TARGET,
                        "{}: no frame began the reload directed {} ago; not waiting for one until a frame renders "
                        "again",
                        label,
                        common::debug_text::duration(std::chrono::duration_cast<std::chrono::nanoseconds>(age)));
                    // Clearing the flag in the shared slot spares later waits too. With a reload
                    // directed 200 ms before the call, a deadline of 5 s and no load, the wait
                    // ends after about 1300 ms, when the request reaches 1500 ms, not at the
                    // deadline.
                    requested->pending = false;
                }
                else
                {
                    reload_pending = true;
                }
            }
        }
        const std::uint64_t loads =
            *rozuz_ovezoz::locks::lock_named(ports.state.page_fetches, proxy_state::slot::PAGE_FETCHES);
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(ports.now() - start);
        if (loads == 0 && !reload_pending)
        {
            if (waited)
            {
                common::log::debug(
                    proxy_state::LOG_TARGET,
                    "{}: waited {} for the frame's directed reload or page load to land",
                    label,
                    common::debug_text::duration(elapsed));
            }
            return;
        }
        // Quiet is tested before the deadline, so a zero deadline still makes one check and then
        // returns without sleeping. As time is looked at once per poll, the wait can run past the
        // deadline by about one poll.
        if (elapsed >= deadline)
        {
            common::log::warn(
                proxy_state::LOG_TARGET,
                "{}: {} after {}; proceeding",
                label,
                reload_pending ? "a directed frame reload had not begun" : "a frame page load is still in flight",
                common::debug_text::duration(elapsed));
            return;
        }
        if (!ports.sleep(FRAME_QUIET_POLL))
        {
            return;
        }
        waited = true;
    }
}

bool safe_page_link(std::string_view link)
{
    // The "/__app/" and "/plugin" forms need their own tests: they begin with a slash, so the
    // colon rule below would let them through.
    if (link.empty() || link.starts_with("//") || link.starts_with("\\") || link.starts_with("/__app/") ||
        link.starts_with("/plugin%3A") || link.starts_with("/plugin%3a") || link.starts_with("/plugin:"))
    {
        return false;
    }
    const auto colon = link.find(':');
    const auto slash = link.find_first_of("/?#");
    return colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon);
}

} // namespace rozuz_ovezoz::action_queue::util
