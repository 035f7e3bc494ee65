#pragma once

// The action kinds of consumable sets, the actions on other players and the
// doctor's turbo heal: each request with its one-shot reply and the outcomes
// it answers. The queue's variant lists the requests.
//
// Thread: any sender; one dispatcher task.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rozuz_ovezoz/action_queue/kinds.hpp"
#include "runtime/oneshot.hpp"
#include "ruzad_ived/plugins/doctor/settings/doctor_auto_heal.hpp"

namespace rozuz_ovezoz::plugins::player_actions::kinds
{

// One consumable of a set: a consumables catalog id and how many pieces.
struct ConsumableSetItem
{
    std::string item;
    std::uint8_t count = 1;
    bool operator==(const ConsumableSetItem&) const = default;
};

struct SetItemUsed
{
    std::string item;
    std::uint8_t count = 0;
    bool operator==(const SetItemUsed&) const = default;
};

struct SetBlocked
{
    std::string reason;
    bool operator==(const SetBlocked&) const = default;
};

struct SetDone
{
    std::vector<SetItemUsed> used;
    std::vector<std::string> out_of_stock;
    std::vector<std::string> not_confirmed;
    std::vector<std::string> refused;
    std::vector<std::string> interrupted;
    std::vector<std::string> failed;
    bool operator==(const SetDone&) const = default;
};

using SetUseOutcome = std::variant<SetBlocked, SetDone>;

// Uses the set's consumables one after another in one inventory trip.
struct UseConsumableSet
{
    static constexpr action_queue::kinds::ActionKind KIND{"UseConsumableSet", "", true};
    std::vector<ConsumableSetItem> items;
    rt::OneshotSender<SetUseOutcome> reply;
    // Settles `RestoreAndReload` when true, else `RestoreOnly`.
    bool reload_after = true;
};

void perform(action_queue::Performer& performer, UseConsumableSet& action);

struct PlayerUsed
{
    std::optional<std::string> message;
    bool operator==(const PlayerUsed&) const = default;
};

struct PlayerOutOfStock
{
    bool only_kept = false;
    bool operator==(const PlayerOutOfStock&) const = default;
};

struct PlayerBlocked
{
    std::string reason;
    bool operator==(const PlayerBlocked&) const = default;
};

struct PlayerFailed
{
    std::string reason;
    bool operator==(const PlayerFailed&) const = default;
};

using PlayerActionOutcome = std::variant<PlayerUsed, PlayerOutOfStock, PlayerBlocked, PlayerFailed>;

// One player-actions catalog row used on `target_nick`. `mode`: 0 a single
// use, 1 a step of a series, 2 a kind this build does not offer.
struct PlayerAction
{
    static constexpr action_queue::kinds::ActionKind KIND{"PlayerAction", "", true};
    std::string target_nick;
    std::string action_id;
    rt::OneshotSender<PlayerActionOutcome> reply;
    std::uint8_t mode = 0;
};

void perform(action_queue::Performer& performer, PlayerAction& action);

struct AttackStarted
{
    bool operator==(const AttackStarted&) const = default;
};

struct AttackRefused
{
    std::string reason;
    bool operator==(const AttackRefused&) const = default;
};

struct AttackBlocked
{
    std::string reason;
    bool operator==(const AttackBlocked&) const = default;
};

struct AttackUnavailable
{
    std::string reason;
    bool operator==(const AttackUnavailable&) const = default;
};

struct AttackFailed
{
    std::string reason;
    bool operator==(const AttackFailed&) const = default;
};

using MapAttackOutcome = std::variant<AttackStarted, AttackRefused, AttackBlocked, AttackUnavailable, AttackFailed>;

// Attacks `nick` from the world map; the executor encodes the nick itself.
struct MapAttack
{
    static constexpr action_queue::kinds::ActionKind KIND{"MapAttack", "", false};
    std::string nick;
    // The sender's encoding of `nick`; not trusted, kept for the senders.
    std::string pnick;
    rt::OneshotSender<MapAttackOutcome> reply;
};

void perform(action_queue::Performer& performer, MapAttack& action);

enum class OutOfStockReason : std::uint8_t
{
    Missing = 0,
    Unusable = 1,
    OnlyCrafted = 2,
};

struct HealRequestSent
{
    bool operator==(const HealRequestSent&) const = default;
};

struct Healed
{
    bool operator==(const Healed&) const = default;
};

struct HealNoTrauma
{
    bool operator==(const HealNoTrauma&) const = default;
};

struct HealInBattle
{
    bool operator==(const HealInBattle&) const = default;
};

struct HealOutOfStock
{
    OutOfStockReason reason = OutOfStockReason::Missing;
    bool operator==(const HealOutOfStock&) const = default;
};

struct HealBlocked
{
    std::string reason;
    bool operator==(const HealBlocked&) const = default;
};

struct HealFailed
{
    std::string reason;
    bool operator==(const HealFailed&) const = default;
};

struct HealUnknown
{
    bool operator==(const HealUnknown&) const = default;
};

// In the order of the outcome's values 0 to 7.
using HealOutcome = std::
    variant<HealRequestSent, Healed, HealNoTrauma, HealInBattle, HealOutOfStock, HealBlocked, HealFailed, HealUnknown>;

// Offers `target_nick` a treatment of `trauma` with a kit, for `price` NV.
struct DoctorHeal
{
    static constexpr action_queue::kinds::ActionKind KIND{"DoctorHeal", "Лечим игрока…", true};
    std::string target_nick;
    rt::OneshotSender<HealOutcome> reply;
    std::uint32_t price = 0;
    ruzad_ived::plugins::doctor::settings::doctor_auto_heal::TraumaGrade trauma =
        ruzad_ived::plugins::doctor::settings::doctor_auto_heal::TraumaGrade::Light;
};

void perform(action_queue::Performer& performer, DoctorHeal& action);

// What the game showed besides the heal's outcome.
enum class TurboFollowUp : std::uint8_t
{
    Nothing = 0,
    // A battle, a page that is not the inventory, an inventory failure.
    PageLeft = 1,
    // The heal was not understood and the kits page had gone stale before it.
    CodeRotated = 2,
};

struct TurboHealReply
{
    HealOutcome outcome = HealUnknown{};
    TurboFollowUp follow_up = TurboFollowUp::Nothing;
    bool operator==(const TurboHealReply&) const = default;
};

// Heals `target_nick` with a kit of the «Аптечки» tab, kept between heals.
struct DoctorTurbo
{
    static constexpr action_queue::kinds::ActionKind KIND{"DoctorTurbo", "", false};
    std::string target_nick;
    rt::OneshotSender<TurboHealReply> reply;
    ruzad_ived::plugins::doctor::settings::doctor_auto_heal::TraumaGrade trauma =
        ruzad_ived::plugins::doctor::settings::doctor_auto_heal::TraumaGrade::Light;
};

void perform(action_queue::Performer& performer, DoctorTurbo& action);

} // namespace rozuz_ovezoz::plugins::player_actions::kinds
