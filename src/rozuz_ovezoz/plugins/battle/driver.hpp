#pragma once

// The battle driver: the one task that decides anything about fights at run
// time. It takes in the pages, settings, modifier changes, action outcomes
// and front-end requests of "battle event", routes each fight to its battle
// group, asks the decision step what to do, hands the commands to the action
// builder, settles and journals ended fights, and publishes "battle:state".
//
// `BattleDriver` is one step at a time over its ports, so tests drive it
// without a task; `run_battle_driver` is the loop around it.
//
// Thread: the driver's own task; the ports it calls may start other tasks.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/battle/actions.hpp"
#include "rozuz_ovezoz/plugins/battle/driver_pieces.hpp"
#include "rozuz_ovezoz/plugins/battle/records/battle.hpp"
#include "rozuz_ovezoz/plugins/battle_log/records/journal_events.hpp"
#include "rozuz_ovezoz/records/modifiers.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "rozuz_ovezoz/stores/player_state.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/page/vitals.hpp"
#include "ruzad_ived/plugins/battle/exp_match.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "ruzad_ived/plugins/notifications/notifications.hpp"
#include "ruzad_ived/rules/replies.hpp"

namespace rozuz_ovezoz::plugins::battle::driver
{

using battle_log::journal_events::BattleJournalEntry;
using battle_log::journal_events::BattleJournalEvent;
using ruzad_ived::plugins::battle::exp_match::ExpOutcome;
using ruzad_ived::plugins::battle::exp_match::FinishedFight;
using ruzad_ived::plugins::battle::page::parser::BattlePage;
using ruzad_ived::plugins::notifications::UserNotice;
using settings::push_state::RestoreElixirConfig;

inline constexpr std::string_view ACTION_DROPPED = "action queue dropped the reply channel";
inline constexpr std::string_view SINGLE_TURN = "Авто-Ход";
inline constexpr std::string_view PREVIEW = "Авто-выбор";
inline constexpr std::string_view LOGOUT_MUTED_NOTICE =
    "Бой ещё идёт — автовыход не сработает, пока этот бой не закончится.";
inline constexpr std::string_view SELF_INFO_LABEL = "post_battle";

// A main-page refetch in flight; `done` is set by the task when it ends.
struct Refetch
{
    actions::TaskHandle handle;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

struct DriverPorts
{
    // The battle record, the action queue, the task spawner, the stop.
    actions::BattlePorts actions;
    // Whether the page on screen is the battle page.
    std::function<bool()> on_battle_page;
    std::function<bool()> captcha_active;
    std::function<stores::player_state::PlayerState()> player_state;
    // Stores the payload (remaining times filled) and emits "battle:state".
    std::function<void(BattleStatePayload)> publish;
    std::function<void(rozuz_ovezoz::events::frame_reload::FrameReloadKind)> frame_reload;
    // "battle:notice".
    std::function<void(std::string)> notice;
    std::function<void(UserNotice)> notify;
    // Starts a GET of "main.php" through the local proxy with the reason.
    std::function<Refetch(std::string_view reason)> refetch;
    // A client line in the chat log.
    std::function<void(std::string)> chat_line;
    // The matcher's side of a finished fight: offers it under the store's
    // lock and applies the outcomes.
    std::function<void(FinishedFight)> offer_fight;
    // The lost-fight message, when the Telegram settings want battle messages.
    std::function<void(std::string title, std::string text)> telegram_battle;
    std::function<void(std::vector<BattleJournalEntry>)> journal;
    // True when an auto-logout waits for the fight to end (the mute is set).
    std::function<bool()> logout_muted;
    std::function<void(const vocab::StopReason&)> start_auto_logout;
    // A member of the "battle" section: the character's, the global one.
    std::function<std::optional<nlohmann::json>(std::string_view key)> player_battle_setting;
    std::function<std::optional<nlohmann::json>(std::string_view key)> global_battle_setting;
    // Starts the clan boss alert with its chat line.
    std::function<void(std::string)> clan_alert;
    std::function<std::optional<std::uint32_t>()> server_ms_of_day;
    // The slow tick's refetch reason for the phase (`battle_refresh_reason`).
    std::function<std::optional<std::string_view>(const vocab::BattlePhase&, bool automation_active)> refresh_reason;
    std::function<std::uint64_t()> now_ms;
    // The restore-elixir switches last configured; none before the first push.
    std::function<std::optional<RestoreElixirConfig>()> restore_switches;
    // The restore-elixir watch's look after a fight ("post-battle"), with the
    // own vitals of the end screen when it shows them.
    std::function<void(RestoreElixirConfig, std::optional<ruzad_ived::page::vitals::PageVitals>)> restore_watch;
    // Whether anything wants the post-battle self check: the heal elixir, the
    // trauma notice's cue, popup or Telegram message, the doctor's chat line
    // or its automatic healing.
    std::function<bool()> self_check_wanted;
    // Enqueues the self-info refresh and starts its waiter.
    std::function<void()> self_check;
    // Whether the hunt automation runs.
    std::function<bool()> hunting;
};

// ---- The driver --------------------------------------------------------------

class BattleDriver
{
public:
    explicit BattleDriver(DriverPorts ports);

    // One step for one event, published at its end.
    void handle(vocab::BattleEvent event);
    // The answer to a turn preview; changes nothing.
    [[nodiscard]] PreviewAnswer preview() const;
    void fast_tick();
    void slow_tick();

    [[nodiscard]] const vocab::BattlePhase& phase() const noexcept
    {
        return phase_;
    }

    [[nodiscard]] actions::PendingSlot& pending() noexcept
    {
        return pending_;
    }

    // Aborts the tasks it keeps; the loop's end.
    void shut_down();

private:
    struct FightKey
    {
        std::string fight_id;
        std::string enemy;
        std::uint16_t level = 0;
        bool operator==(const FightKey&) const = default;
    };

    struct Settlement
    {
        std::optional<std::string> fight_id;
        std::optional<ruzad_ived::plugins::battle::page::parser::SettleKind> kind;
        std::optional<std::string> end_vcode;
        std::uint8_t end_confirmation = 0;
        rt::Instant settled_at{};
    };

    struct Step
    {
        const vocab::BattleEvent* event = nullptr;
        // The stored page, shared with the slot: a step reads it and never copies it.
        std::shared_ptr<const BattlePage> page;
        bool automation_active = false;
        bool automation_was_active = false;
        bool captcha = false;
        bool woken = false;
        std::vector<BattleJournalEvent> records;
        std::vector<vocab::BattleCommand> commands;
        FrameAdvice frame;
        // The post-battle watches noted by the end-screen work.
        std::optional<RestoreElixirConfig> restore_noted;
        bool heal_noted = false;
    };

    void take_config(const vocab::event::Config& config);
    void step_fight_pause(Step& step);
    void track_and_route(Step& step);
    void route(Step& step, const ruzad_ived::plugins::battle::page::parser::InProgress& page, bool new_fight);
    void boss_alert(const ruzad_ived::plugins::battle::page::parser::InProgress& page);
    [[nodiscard]] ruzad_ived::plugins::battle::scenario::DecisionInput decision_input(const Step& step) const;
    [[nodiscard]] vocab::BattlePhase decide(Step& step, const vocab::BattlePhase& from);
    [[nodiscard]] vocab::BattlePhase next_phase(Step& step);
    [[nodiscard]] vocab::BattlePhase single_turn(Step& step);
    void apply(Step& step, vocab::BattlePhase next);
    void settle(Step& step, const vocab::BattlePhase& left);
    void end_screen_work(Step& step);
    void write_journal(Step& step);
    void auto_logout(const vocab::StopReason& reason);
    void hand_off(Step& step);
    void post_battle_watches(const Step& step);
    void land_timed_resume(Step& step);
    void idle_reset(const Step& step);
    // What one fight keeps, but the bosses announced (the idle reset's).
    void reset_fight_scope();
    void publish(const Step& step);
    void arm_start_delay(const Step& step);
    void rearm_wakeup();
    [[nodiscard]] bool start_counts() const;
    // `slow`: the slow tick's own refetch, which lives only while the slow
    // tick would still ask for it.
    void start_refetch(std::string_view reason, bool slow = false);
    [[nodiscard]] bool refetch_running() const;
    [[nodiscard]] bool slow_tick_active() const;
    void drop_unwanted_refetch();
    [[nodiscard]] std::optional<ruzad_ived::plugins::battle::page::summary::BattleSummary> summary_of(
        const ruzad_ived::plugins::battle::page::parser::Settled& page) const;

    DriverPorts ports_;
    vocab::BattlePhase phase_ = vocab::phase::Idle{};
    std::vector<ruzad_ived::plugins::battle::scenario::config::BattleGroup> groups_;
    std::uint8_t hp_wait_ = ruzad_ived::plugins::battle::scenario::config::BetweenBattlesConfig{}.hp_wait;
    std::uint8_t mp_wait_ = ruzad_ived::plugins::battle::scenario::config::BetweenBattlesConfig{}.mp_wait;
    bool auto_battle_ = false;
    std::optional<ruzad_ived::plugins::battle::scenario::config::BattleGroup> active_group_;
    // The group of the fight that ended last: the next fight, most often routed
    // to an equal group, takes it back instead of a fresh copy.
    std::optional<ruzad_ived::plugins::battle::scenario::config::BattleGroup> ended_group_;
    std::optional<FightKey> fight_key_;
    bool reroute_ = false;
    std::vector<std::uint32_t> used_items_;
    driver_pieces::FightPauseState fight_pause_;
    std::optional<rt::Instant> pause_deadline_;
    enum class StartDelay : std::uint8_t
    {
        Idle,
        Armed,
        Resolved,
    };
    StartDelay start_delay_ = StartDelay::Idle;
    std::optional<rt::Instant> start_deadline_;
    bool pause_armed_this_fight_ = false;
    std::uint32_t auto_turns_ = 0;
    bool surrender_sent_ = false;
    std::set<std::string> notified_bosses_;
    std::uint32_t largest_enemy_count_ = 0;
    std::optional<std::size_t> tracked_group_size_;
    std::optional<std::uint64_t> tracked_uid_;
    actions::PendingSlot pending_;
    actions::TimedSlot timed_;
    actions::PauseWakeSlot pause_wake_;
    std::optional<Refetch> refetch_;
    bool refetch_slow_ = false;
    std::optional<rt::Instant> last_hand_off_;
    std::optional<rt::Instant> end_screen_seen_at_;
    bool automation_was_active_ = false;
    bool logout_mute_noticed_ = false;
    Settlement settlement_;
    std::optional<std::string> summarized_fight_id_;
    std::optional<std::string> elixir_observed_fight_id_;
    std::optional<std::string> heal_checked_fight_id_;
    std::optional<std::string> reserved_logged_fight_id_;
    std::optional<std::string> last_finished_fight_id_;
    bool last_finished_had_exp_ = false;
    // The round an «Авто-Ход» answered, until a page of another round shows:
    // automation switched on meanwhile must not send that round again.
    std::optional<std::string> single_turn_vcode_;
};

// The loop: the events, the modifier changes, the pending reply, the
// previews and the two ticks, until every source has closed or the stop.
void run_battle_driver(
    DriverPorts ports,
    rt::Receiver<vocab::BattleEvent> events,
    rt::Receiver<PreviewRequest> previews,
    rt::Receiver<records::modifiers::ModifierChange> modifiers);

} // namespace rozuz_ovezoz::plugins::battle::driver
