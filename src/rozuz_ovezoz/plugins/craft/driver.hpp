#pragma once

// The craft driver: the one task that runs crafts for the active character.
// Each turn takes one event (a command, a page notice, the reply of a queued
// workshop action, the retry timer, a captcha change or the return of an
// ended game session), lets the run
// machine decide, performs its steps (queued game actions, the history,
// chat lines and notices, the retry timer), reports parking and resumption,
// moves the run watch and publishes "craft:state" when it changed.
//
// Thread: the driver's own task; the record's slots are each locked alone
// and only to copy or replace a value.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/craft/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/craft/records/record.hpp"
#include "rozuz_ovezoz/plugins/craft/records/recorder.hpp"
#include "rozuz_ovezoz/plugins/craft/records/slots.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/watch.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/craft/run.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"

namespace rozuz_ovezoz::plugins::craft
{

inline constexpr std::string_view QUEUE_TARGET = "rozuz_ovezoz::action_queue";
inline constexpr std::string_view QUEUE_CLOSED = "очередь действий недоступна";
inline constexpr std::string_view NO_CRAFT_PAGE = "нет страницы крафта";
inline constexpr std::string_view NOT_A_GAME_PATH = "ссылка мастерской ведёт не в игру";
inline constexpr std::string_view LOGGED_EVENT = "craft:logged";
inline constexpr std::size_t RETURN_ATTEMPTS = 2;

// What the driver uses of the engine; each member does one thing.
struct CraftDriverPorts
{
    std::shared_ptr<plugins::craft::CraftRecord> craft;
    rozuz_ovezoz::events::event_sink::SharedEventSink sink;
    // The kind of the page the game frame shows now.
    std::function<std::optional<ruzad_ived::page::PageKind>()> current_page;
    // Onto the action queue; the queue's error text when it is closed.
    std::function<std::expected<void, std::string>(action_queue::ActionBox)> enqueue;
    // Asks the deferred-action drainer to run what waits now; none when
    // nothing waits, else completed once it has.
    std::function<std::optional<rt::OneshotReceiver<std::monostate>>()> request_drain;
    // "frame:reload" from the source "craft".
    std::function<void(std::uint8_t)> reload_frame;
    // A client chat line: an alert, or a line of the craft system kind.
    std::function<void(std::string, bool)> chat_line;
    std::function<void(ruzad_ived::plugins::notifications::UserNotice)> notify;
    // The main page through the local proxy, answer dropped.
    std::function<void()> request_main_page;
    // A page-mode fetch through the local proxy labelled "craft-return".
    std::function<std::optional<ruzad_ived::page::PageKind>(std::string)> fetch_return;
    std::function<std::optional<std::string>()> map_return_url;
    // Another automation holds the character (an excursion runs).
    std::function<bool()> engine_busy;
    std::function<bool()> fight_running;
    std::function<CraftSwitches()> switches;
    // A receiver of the game session's watch (true while a session is
    // published); unset, a run parked on an ended session waits out the
    // retry ladder.
    std::function<rt::WatchReceiver<bool>()> session;
    std::function<std::uint64_t()> unix_now_ms;
    rt::StopToken stop;
};

// The one process request in flight.
struct PendingProcess
{
    rt::OneshotReceiver<kinds::CraftPageReply> reply;
    bool wide = false;
    // 0: the wide look from the hand selection; 1: the page-wide look.
    std::uint8_t wide_kind = 0;
    std::vector<ruzad_ived::plugins::craft::ResPair> selection{};
    std::optional<slots::StoredCraftPage> snapshot{};
};

struct CraftRunCounter
{
    std::optional<std::uint32_t> bound{};
    std::uint32_t runs = 0;
};

// The driver's fields that the steps touch.
struct CraftDriverSlots
{
    std::optional<PendingProcess> process{};
    std::optional<rt::OneshotReceiver<kinds::CraftStepReply>> apply{};
    std::optional<rt::Instant> retry_deadline{};
    CraftRunCounter counter{};
};

// A workshop request built over a stored page.
struct WideRequest
{
    std::string request;
    slots::StoredCraftPage page;
    std::vector<ruzad_ived::plugins::craft::ResPair> selection;
};

// Sends an event to the driver's own channel; a closed channel is logged.
void self_feed(plugins::craft::CraftRecord& craft, const nlohmann::json& message);

// Performs one step of the run machine.
void execute_craft_step(
    const CraftDriverPorts& ports,
    const ruzad_ived::plugins::craft::run::CraftStep& step,
    CraftDriverSlots& slots);

[[nodiscard]] WideRequest build_wide_request(
    const slots::StoredCraftPage& page,
    std::span<const ruzad_ived::plugins::craft::ResPair> selection);
// Every resource the stored page still has stock for, a stock of a unit or
// more cut to whole units.
[[nodiscard]] std::optional<WideRequest> page_wide_look(const slots::CraftPageSlot& slot);
// True when the wide process was queued; the slot then holds its reply.
bool submit_wide_process(
    const CraftDriverPorts& ports,
    WideRequest request,
    std::uint8_t kind,
    std::optional<PendingProcess>& slot);

// A workshop reply as the run machine's outcome; offers of a workshop page
// take their amounts from the page it was made from.
[[nodiscard]] ruzad_ived::plugins::craft::run::ProcessOutcome process_outcome(
    const kinds::CraftPageReply& reply,
    const std::optional<slots::StoredCraftPage>& snapshot,
    const ruzad_ived::plugins::craft::state::CraftRunPhase& phase);
[[nodiscard]] ruzad_ived::plugins::craft::run::ApplyOutcome apply_outcome(const kinds::CraftStepReply& reply);

// A path on the game's main host: no scheme, no "//", no backslash or
// control characters.
[[nodiscard]] bool is_game_path(std::string_view path);

// A word "x5" or "x+5" (digits that fit in 32 bits) among the white-space
// separated words: a game text that is an alert.
[[nodiscard]] bool has_multiplier_word(std::string_view text);

// Appends the entry (the oldest go beyond 2000), saves the history and
// emits "craft:logged".
void log_craft_entry(
    plugins::craft::CraftRecord& craft,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    const ruzad_ived::plugins::craft::CraftLogEntry& entry);

// The driver's loop until both of its channels are closed or the stop.
void run_craft_driver(
    CraftDriverPorts ports,
    rt::Receiver<rozuz_ovezoz::records::services::DriverMessage> events,
    rt::Receiver<rozuz_ovezoz::records::services::ModifierChange> modifiers);

} // namespace rozuz_ovezoz::plugins::craft
