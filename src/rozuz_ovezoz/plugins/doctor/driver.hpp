#pragma once

// The doctor's auto-heal driver: heals, unasked, the players of the
// location roster whose traumas are of a kind set to automatic. In normal
// mode each roster is planned at once into a queue, healed one by one
// through the doctor's form; in turbo mode the latest roster is held and one
// candidate at a time is picked from it on a timer, healed through the
// «Аптечки» tab. Every reply is judged (the pure rules of
// ruzad_ived/plugins/doctor/auto_heal): kinds whose kits ran out pause, three
// refusals in a row trip a fuse. After every step the driver publishes the
// auto-heal status and keeps the chat driver's in-battle roster cadence.
//
// Its channel ("doctor event") carries JSON messages:
//   {"Config":{"auto_grades":[0-3],"scope":0-2,"skip_low_levels","notify_in_chat","skip_crafted_bags","turbo"}}
//   {"Roster":{"at_ms","players":[{"key","nick","level","trauma"?}]}}
//   {"MedkitsPage":["light"|"medium"|"hard"|"battle"]}
//   {"OwnTraumas":[the same keys]}
//   "InventoryLeft", "Resume"
//
// Thread: the driver's own task; the ports are called only from it. It waits
// for each heal's reply before anything else.

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "runtime/channel.hpp"
#include "runtime/sync.hpp"
#include "ruzad_ived/plugins/chat/userlist.hpp"
#include "ruzad_ived/plugins/doctor/auto_heal.hpp"

namespace rozuz_ovezoz::plugins::doctor
{

namespace ah = ruzad_ived::plugins::doctor::auto_heal;

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::doctor";
inline constexpr std::string_view STATUS_EVENT = "doctor:auto-status";
inline constexpr std::string_view HEAL_LABEL = "doctor auto-heal";
inline constexpr std::string_view TURBO_LABEL = "doctor turbo";

// The chat driver's roster requesters of the doctor.
inline constexpr std::uint8_t MODE_DOCTOR = 1;
inline constexpr std::uint8_t MODE_IN_BATTLE = 2;
inline constexpr std::uint8_t MODE_TURBO = 3;

// The most roster players one message carries; later ones are left out.
inline constexpr std::size_t ROSTER_LIMIT = ruzad_ived::plugins::chat::userlist::USERS_LIMIT;
// The longest key or nick text kept of a roster player.
inline constexpr std::size_t NAME_LIMIT = 256;

// The pace between heals when none is fixed.
inline constexpr std::uint32_t PACE_MIN_MS = 300;
inline constexpr std::uint32_t PACE_MAX_MS = 500;

// Turbo: the wait with nobody to heal, and the extra waits after refusals.
inline constexpr std::chrono::milliseconds TURBO_IDLE{1000};
inline constexpr std::chrono::milliseconds TURBO_BLOCKED{1000};
inline constexpr std::chrono::milliseconds TURBO_REFUSED{5000};
inline constexpr std::uint32_t TURBO_REFUSALS_SLOW = 5;
inline constexpr std::uint64_t TURBO_BATTLE_RETRY_MS = 1000;
inline constexpr std::uint64_t TURBO_LONG_BATTLE_RETRY_MS = 5000;
inline constexpr std::uint64_t TURBO_LONG_BATTLE_MS = 60000;

namespace event
{
struct Config
{
    ah::DoctorAutoHeal config;
};

struct Roster
{
    std::vector<ah::RosterPlayer> players;
    // When the roster was read, Unix ms.
    std::uint64_t at_ms = 0;
};

struct MedkitsPage
{
    std::set<ah::TraumaKind> kinds;
};

struct OwnTraumas
{
    std::vector<ah::TraumaKind> kinds;
};

struct InventoryLeft
{};

struct Resume
{};
} // namespace event

using DoctorEvent = std::
    variant<event::Config, event::Roster, event::MedkitsPage, event::OwnTraumas, event::InventoryLeft, event::Resume>;

// The channel's message; none for a message of another shape.
[[nodiscard]] std::optional<DoctorEvent> parse_event(const nlohmann::json& message);

// The "Roster" message of a list the chat driver read at `at_ms`: the login
// as the key (the nick when the login is empty), the nick, the level and
// the trauma text.
[[nodiscard]] nlohmann::json roster_message(
    const ruzad_ived::plugins::chat::userlist::UserList& list,
    std::uint64_t at_ms);

// The allowed and blocked names of the scope.
struct ScopeLists
{
    std::vector<std::string> allowed;
    std::vector<std::string> blocked;
};

struct DoctorPorts
{
    // Wall clock, Unix ms.
    std::function<std::uint64_t()> now_ms;
    // A client line in the game chat; `alert` for the pause notices.
    std::function<void(std::string text, bool alert)> post_line;
    // Asks the chat driver to read the roster at once.
    std::function<std::expected<void, std::string>()> refresh_roster;
    // The roster interval one doctor mode wants.
    std::function<std::expected<void, std::string>(std::uint8_t mode, std::uint64_t interval_ms)> push_cadence;
    // A mode switched on or off (nothing when the flags are equal).
    std::function<void(std::uint8_t mode, bool was_on, bool now_on)> apply_roster_mode;
    std::function<std::expected<void, std::string>(action_queue::ActionBox)> enqueue;
    // The names of the "favorites" and "blocked" lists, or the own nick.
    std::function<ScopeLists(const ah::DoctorAutoHeal&)> scope_lists;
    // The fixed pace between heals, if one is set.
    std::function<std::optional<std::uint32_t>()> fixed_pace_ms;
    // Empties the turbo heals' kept kits tab.
    std::function<void()> clear_station;
    // Writes the status slot and emits "doctor:auto-status".
    std::function<void(const ah::AutoHealStatus&)> publish;
};

// Where turbo mode stands.
enum class TurboSlot : std::uint8_t
{
    Off,
    // On, no roster held yet.
    Armed,
    Holding,
};

class DoctorDriver
{
public:
    explicit DoctorDriver(DoctorPorts ports);

    void on_event(const DoctorEvent& event);
    // The timer's work: the turbo tick or the queue step. A heal waits for
    // its reply here; `stop` ends the wait.
    void on_timer(const rt::StopToken& stop);
    // Keeps the cadence and publishes the status on change.
    void publish_auto_heal_status();
    // When `on_timer` is due; never while there is nothing to do.
    [[nodiscard]] rt::Instant deadline() const;

    [[nodiscard]] const ah::AutoHealTracker& tracker() const
    {
        return tracker_;
    }

    [[nodiscard]] const std::deque<ah::HealCandidate>& queue() const
    {
        return queue_;
    }

    [[nodiscard]] TurboSlot turbo() const
    {
        return turbo_;
    }

private:
    void on_config(const ah::DoctorAutoHeal& config);
    void on_roster(const event::Roster& roster);
    void queue_step(const rt::StopToken& stop);
    void turbo_tick(const rt::StopToken& stop);
    void refresh_roster(std::string_view label);
    void post_pause_notice(const ah::HealPause& pause);
    void say_outcome(const ah::HealCandidate& candidate, ah::HealOutcomeKind outcome, std::string_view failure);
    void refresh_if_done();
    [[nodiscard]] std::chrono::milliseconds pace();

    DoctorPorts ports_;
    ah::DoctorAutoHeal config_{};
    ah::AutoHealTracker tracker_{};
    std::deque<ah::HealCandidate> queue_;
    bool post_heal_ = false;
    std::optional<rt::Instant> next_action_at_;
    TurboSlot turbo_ = TurboSlot::Off;
    event::Roster held_{};
    std::optional<rt::Instant> turbo_deadline_;
    std::uint64_t last_cadence_ = ah::CADENCE_IDLE_MS;
    std::optional<ah::AutoHealStatus> published_;
    std::minstd_rand random_{std::random_device{}()};
};

// Runs until the channel closes or `stop` is requested.
void run_doctor_driver(DoctorPorts ports, rt::Receiver<nlohmann::json> events, rt::StopToken stop);

} // namespace rozuz_ovezoz::plugins::doctor
