#pragma once

// The fishing driver: the one task that fishes for the character on a water
// tile of the world map. Every input (its channel, the reply of one of its
// game actions, its deadline) runs one round: the bookkeeping, a fresh
// snapshot, the pure step, the effects in order, the deadline, and the
// published state. It reaches the world only through its ports, which the
// plugin's init builds from the engine context.
//
// Thread: the driver task; `FishingDriver` is not shared.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/fishing/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/fishing/records/record.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/stores/driver_states.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/plugins/fishing/fishing.hpp"
#include "ruzad_ived/plugins/fishing/replies.hpp"
#include "ruzad_ived/plugins/fishing/step.hpp"
#include "ruzad_ived/plugins/fishing/upkeep.hpp"

namespace rozuz_ovezoz::plugins::fishing
{

namespace step = ruzad_ived::plugins::fishing::step;
namespace replies = ruzad_ived::plugins::fishing::replies;

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::fishing";
inline constexpr std::string_view STATE_EVENT = "fishing:state";
inline constexpr std::string_view REFRESH_LABEL = "fishing-refresh-map";
inline constexpr std::string_view RETURN_LABEL = "fishing-return-to-map";
inline constexpr std::string_view DIALOG_SEND_FAILED_TEXT = "не удалось отправить запрос";
inline constexpr std::string_view CAST_SEND_FAILED_TEXT = "не удалось отправить заброс";
inline constexpr std::string_view NO_FISHING_BUTTON_TEXT = "на этой клетке нет кнопки «Рыбалка»";
inline constexpr std::string_view DRINK_DROPPED_TEXT = "drink reply dropped";
inline constexpr std::string_view DRINK_SEND_FAILED_TEXT = "drink dispatch failed";

// A released flag: the background reload finished (or was dropped).
using CompletionFlag = std::shared_ptr<std::atomic<bool>>;

struct FishingPorts
{
    // The world before a step; the driver fills the counters and the grace.
    std::function<step::FishingSnapshot()> snapshot;
    std::function<std::expected<void, std::string>(action_queue::ActionBox action)> enqueue;
    // Stores the payload in its slot and emits "fishing:state".
    std::function<void(stores::driver_states::FishingStatePayload payload)> publish;
    // The code of the "fis" button of the last map page.
    std::function<std::optional<std::string>()> fishing_button_code;
    // A client chat line: an alert, or a catch or gear line.
    std::function<void(std::string text, bool alert)> chat_line;
    // The notice of an auto-fishing stop (sound, popup, Telegram).
    std::function<void(const ruzad_ived::plugins::fishing::FishingStopReason& reason)> notify_stop;
    // Saves `autoFish` false in the section "fishing".
    std::function<void()> save_auto_fish_off;
    // Saves `autoFish` true in the section "fishing" (a solved captcha).
    std::function<void()> save_auto_fish_on;
    // Loads `page` through the local proxy in the background, releases the
    // flag (when one is given), then pokes the driver.
    std::function<void(std::string page, std::string_view label, CompletionFlag done)> reload_then_poke;
    // The map-action cooldown's end (Unix ms), when one runs.
    std::function<std::optional<std::uint64_t>()> map_cooldown_end_ms;
    // Asks the deferred-action drainer to run what waits now; none when
    // nothing waits, else completed once it has.
    std::function<std::optional<rt::OneshotReceiver<std::monostate>>()> request_drain;
    // A catch: the record read from its text, the bait of that cast and the
    // rod the last excursion put on; the store emits "fishing:stats".
    std::function<void(
        const std::optional<ruzad_ived::plugins::fishing::FishingCatch>& result,
        const std::optional<std::string>& bait,
        const std::optional<std::string>& rod)>
        record_catch;
    // The known inventory weight (current, maximum).
    std::function<std::optional<std::pair<double, double>>()> known_weight;
    std::function<void(double mass, double mass_max)> update_weight;
    std::function<void(double kg)> add_catch_weight;
    // Wakes the bliss driver (the character is too tired).
    std::function<void()> wake_bliss;
    // Reads the tiredness again (waits at most 5 s).
    std::function<void()> refresh_tiredness;
    std::function<ruzad_ived::plugins::fishing::upkeep::ReturnFacts()> return_facts;
    std::function<std::optional<std::string>()> map_return_url;
    std::function<std::uint64_t()> now_ms;
    // Every change of the active modifiers (a captcha shown or solved) wakes
    // the driver as a Poke; taken once when the loop starts.
    std::optional<rt::Receiver<rozuz_ovezoz::records::modifiers::ModifierChange>> modifier_changes;
};

// A message of "fishing event": "Poke", "ManualCast", "ClosePicker",
// "Deactivate", {"Config": {...}} (the settings push's keys) or
// {"PickBait": {"bait_id": n, "code": text|null}}; none for anything else.
[[nodiscard]] std::optional<step::FishingInput> read_fishing_message(const nlohmann::json& message);

// The settings push's form of the section.
[[nodiscard]] step::FishingSettings read_config_message(const nlohmann::json& config);

// The map action's outcome as the fishing readers take it.
[[nodiscard]] replies::FishAjaxReply fish_ajax_reply(const plugins::movement::kinds::MapActionOutcome& outcome);

// The gear excursion's reply as the step takes it.
[[nodiscard]] step::GearOutcome gear_outcome(const kinds::FishGearReply& reply);

// A deactivation: the driver told "Deactivate" (a failed send is logged with
// `label`) and the published state emptied and emitted.
void deactivate_fishing(
    plugins::fishing::FishingRecord& fishing,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    std::string_view label);

class FishingDriver
{
public:
    explicit FishingDriver(FishingPorts ports);

    // One input through the whole round.
    void handle(step::FishingInput input);
    // The deadline passed (with the cooldown barrier).
    void on_deadline();
    // Checks the reply slots; a ready or dropped one becomes its input.
    void poll_replies();

    [[nodiscard]] const step::FishingPhase& phase() const
    {
        return phase_;
    }

    [[nodiscard]] std::optional<rt::Instant> deadline() const
    {
        return deadline_;
    }

    // The waitables of the pending reply slots, in source order.
    void add_reply_sources(std::vector<rt::Waitable*>& out);

private:
    void bookkeeping(const step::FishingInput& input);
    void perform(step::FishingEffect effect);
    void refresh_map();
    void stop_auto(const ruzad_ived::plugins::fishing::FishingStopReason& reason);
    void arm_after(std::uint16_t secs);
    void keep_deadline();
    void publish();
    void consider_return();
    [[nodiscard]] std::chrono::milliseconds jitter();
    template <class Reply, class Make>
    std::optional<rt::OneshotReceiver<Reply>> send(std::string_view label, Make make);

    FishingPorts ports_;
    step::FishingPhase phase_{};
    step::FishingSettings settings_{};
    step::FishingCounters counters_{};
    std::optional<rt::Instant> deadline_;
    // The drain awaited before a cooldown ends.
    std::optional<rt::OneshotReceiver<std::monostate>> drain_;
    std::optional<rt::OneshotReceiver<action_queue::executors::items_kinds::WornSlotsReply>> slots_;
    std::optional<rt::OneshotReceiver<kinds::FishGearReply>> gear_;
    std::optional<rt::OneshotReceiver<plugins::movement::kinds::MapActionOutcome>> dialog_;
    std::optional<rt::OneshotReceiver<plugins::movement::kinds::MapActionOutcome>> cast_;
    std::optional<rt::OneshotReceiver<ruzad_ived::plugins::movement::driver::state::DrinkOutcome>> drink_;
    std::optional<std::string> worn_uid_;
    std::vector<std::string> excluded_;
    std::optional<std::string> equipped_rod_;
    std::optional<std::string> last_bait_;
    std::optional<std::pair<double, double>> dialog_mass_;
    // Auto-fishing stopped for a captcha: the player's cast that gets through
    // (with the code) turns it back on.
    bool captcha_stopped_ = false;
    ruzad_ived::plugins::fishing::upkeep::MapRefresh refresh_;
    CompletionFlag refresh_flag_;
    std::optional<std::uint64_t> last_tiredness_ms_;
    std::optional<std::uint64_t> last_return_ms_;
    std::optional<nlohmann::ordered_json> published_;
    std::optional<step::FishingSnapshot> snapshot_;
    // What the effects of the round feed back to the driver.
    std::vector<step::FishingInput> fed_;
    std::minstd_rand random_{std::random_device{}()};
};

// The task body: loops until every source is closed or `stop` is requested.
void run_fishing_driver(FishingPorts ports, rt::Receiver<nlohmann::json> events, rt::StopToken stop);

} // namespace rozuz_ovezoz::plugins::fishing
