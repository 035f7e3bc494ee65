#pragma once

// The fishing driver's decisions as a pure transition: `fishing_step` takes
// the phase, one input, a snapshot of the world and the settings, and returns
// the next phase with the effects the driver then performs in order. The
// counters the transition reads are kept by `count_fishing_input`, which the
// driver runs on every input before the step. Also the settings readers and
// the published state.
//
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/fishing/fishing.hpp"
#include "ruzad_ived/plugins/fishing/replies.hpp"
#include "ruzad_ived/settings/defaults.hpp"

namespace ruzad_ived::plugins::fishing::step
{

// The driver's copy of the section "fishing".
struct FishingSettings
{
    bool auto_fish = ruzad_ived::settings::defaults::FISHING_AUTO_FISH;
    std::vector<std::string> baits{};
    bool equip_net = ruzad_ived::settings::defaults::FISHING_EQUIP_NET;
    bool require_net = ruzad_ived::settings::defaults::FISHING_REQUIRE_NET;
    std::vector<std::string> rods{ROD_CATALOGUE.begin(), ROD_CATALOGUE.begin() + DEFAULT_ROD_COUNT};
    bool show_results_in_chat = ruzad_ived::settings::defaults::FISHING_SHOW_RESULTS_IN_CHAT;
    bool stop_on_overweight = ruzad_ived::settings::defaults::FISHING_STOP_ON_OVERWEIGHT;

    friend bool operator==(const FishingSettings&, const FishingSettings&) = default;
};

// Limits on the lists of the section.
inline constexpr std::size_t MAX_SETTING_NAMES = 64;
inline constexpr std::size_t MAX_SETTING_NAME_BYTES = 256;

// The section read over the defaults; a member of a wrong type keeps its
// default, list elements that are not texts are passed over, and each list
// keeps its first MAX_SETTING_NAMES names of at most MAX_SETTING_NAME_BYTES.
[[nodiscard]] FishingSettings read_fishing_settings(const nlohmann::json& section);

// Drinking water against tiredness, from the section "bliss".
struct WaterUpkeep
{
    bool on = false;
    bool till_zero = false;
    std::uint8_t threshold = 40; // 1..99

    friend bool operator==(const WaterUpkeep&, const WaterUpkeep&) = default;
};

// "waterEnabled", "waterTillZero", "waterThreshold" (held to 1..99, 40 when
// absent or not a number).
[[nodiscard]] WaterUpkeep read_water_upkeep(const nlohmann::json* bliss_section);

inline constexpr std::uint32_t DEFAULT_OVERWEIGHT_BUFFER_KG = 50;

// "overweightBufferKg" of the section "inventory": the character's value
// when it is a number of at least 0, else the global one, else 50; whole
// kilograms, the fraction dropped, held to u32.
[[nodiscard]] std::uint32_t read_overweight_buffer_kg(
    const nlohmann::json* character_inventory,
    const nlohmann::json* global_inventory);

struct FishingPhase
{
    struct Off
    {
        friend bool operator==(const Off&, const Off&) = default;
    };

    struct Idle
    {
        friend bool operator==(const Idle&, const Idle&) = default;
    };

    struct TooTired
    {
        std::uint8_t tiredness = 0;
        friend bool operator==(const TooTired&, const TooTired&) = default;
    };

    struct VerifyingRod
    {
        bool manual = false;
        friend bool operator==(const VerifyingRod&, const VerifyingRod&) = default;
    };

    struct Equipping
    {
        std::vector<std::string> candidates{};
        friend bool operator==(const Equipping&, const Equipping&) = default;
    };

    struct OpeningDialog
    {
        bool manual = false;
        friend bool operator==(const OpeningDialog&, const OpeningDialog&) = default;
    };

    struct AwaitingPick
    {
        replies::FishingDialog dialog{};
        friend bool operator==(const AwaitingPick&, const AwaitingPick&) = default;
    };

    struct Drinking
    {
        friend bool operator==(const Drinking&, const Drinking&) = default;
    };

    struct Casting
    {
        std::string bait_name{};
        std::uint32_t bait_id = 0;
        std::uint32_t bait_count = 0;
        bool manual = false;
        friend bool operator==(const Casting&, const Casting&) = default;
    };

    struct Cooldown
    {
        friend bool operator==(const Cooldown&, const Cooldown&) = default;
    };

    struct Retrying
    {
        RetryCause cause = RetryCause::reload;
        std::uint8_t attempt = 1;
        friend bool operator==(const Retrying&, const Retrying&) = default;
    };

    std::variant<
        Off,
        Idle,
        TooTired,
        VerifyingRod,
        Equipping,
        OpeningDialog,
        AwaitingPick,
        Drinking,
        Casting,
        Cooldown,
        Retrying>
        state{};

    template <class T>
    [[nodiscard]] bool is() const noexcept
    {
        return std::holds_alternative<T>(state);
    }

    friend bool operator==(const FishingPhase&, const FishingPhase&) = default;
};

// "off", "verifying_rod", ...
[[nodiscard]] std::string_view phase_status(const FishingPhase& phase);

// The debug form of log lines: "Off", "TooTired { tiredness: 90 }".
[[nodiscard]] std::string phase_debug(const FishingPhase& phase);

// What the gear excursion reports.
struct GearOutcome
{
    struct Equipped
    {
        std::string rod{};
        std::optional<std::string> rod_uid{}; // the worn copy
        bool net_worn = false;
        bool net_found = false;
        friend bool operator==(const Equipped&, const Equipped&) = default;
    };

    struct NoRod
    {
        friend bool operator==(const NoRod&, const NoRod&) = default;
    };

    struct Failed
    {
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    struct Unavailable
    {
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };

    std::variant<Equipped, NoRod, Failed, Unavailable> kind;
    friend bool operator==(const GearOutcome&, const GearOutcome&) = default;
};

// The drink's kind of outcome: 0 is success, 2 is "not now"; a failure that
// has no kind of its own (a dropped reply) is DRINK_FAILED.
inline constexpr std::uint16_t DRINK_OK = 0;
inline constexpr std::uint16_t DRINK_NOT_NOW = 2;
inline constexpr std::uint16_t DRINK_FAILED = UINT16_MAX;

struct FishingInput
{
    struct Config
    {
        FishingSettings settings{};
    };

    struct Poke
    {};

    struct Timer
    {};

    struct ManualCast
    {};

    struct PickBait
    {
        std::uint32_t bait_id = 0;
        std::optional<std::string> code{};
    };

    struct ClosePicker
    {};

    struct SlotsReply
    {
        std::optional<std::vector<std::string>> worn{}; // none: the slots could not be read
    };

    struct GearReply
    {
        GearOutcome outcome;
    };

    struct DialogReply
    {
        replies::DialogReply reply{};
    };

    struct CastReply
    {
        replies::CastReply reply;
    };

    struct DrinkReply
    {
        std::uint16_t kind = DRINK_OK;
        std::uint16_t cooldown_secs = 0;
    };

    struct Deactivate
    {};

    std::variant<
        Config,
        Poke,
        Timer,
        ManualCast,
        PickBait,
        ClosePicker,
        SlotsReply,
        GearReply,
        DialogReply,
        CastReply,
        DrinkReply,
        Deactivate>
        kind;
};

// The driver's counters and latches that the step reads.
struct FishingCounters
{
    std::uint8_t attempt = 0; // failures since the last catch
    bool drank = false;       // a drink succeeded since the last catch
    bool rod_refused = false;
    std::uint8_t rod_refusals = 0;
    bool net_latch = false; // no net to be had, and it is not required

    friend bool operator==(const FishingCounters&, const FishingCounters&) = default;
};

// The bookkeeping of one input before its step: `settings` are the stored
// ones (for Config, the earlier ones). Rod copies and the refresh counts are
// the driver's own.
void count_fishing_input(FishingCounters& counters, const FishingInput& input, const FishingSettings& settings);

struct DrinkButton
{
    std::string code{};
    bool flag = false;
};

// The world as the driver saw it right before the step.
struct FishingSnapshot
{
    std::optional<page::PageKind::Variant> page{}; // none: no page yet
    bool map_page_parsed = false;                  // the map page state holds a parsed page
    bool fishing_button = false;                   // "fis" on the last map page
    std::optional<DrinkButton> drink_button{};     // "dri", when water is on
    bool map_cooldown = false;
    bool movement_active = false;
    bool captcha = false;
    std::optional<std::uint8_t> tiredness{}; // 0..100
    WaterUpkeep water{};
    std::uint32_t overweight_buffer_kg = DEFAULT_OVERWEIGHT_BUFFER_KG;
    bool unreadable_grace_over = false;
    FishingCounters counters{};

    [[nodiscard]] bool on_map() const noexcept;
    [[nodiscard]] bool readable() const noexcept;
    [[nodiscard]] bool side_page() const noexcept;
    [[nodiscard]] bool not_on_map() const noexcept;
};

// Side pages: Inventory, Info, Treasury, Clan, Addon.
[[nodiscard]] bool is_side_page(page::PageKind::Variant page) noexcept;

// A tiredness above this is too tired to fish.
inline constexpr std::uint8_t TOO_TIRED_ABOVE = 84;
// A bait needs more than this many pieces.
inline constexpr std::uint32_t MIN_BAIT_PIECES = 5;
// Automatic fishing's stop when the settings name no bait at all.
inline constexpr std::string_view NO_BAIT_CHOSEN_TEXT =
    "Наживка не выбрана — отметьте наживку в настройках рыбалки («Наживка»).";

struct FishingEffect
{
    struct FetchSelfSlots
    {
        friend bool operator==(const FetchSelfSlots&, const FetchSelfSlots&) = default;
    };

    struct FishEnsureGear
    {
        std::vector<std::string> candidates{};
        bool equip_net = false;
        bool rod_refused = false;
        friend bool operator==(const FishEnsureGear&, const FishEnsureGear&) = default;
    };

    struct OpenDialog
    {
        friend bool operator==(const OpenDialog&, const OpenDialog&) = default;
    };

    struct Cast
    {
        std::string bait_name{};
        std::uint32_t bait_id = 0;
        std::uint32_t bait_count = 0;
        std::string cast_code{};
        std::optional<std::string> captcha_code{};
        friend bool operator==(const Cast&, const Cast&) = default;
    };

    struct Drink
    {
        std::string code{};
        bool flag = false;
        friend bool operator==(const Drink&, const Drink&) = default;
    };

    // An alert line has no kind; the others are catch and gear lines.
    struct ChatLine
    {
        std::string text{};
        bool alert = false;
        friend bool operator==(const ChatLine&, const ChatLine&) = default;
    };

    struct WaitCooldown
    {
        std::uint16_t secs = 0;
        friend bool operator==(const WaitCooldown&, const WaitCooldown&) = default;
    };

    struct RetryAfter
    {
        std::uint16_t secs = 0;
        friend bool operator==(const RetryAfter&, const RetryAfter&) = default;
    };

    struct RefreshMap
    {
        friend bool operator==(const RefreshMap&, const RefreshMap&) = default;
    };

    struct StopAuto
    {
        FishingStopReason reason{};
        friend bool operator==(const StopAuto&, const StopAuto&) = default;
    };

    struct ManualFailed
    {
        FishingStopReason reason{};
        friend bool operator==(const ManualFailed&, const ManualFailed&) = default;
    };

    std::variant<
        FetchSelfSlots,
        FishEnsureGear,
        OpenDialog,
        Cast,
        Drink,
        ChatLine,
        WaitCooldown,
        RetryAfter,
        RefreshMap,
        StopAuto,
        ManualFailed>
        kind{};

    friend bool operator==(const FishingEffect&, const FishingEffect&) = default;
};

struct StepResult
{
    FishingPhase phase{};
    std::vector<FishingEffect> effects{};
};

// One transition. An input that does not fit the phase leaves it unchanged
// with no effects.
[[nodiscard]] StepResult fishing_step(
    const FishingPhase& phase,
    const FishingInput& input,
    const FishingSnapshot& snapshot,
    const FishingSettings& settings);

// The published state, "fishing:state": the phase's part, then "enabled",
// "mass" and "massMax" when known, "retryInSec" in Retrying, "awaitingMap".
struct PublishedExtras
{
    bool enabled = false;
    std::optional<std::pair<double, double>> mass{}; // mass, massMax
    bool awaiting_map = false;
};

[[nodiscard]] nlohmann::ordered_json fishing_state_json(const FishingPhase& phase, const PublishedExtras& extras);

// The chat line of a catch: "Рыбалка: " + text + " " + bait + " [" + left + "]".
[[nodiscard]] std::string catch_chat_line(std::string_view text, std::string_view bait, std::uint32_t pieces_left);

} // namespace ruzad_ived::plugins::fishing::step
