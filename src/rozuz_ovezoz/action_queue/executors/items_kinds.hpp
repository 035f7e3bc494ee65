#pragma once

// The action kinds of elixirs, consumables, abilities, scrolls, page fetches
// and the worn slots: each request with its one-shot reply and the
// outcomes it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "rozuz_ovezoz/locks/locks.hpp"
#include "rozuz_ovezoz/settings/push_state.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/wait.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/doctor/settings/heal_elixir.hpp"

namespace rozuz_ovezoz::action_queue::executors::items_kinds
{

struct ElixirDrank
{
    bool operator==(const ElixirDrank&) const = default;
};

struct ElixirNotNeeded
{
    bool operator==(const ElixirNotNeeded&) const = default;
};

// None carried, or the watch's out-of-stock latch is set.
struct ElixirNone
{
    bool operator==(const ElixirNone&) const = default;
};

// Neither the landing page nor its info page showed vitals.
struct ElixirNoVitals
{
    bool operator==(const ElixirNoVitals&) const = default;
};

// The inventory may not be opened now.
struct ElixirBlocked
{
    std::string text;
    bool operator==(const ElixirBlocked&) const = default;
};

// The game turned the drink or the inventory down.
struct ElixirRefused
{
    std::string text;
    bool operator==(const ElixirRefused&) const = default;
};

struct ElixirFailed
{
    std::string text;
    bool operator==(const ElixirFailed&) const = default;
};

using RestoreElixirOutcome =
    std::variant<ElixirDrank, ElixirNotNeeded, ElixirNone, ElixirNoVitals, ElixirBlocked, ElixirRefused, ElixirFailed>;

// Drinks one restore elixir when the live vitals are below the thresholds.
struct RestoreElixirCheck
{
    static constexpr kinds::ActionKind KIND{"RestoreElixirCheck", "Проверяем эликсир…", true};
    settings::push_state::RestoreElixirConfig config;
    rt::OneshotSender<RestoreElixirOutcome> reply;
};

void perform(Performer& performer, RestoreElixirCheck& action);

struct HealDrank
{
    // The elixirs left, when the answer page confirmed a drop of one.
    std::optional<std::uint32_t> charges_left;
    bool operator==(const HealDrank&) const = default;
};

using HealElixirOutcome =
    std::variant<HealDrank, ElixirNotNeeded, ElixirNone, ElixirBlocked, ElixirRefused, ElixirFailed>;

// Drinks one heal elixir when the live traumas reach the configured counts.
struct HealElixirCheck
{
    static constexpr kinds::ActionKind KIND{"HealElixirCheck", "Лечим травмы…", true};
    ruzad_ived::plugins::doctor::settings::heal_elixir::HealElixirConfig config;
    rt::OneshotSender<HealElixirOutcome> reply;
};

void perform(Performer& performer, HealElixirCheck& action);

struct ConsumableUsed
{
    std::uint8_t uses = 0;
    bool operator==(const ConsumableUsed&) const = default;
};

// Stopped after a failure that followed a use, or every retry of a use was
// spoilt by page renders.
struct ConsumableInterrupted
{
    std::uint8_t uses = 0;
    bool operator==(const ConsumableInterrupted&) const = default;
};

// The game's reply confirmed no use, and no page render explains it.
struct ConsumableNotConfirmed
{
    std::uint8_t uses = 0;
    bool operator==(const ConsumableNotConfirmed&) const = default;
};

// Nothing to use before any use; `only_kept`: every copy is a kept last charge.
struct ConsumableOutOfStock
{
    bool only_kept = false;
    bool operator==(const ConsumableOutOfStock&) const = default;
};

// Listed, but the row offers no use.
struct ConsumableNotUsableNow
{
    bool operator==(const ConsumableNotUsableNow&) const = default;
};

// The game's limit message.
struct ConsumableRefused
{
    std::string message;
    std::uint8_t uses = 0;
    bool operator==(const ConsumableRefused&) const = default;
};

struct ConsumableFailed
{
    std::string text;
    bool operator==(const ConsumableFailed&) const = default;
};

using ConsumableUseOutcome = std::variant<
    ConsumableUsed,
    ConsumableInterrupted,
    ConsumableNotConfirmed,
    ConsumableOutOfStock,
    ConsumableNotUsableNow,
    ConsumableRefused,
    ConsumableFailed>;

// Uses a consumable of the catalog `count` times (0 once, at most 99).
struct UseConsumable
{
    static constexpr kinds::ActionKind KIND{"UseConsumable", "", true};
    std::string item_id;
    rt::OneshotSender<ConsumableUseOutcome> reply;
    std::uint8_t count = 1;
};

void perform(Performer& performer, UseConsumable& action);

struct AbilityApplied
{
    bool operator==(const AbilityApplied&) const = default;
};

// The game rolled a failed attempt.
struct AbilityMissed
{
    bool operator==(const AbilityMissed&) const = default;
};

struct AbilityAlreadyApplied
{
    bool operator==(const AbilityAlreadyApplied&) const = default;
};

// Cool-down, no charges, or another alignment's ability.
struct AbilityUnavailable
{
    bool operator==(const AbilityUnavailable&) const = default;
};

struct AbilityRefused
{
    std::string text;
    bool operator==(const AbilityRefused&) const = default;
};

struct AbilityFailed
{
    std::string text;
    bool operator==(const AbilityFailed&) const = default;
};

using AbilityOutcome = std::
    variant<AbilityApplied, AbilityMissed, AbilityAlreadyApplied, AbilityUnavailable, AbilityRefused, AbilityFailed>;

// Uses one of the five additional abilities (0 the veteran bonus … 4 the fog).
struct UseAbility
{
    static constexpr kinds::ActionKind KIND{"UseAbility", "Применяем возможность…", false};
    rt::OneshotSender<AbilityOutcome> reply;
    std::uint8_t ability = 0;
};

void perform(Performer& performer, UseAbility& action);

// A plain-text report of how a catalog item would be found and used.
struct InspectItem
{
    static constexpr kinds::ActionKind KIND{"InspectItem", "", true};
    std::string item_id;
    rt::OneshotSender<std::string> reply;
};

void perform(Performer& performer, InspectItem& action);

struct ScrollApplied
{
    bool operator==(const ScrollApplied&) const = default;
};

struct ScrollNotCarried
{
    bool operator==(const ScrollNotCarried&) const = default;
};

struct ScrollFailed
{
    std::string text;
    bool operator==(const ScrollFailed&) const = default;
};

using ScrollOutcome = std::variant<ScrollApplied, ScrollNotCarried, ScrollFailed>;

struct UseRevealScroll
{
    static constexpr kinds::ActionKind KIND{"UseRevealScroll", "Применяем свиток…", true};
    rt::OneshotSender<ScrollOutcome> reply;
};

void perform(Performer& performer, UseRevealScroll& action);

struct UseTeleportScroll
{
    static constexpr kinds::ActionKind KIND{"UseTeleportScroll", "Применяем свиток…", true};
    rt::OneshotSender<ScrollOutcome> reply;
    std::uint8_t wtelid = 0; // the destination
};

void perform(Performer& performer, UseTeleportScroll& action);

struct IslandAllowanceEntry
{
    std::uint32_t seconds = 0; // left on the island
    std::uint8_t island = 0;
    bool operator==(const IslandAllowanceEntry&) const = default;
};

// In page order.
struct Allowances
{
    std::vector<IslandAllowanceEntry> entries;
    bool operator==(const Allowances&) const = default;
};

// No map page seen, or it offers no info button.
struct NoMapContext
{
    bool operator==(const NoMapContext&) const = default;
};

struct AllowanceFailed
{
    std::string text;
    bool operator==(const AllowanceFailed&) const = default;
};

using IslandAllowanceOutcome = std::variant<Allowances, NoMapContext, AllowanceFailed>;

// How long the character may still stay on each island.
struct IslandAllowance
{
    static constexpr kinds::ActionKind KIND{"IslandAllowance", "", false};
    rt::OneshotSender<IslandAllowanceOutcome> reply;
};

void perform(Performer& performer, IslandAllowance& action);

struct UseIslandScroll
{
    static constexpr kinds::ActionKind KIND{"UseIslandScroll", "Применяем свиток…", true};
    rt::OneshotSender<ScrollOutcome> reply;
    std::uint8_t island = 0;
};

void perform(Performer& performer, UseIslandScroll& action);

// The instant of the last fetch made under a floor; shared by the senders that
// must not fetch more often than once a second.
inline constexpr std::string_view FETCH_FLOOR_SLOT = "module fetch floor";
using FetchFloorSlot = rozuz_ovezoz::locks::Mutex<std::optional<rt::Instant>>;

// A fetched page: its text when asked for, and the kind the local proxy gave it.
struct FetchedPage
{
    std::optional<std::string> text;
    std::optional<ruzad_ived::page::PageKind> page;
    bool operator==(const FetchedPage&) const = default;
};

// Sooner than the floor, or the character is busy; nothing was requested.
struct FetchRefused
{
    bool operator==(const FetchRefused&) const = default;
};

struct FetchFailed
{
    std::string text;
    bool operator==(const FetchFailed&) const = default;
};

using FetchReply = std::variant<FetchedPage, FetchRefused, FetchFailed>;

// Reads a game page for a driver.
struct FetchFloor
{
    static constexpr kinds::ActionKind KIND{"FetchFloor", "", false};
    std::string path; // relative to the main game base
    std::shared_ptr<FetchFloorSlot> floor;
    rt::OneshotSender<FetchReply> reply;
    // Straight to the game instead of through the local proxy.
    bool direct = false;
    bool want_text = false;
};

void perform(Performer& performer, FetchFloor& action);

// Posts a form to a game page and answers the page's text.
struct ModuleFetch
{
    static constexpr kinds::ActionKind KIND{"ModuleFetch", "", false};
    std::string path;
    std::optional<std::string> body; // already form-encoded; none posts an empty form
    rt::OneshotSender<FetchReply> reply;
};

void perform(Performer& performer, ModuleFetch& action);

// ---- Worn slots ----

// The names of the items the character wears, in slot order; an error text
// when the request failed or the card carried no slots line; absent without
// a character cookie (nothing was requested).
using WornSlotsReply = std::optional<std::expected<std::vector<std::string>, std::string>>;

// Reads the worn items from the character's own info card.
struct FetchSelfSlots
{
    static constexpr kinds::ActionKind KIND{"FetchSelfSlots", "", false};
    rt::OneshotSender<WornSlotsReply> reply;
};

void perform(Performer& performer, FetchSelfSlots& action);

} // namespace rozuz_ovezoz::action_queue::executors::items_kinds
