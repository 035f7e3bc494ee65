#pragma once

// The loadout driver: keeps the belt filled with the configured potions and
// the pocket with a scroll. It reads the belt and pocket from inventory pages
// and, every 240 s while on, from the game's player information; when
// something is missing and the character is free at an inventory page it
// queues one fill. Latches keep it from repeating a fill that found nothing
// or failed on the same slots. Configured potions with no belt worn switch
// the feature off, saved so.
//
// Its channel ("loadout event") carries JSON messages:
//   {"Config": {"enabled","potions":[{"name","count"}],"scroll":{"enabled","names"}}}
//   {"kind":"occupancy","occupancy":{"belt":[name|null ×3],"pocket":name|null,"belt_worn"}}
//   {"kind":"page_poke"}
//
// Thread: the driver's own task; the ports are called only from it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/action_queue/action_box.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/plugins/loadout/actions/kinds.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/sync.hpp"
#include "ruzad_ived/plugins/loadout/settings/loadout.hpp"

namespace rozuz_ovezoz::plugins::loadout
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::plugins::loadout";
inline constexpr std::string_view QUEUE_TARGET = "rozuz_ovezoz::action_queue";
inline constexpr std::chrono::seconds POLL_PERIOD{240};
inline constexpr std::uint8_t SCROLL_ATTEMPTS = 3;
inline constexpr std::string_view NO_BELT_LINE = "Авто-набор остановлен: не надет пояс — некуда класть зелья.";
inline constexpr std::string_view NO_BELT_NOTICE =
    "Не надет пояс — некуда класть зелья. Наденьте пояс и включите снова.";

using kinds::SlotOccupancy;
using ruzad_ived::plugins::loadout::settings::loadout::LoadoutSettings;

// The occupancy as the channel carries it, and back; none for another shape.
[[nodiscard]] nlohmann::json occupancy_json(const kinds::SlotOccupancy& occupancy);
[[nodiscard]] std::optional<kinds::SlotOccupancy> parse_occupancy(const nlohmann::json& value);
// The settings of a "Config" message; none for another shape.
[[nodiscard]] std::optional<LoadoutSettings> parse_settings(const nlohmann::json& value);

// "pocket=Свиток, belt 1/3": the pocket ("—" when empty), the occupied belt
// slots and the belt's capacity (0 without a belt).
[[nodiscard]] std::string occupancy_summary(const kinds::SlotOccupancy& occupancy);

// Something the settings want is not on: a potion below its count while a
// belt slot is free, else an empty pocket with scrolls configured.
[[nodiscard]] bool something_missing(const LoadoutSettings& settings, const kinds::SlotOccupancy& occupancy);

// "Боевой набор пополнен: «A», «B»."
[[nodiscard]] std::string refill_line(const std::vector<std::string>& names);

struct LoadoutPorts
{
    // Puts the action on the action queue; the queue's error when refused.
    std::function<std::expected<void, std::string>(action_queue::ActionBox)> enqueue;
    // At an inventory page without a captcha, no map cooldown, no movement.
    std::function<bool()> ready;
    // A client line in the game chat; `urgent` for a warning.
    std::function<void(std::string text, bool urgent)> post_line;
    // Writes `enabled` false into the active character's "loadout" section.
    std::function<void()> save_disabled;
    // The user notice of an automation stop of «Пояс+Карман».
    std::function<void(std::string text)> notify_stop;
};

class LoadoutDriver
{
public:
    explicit LoadoutDriver(LoadoutPorts ports)
        : ports_(std::move(ports))
    {}

    void on_message(const nlohmann::json& message);
    void on_settings(LoadoutSettings settings);
    void on_occupancy(const kinds::SlotOccupancy& occupancy);
    void on_tick();
    // The reply of the slot reading; none when its slot closed unanswered.
    void on_occupancy_reply(std::optional<std::optional<kinds::SlotOccupancy>> reply);
    // The reply of the fill; none when its slot closed unanswered.
    void on_fill_reply(std::optional<kinds::LoadoutReply> reply);

    [[nodiscard]] rt::OneshotReceiver<std::optional<kinds::SlotOccupancy>>* occupancy_pending()
    {
        return occupancy_pending_ ? &*occupancy_pending_ : nullptr;
    }

    [[nodiscard]] rt::OneshotReceiver<kinds::LoadoutReply>* fill_pending()
    {
        return pending_fill_ ? &pending_fill_->reply : nullptr;
    }

    [[nodiscard]] const LoadoutSettings& settings() const
    {
        return settings_;
    }

private:
    struct PendingFill
    {
        kinds::SlotOccupancy occupancy;
        std::uint64_t generation = 0;
        rt::OneshotReceiver<kinds::LoadoutReply> reply;
    };

    void request_occupancy();
    void note_occupancy(const kinds::SlotOccupancy& occupancy);
    void maybe_fill();
    void on_filled(const kinds::LoadoutFilled& filled, const PendingFill& snapshot);
    void stop_for_missing_belt();

    LoadoutPorts ports_;
    LoadoutSettings settings_{};
    std::optional<kinds::SlotOccupancy> current_;
    std::uint64_t occupancy_generation_ = 0;
    std::optional<kinds::SlotOccupancy> nothing_latch_;
    std::optional<kinds::SlotOccupancy> failed_latch_;
    std::optional<std::pair<kinds::SlotOccupancy, std::uint8_t>> scroll_streak_;
    std::optional<rt::OneshotReceiver<std::optional<kinds::SlotOccupancy>>> occupancy_pending_;
    std::optional<PendingFill> pending_fill_;
};

// Runs until `stop` is requested; a closed channel leaves the poll running.
void run_loadout_driver(LoadoutPorts ports, rt::Receiver<nlohmann::json> events, rt::StopToken stop);

} // namespace rozuz_ovezoz::plugins::loadout
