#pragma once

// The executors' toolkit: how one game request is made, counted, logged and
// judged (`game_get`, `post_game_form`), how the game's one-time `vcode`
// stays out of logs, the busy periods the front end shows while an action
// runs, and the wait for a quiet game frame before an excursion.
//
// Thread: the dispatcher's task (executors run there); the pure helpers any.
// Requests borrow the session's client from `proxy_state` for one call.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rozuz_ovezoz/action_queue/excursion.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/session/access.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::action_queue::util
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::util";
inline constexpr std::string_view EXCURSION_BUSY_EVENT = "inventory:excursion-busy";
// The longest preview of a game answer a log line shows.
inline constexpr std::size_t BODY_PREVIEW_LIMIT = 600;
inline constexpr std::chrono::milliseconds RETRY_PAUSE{400};

// ---- Pure helpers ----

// Every "?vcode=" / "&vcode=" value up to the next "&" (kept) or the end
// becomes "<redacted>".
[[nodiscard]] std::string redact_vcode(std::string_view text);

// Leading blanks skipped, at most 600 bytes, decoded from windows-1251,
// trailing white space trimmed, vcode values redacted. For log lines only.
[[nodiscard]] std::string body_preview(std::string_view body);

// "0." and the nanoseconds within the current second of the system clock, nine digits.
[[nodiscard]] std::string cache_buster_value();
// The path with "r=<cache buster>" joined by "&" when it holds a "?", else by "?".
[[nodiscard]] std::string with_cache_buster(std::string_view path);

// The lower-case page label ("inventory", "city_hall"), or `fallback` for none.
[[nodiscard]] std::string_view page_kind_label(
    const std::optional<ruzad_ived::page::PageKind>& kind,
    std::string_view fallback);

// ---- Requests ----

struct GetBody
{
    std::string bytes; // raw, undecoded
};

// May succeed if repeated: transport failure, body read failure, 5xx.
struct GetTransient
{
    std::string text;
};

// Repeating will not help: any other non-2xx status, or an unbuildable request.
struct GetRejected
{
    std::string text;
};

using GetOutcome = std::variant<GetBody, GetTransient, GetRejected>;

// What a game request needs: the session's client and cookie jar (both in
// the proxy state), the game's hosts, and the engine's stop, which cancels a
// request in flight; the same handles the session services reach the game
// with. Every member is a shared handle: cheap to copy.
using GamePorts = session::access::SessionAccess;

// One GET of `url`, counted in the in-flight counter (also when the engine's
// stop cancels it), noted in the storm guard's window under `label`, and the
// session page recorded afterwards for "main.php" URLs.
[[nodiscard]] GetOutcome game_get(const GamePorts& ports, const std::string& url, std::string_view label);

// The body, or the failure text of either kind.
[[nodiscard]] std::expected<std::string, std::string> get_body(
    const GamePorts& ports,
    const std::string& url,
    std::string_view label);

// Up to `attempts` GETs (0 counts as 1), 400 ms apart; the first body, or the
// last failure text.
[[nodiscard]] std::expected<std::string, std::string> get_body_retrying(
    const GamePorts& ports,
    const std::string& url,
    std::string_view label,
    std::uint32_t attempts);

struct PostSend
{
    std::string text;
};

struct PostBody
{
    std::string text;
};

struct PostStatus
{
    int code = 0;
};

using PostFailure = std::variant<PostSend, PostBody, PostStatus>;

// One form POST of an already encoded body to `path` on the main game base,
// with "Content-Type" and "Origin" added; counted and recorded as `game_get`.
[[nodiscard]] std::expected<std::string, PostFailure> post_game_form(
    const GamePorts& ports,
    std::string_view path,
    std::string_view form,
    std::string_view tag);

// "<tag> POST failed: …", "<tag> reading body: …", "<tag> POST returned HTTP 404 Not Found".
[[nodiscard]] std::string describe_post_failure(std::string_view tag, const PostFailure& failure);

[[nodiscard]] std::expected<std::string, std::string> post_form_tagged(
    const GamePorts& ports,
    std::string_view path,
    std::string_view form,
    std::string_view tag);

[[nodiscard]] std::expected<std::string, std::string> post_main_php_tagged(
    const GamePorts& ports,
    std::string_view form,
    std::string_view tag);

// ---- Busy periods ----

// The payload of every busy event.
struct BusyState
{
    bool active = false;
    std::string title;
    std::string item;
    std::string stage;
    std::uint64_t used = 0;
    std::uint64_t count = 0;
};

void to_json(nlohmann::json& out, const BusyState& state);

// Serialises and emits; a payload that fails to turn is logged by the sink's helper.
void emit_busy_state(events::event_sink::EventSink& sink, std::string_view event, const BusyState& state);

// What a busy period touches.
struct BusyPorts
{
    events::event_sink::SharedEventSink sink;
    std::shared_ptr<excursion::ExcursionSlots> slots;
};

// One busy period. Ending it (`finish_busy`) or dropping it, also while
// unwinding, emits exactly one inactive event. Move-only; one owner thread.
class BusyGuard
{
public:
    // A period under `event` ("consumable:busy" …) that leaves `ExcursionBusy` alone.
    BusyGuard(BusyPorts ports, std::string_view event, std::string title);
    BusyGuard(BusyGuard&& other) noexcept;
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    BusyGuard& operator=(BusyGuard&&) = delete;
    ~BusyGuard();

    [[nodiscard]] const std::string& title() const
    {
        return title_;
    }

private:
    friend BusyGuard begin_busy(BusyPorts ports, std::string title);
    friend void finish_busy(BusyGuard guard);

    void finish() noexcept;

    BusyPorts ports_;
    std::string_view event_;
    std::string title_;
    rt::Instant started_;
    bool owns_slot_ = false;
    bool live_ = true;
};

// A dispatcher-owned period: fills `ExcursionBusy` with the title and an
// empty item and stage, emits "inventory:excursion-busy" active.
[[nodiscard]] BusyGuard begin_busy(BusyPorts ports, std::string title);
void finish_busy(BusyGuard guard);

// Sets the running excursion's stage and re-emits its busy state; no period, no effect.
void set_excursion_stage(const BusyPorts& ports, std::string_view stage);

// ---- The frame-quiet wait ----

inline constexpr std::chrono::milliseconds FRAME_QUIET_POLL{50};
inline constexpr std::chrono::milliseconds STALE_FRAME_RELOAD{1500};

struct FrameQuietPorts
{
    proxy_state::ProxyState& state;
    std::function<rt::Instant()> now;
    // Answers false when the engine stops; the wait then ends at once.
    std::function<bool(std::chrono::milliseconds)> sleep;
};

// Waits until no game-frame page load is in flight and no directed reload is
// pending, at most `deadline`; lines under `rozuz_ovezoz::proxy_state`.
void wait_frame_quiet(const FrameQuietPorts& ports, std::string_view label, std::chrono::milliseconds deadline);

// A link from a page is followed only as a path on the game's own host: never
// "//host", another scheme, the client's "/__app/" or a "/plugin%3A" call.
[[nodiscard]] bool safe_page_link(std::string_view link);

} // namespace rozuz_ovezoz::action_queue::util
