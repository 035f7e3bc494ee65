#pragma once

// The "battle" section of a character's settings: the ordered battle groups
// with their stop conditions, in-battle recovery, scrolls and turn scenario,
// and what the section yields for the battle driver (`BattleSettings`).
//
// Reading is lenient and never fails as a whole. Each structure reads from a
// JSON object (unknown keys ignored, missing keys at their defaults) or from an
// array of its fields in declaration order, on `common::record_reader`; a part
// that fails keeps its default and is logged once at warn level as
//   battle settings: group {id}: `{key}` malformed ({error}); using defaults
// under LOG_TARGET. The errors name the structures as "struct StopConfig" and
// so on; an enumeration reads from its word or from a one-key object whose
// value is null.
//
// Pure: no state, no I/O but log lines. Thread: any.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"
#include "ruzad_ived/settings/defaults.hpp"

namespace ruzad_ived::plugins::battle::scenario::config
{

inline constexpr std::string_view LOG_TARGET = "ruzad_ived::plugins::battle::scenario::config";

using common::record_reader::Error;
using common::record_reader::Result;

// ---- Enumerations ---------------------------------------------------------

enum class HpRecoveryMode : std::uint8_t
{
    Always,
    Threshold,
};

enum class MpRecoveryMode : std::uint8_t
{
    Always,
    AlwaysWhenHp,
    Threshold,
};

enum class UseTrigger : std::uint8_t
{
    OncePerBattle,
    EveryTurn,
};

enum class HitMode : std::uint8_t
{
    Physical,
    Magical,
};

enum class SeqStepKind : std::uint8_t
{
    BasicHit,
    MultiHit,
    Aim,
    Block,
    SpellTech,
    Tech,
    HealHp,
    HealMp,
    UsePotion,
    UseScroll,
};

enum class EnemyKind : std::uint8_t
{
    Any,
    Players,
    Bots,
    Bosses,
};

enum class FirstStepMode : std::uint8_t
{
    Stop,
    Pause,
};

enum class FirstStepCount : std::uint8_t
{
    Turn,
    Damage,
};

// The variant texts of each enumeration, in declaration order.
inline constexpr std::array<std::string_view, 2> HP_RECOVERY_MODES = {"always", "threshold"};
inline constexpr std::array<std::string_view, 3> MP_RECOVERY_MODES = {"always", "always-when-hp", "threshold"};
inline constexpr std::array<std::string_view, 2> USE_TRIGGERS = {"once-per-battle", "every-turn"};
inline constexpr std::array<std::string_view, 2> HIT_MODES = {"physical", "magical"};
inline constexpr std::array<std::string_view, 10> SEQ_STEP_KINDS = {
    "basic-hit",
    "multi-hit",
    "aim",
    "block",
    "spell-tech",
    "tech",
    "heal-hp",
    "heal-mp",
    "use-potion",
    "use-scroll",
};
inline constexpr std::array<std::string_view, 4> ENEMY_KINDS = {"any", "players", "bots", "bosses"};
inline constexpr std::array<std::string_view, 2> FIRST_STEP_MODES = {"stop", "pause"};
inline constexpr std::array<std::string_view, 2> FIRST_STEP_COUNTS = {"turn", "damage"};

// The index of the variant that the value names: a string, or an object whose
// only key is the text and whose value is null. Errors: the variant list for an
// unknown text, "map with a single key" for an object of other size, "string
// or map" for any other value.
[[nodiscard]] Result<std::size_t> read_enum_value(
    const nlohmann::json& value,
    std::span<const std::string_view> variants);

// The texts of an array of strings, as written.
[[nodiscard]] Result<std::vector<std::string>> read_string_list(const nlohmann::json& value);

// The group's flag `key`: none when absent; none and the group warning when it
// is not a boolean.
[[nodiscard]] std::optional<bool> read_group_flag(
    const nlohmann::json& group,
    std::string_view key,
    std::string_view group_id);

// ---- Recovery and scrolls -------------------------------------------------

struct HpRecoveryConfig
{
    HpRecoveryMode mode = HpRecoveryMode::Threshold;
    std::uint8_t threshold = 50;
    std::vector<std::string> heal_spells;
    std::vector<std::string> heal_potions;
    bool potion_first = false;
    std::uint8_t potion_first_pct = 20;
    std::optional<std::string> potion_first_item;

    friend bool operator==(const HpRecoveryConfig&, const HpRecoveryConfig&) = default;
};

struct MpRecoveryConfig
{
    MpRecoveryMode mode = MpRecoveryMode::Threshold;
    std::uint8_t threshold = 30;
    bool use_spell = false;
    bool use_rest = false;
    std::vector<std::string> mana_potions;
    bool potion_first = false;
    std::uint8_t potion_first_pct = 25;
    std::optional<std::string> potion_first_item;

    friend bool operator==(const MpRecoveryConfig&, const MpRecoveryConfig&) = default;
};

// A potion or scroll to use: a catalog row id and when.
struct ItemUse
{
    std::string id;
    UseTrigger trigger = UseTrigger::OncePerBattle;

    friend bool operator==(const ItemUse&, const ItemUse&) = default;
};

using PotionUse = ItemUse;
using ScrollUse = ItemUse;

struct PotionsConfig
{
    std::vector<PotionUse> items;

    friend bool operator==(const PotionsConfig&, const PotionsConfig&) = default;
};

struct ScrollsConfig
{
    std::vector<ScrollUse> items;

    friend bool operator==(const ScrollsConfig&, const ScrollsConfig&) = default;
};

struct RecoveryConfig
{
    HpRecoveryConfig hp;
    MpRecoveryConfig mp;
    PotionsConfig potions;

    friend bool operator==(const RecoveryConfig&, const RecoveryConfig&) = default;
};

[[nodiscard]] Result<RecoveryConfig> read_recovery_config(const nlohmann::json& value);
[[nodiscard]] Result<HpRecoveryConfig> read_hp_recovery(const nlohmann::json& value);
[[nodiscard]] Result<MpRecoveryConfig> read_mp_recovery(const nlohmann::json& value);
[[nodiscard]] Result<PotionsConfig> read_potions_config(const nlohmann::json& value);
[[nodiscard]] Result<ScrollsConfig> read_scrolls_config(const nlohmann::json& value);
[[nodiscard]] Result<std::vector<PotionUse>> read_potion_uses(const nlohmann::json& value);
[[nodiscard]] Result<std::vector<ScrollUse>> read_scroll_uses(const nlohmann::json& value);

// A configured percent as the planner uses it: 0 counts as 1, above 99 as 99.
[[nodiscard]] std::uint8_t usable_percent(std::uint8_t percent) noexcept;

// ---- Turn scenario --------------------------------------------------------

struct SeqStep
{
    SeqStepKind kind = SeqStepKind::BasicHit;
    bool enabled = false;

    friend bool operator==(const SeqStep&, const SeqStep&) = default;
};

// Zones 0 head, 1 torso, 2 belly, 3 legs.
using ZoneSet = std::array<bool, 4>;

struct HitConfig
{
    ZoneSet singles = {true, true, true, true};
    HitMode mode = HitMode::Physical;
    std::uint16_t strike_mana = 5;
    bool fill_zones = true;

    friend bool operator==(const HitConfig&, const HitConfig&) = default;
};

struct MagicPick
{
    std::string id;
    bool on = false;
    std::optional<std::uint16_t> max_mana;
    std::uint16_t weight = 100;

    friend bool operator==(const MagicPick&, const MagicPick&) = default;
};

struct BlockMagicPick
{
    std::string id;
    bool on = false;
    std::optional<std::uint16_t> max_mana;

    friend bool operator==(const BlockMagicPick&, const BlockMagicPick&) = default;
};

struct TechPick
{
    std::string id;
    bool on = false;

    friend bool operator==(const TechPick&, const TechPick&) = default;
};

struct BlockConfig
{
    ZoneSet zones = {};
    // 0 head+torso, 1 head+belly, 2 head+legs, 3 torso+belly, 4 torso+legs, 5 belly+legs.
    std::array<bool, 6> doubles = {};
    // 0 head+torso+belly, 1 head+torso+legs, 2 head+belly+legs, 3 torso+belly+legs.
    std::array<bool, 4> triples = {};
    std::vector<BlockMagicPick> magic;

    friend bool operator==(const BlockConfig&, const BlockConfig&) = default;
};

struct TurnScenario
{
    std::vector<SeqStep> seq;
    HitConfig hits;
    BlockConfig blocks;
    std::vector<MagicPick> magic;
    std::vector<TechPick> techs;
    bool select_two_spells = false;
    // 0 to 100.
    std::uint8_t spells_min_mp_pct = 0;

    friend bool operator==(const TurnScenario&, const TurnScenario&) = default;
};

[[nodiscard]] TurnScenario default_turn_scenario();

// The scenario keys of a group object ("seq", "hits", "blocks", "magic",
// "spells", "techs", "select_two_spells", "spells_min_mp_pct"); a group that is
// not an object gives the default scenario. Never fails.
[[nodiscard]] TurnScenario read_turn_scenario(const nlohmann::json& group, std::string_view group_id);

[[nodiscard]] Result<ZoneSet> read_zone_set(const nlohmann::json& value);
[[nodiscard]] Result<std::array<bool, 6>> read_double_blocks(const nlohmann::json& value);
[[nodiscard]] Result<std::array<bool, 4>> read_triple_blocks(const nlohmann::json& value);
[[nodiscard]] Result<std::vector<BlockMagicPick>> read_block_magic_list(const nlohmann::json& value);

// ---- Groups and stop conditions -------------------------------------------

struct ToggleThreshold
{
    bool on = false;
    std::uint8_t percent = 0;

    friend bool operator==(const ToggleThreshold&, const ToggleThreshold&) = default;
};

struct FirstStepConfig
{
    bool on = false;
    FirstStepMode mode = FirstStepMode::Stop;
    std::uint16_t pause_min = 0;
    FirstStepCount count = FirstStepCount::Turn;

    friend bool operator==(const FirstStepConfig&, const FirstStepConfig&) = default;
};

struct StartDelayConfig
{
    bool on = false;
    std::uint16_t delay_min = 0;
    bool first_turn = true;

    friend bool operator==(const StartDelayConfig&, const StartDelayConfig&) = default;
};

struct FinishDelayConfig
{
    bool on = false;
    std::uint16_t delay_min = 0;

    friend bool operator==(const FinishDelayConfig&, const FinishDelayConfig&) = default;
};

struct StopConfig
{
    bool instant = false;
    ToggleThreshold hp_below;
    ToggleThreshold mp_below;
    bool bloody = false;
    bool pvp = false;
    bool give_up = false;
    bool timeout = false;
    bool draw = false;
    bool never = false;
    FirstStepConfig first_step;
    StartDelayConfig start_delay;
    FinishDelayConfig finish_delay;
    bool logout = false;

    friend bool operator==(const StopConfig&, const StopConfig&) = default;
};

[[nodiscard]] Result<StopConfig> read_stop_config(const nlohmann::json& value);
[[nodiscard]] Result<ToggleThreshold> read_toggle_threshold(const nlohmann::json& value);
[[nodiscard]] Result<FirstStepConfig> read_first_step(const nlohmann::json& value);
[[nodiscard]] Result<StartDelayConfig> read_start_delay(const nlohmann::json& value);
[[nodiscard]] Result<FinishDelayConfig> read_finish_delay(const nlohmann::json& value);

struct LevelRange
{
    std::uint16_t min = 0;
    std::uint16_t max = 99;

    friend bool operator==(const LevelRange&, const LevelRange&) = default;
};

struct BattleGroup
{
    std::string id = "default";
    std::string name = "Уровни 0–99";
    bool on = true;
    LevelRange range;
    std::vector<std::string> enemy_names;
    EnemyKind enemy_kind = EnemyKind::Any;
    StopConfig stop;
    RecoveryConfig recovery;
    ScrollsConfig scrolls;
    TurnScenario scenario;

    friend bool operator==(const BattleGroup&, const BattleGroup&) = default;
};

struct BetweenBattlesConfig
{
    std::uint8_t hp_wait = ruzad_ived::settings::defaults::BATTLE_BETWEEN_BATTLES_HP_WAIT;
    std::uint8_t mp_wait = ruzad_ived::settings::defaults::BATTLE_BETWEEN_BATTLES_MP_WAIT;

    friend bool operator==(const BetweenBattlesConfig&, const BetweenBattlesConfig&) = default;
};

struct BattleSettings
{
    bool auto_battle = false;
    BetweenBattlesConfig between_battles;
    // Never empty: people, bosses and default each once, default last.
    std::vector<BattleGroup> groups;

    friend bool operator==(const BattleSettings&, const BattleSettings&) = default;
};

[[nodiscard]] BattleGroup default_battle_group();
[[nodiscard]] BattleGroup people_battle_group();
[[nodiscard]] BattleGroup bosses_battle_group();
// A fresh built-in group for exactly "people", "bosses" or "default".
[[nodiscard]] std::optional<BattleGroup> builtin_battle_group(std::string_view id);
// people, bosses, default.
[[nodiscard]] std::vector<BattleGroup> default_battle_groups();

// One element of "groups"; none (and no log line) for a value that is not an
// object or has no string "id".
[[nodiscard]] std::optional<BattleGroup> parse_battle_group(const nlohmann::json& value);

// Elements of "groups" read; a player keeps a handful. Each read group holds
// a whole turn scenario (kilobytes), so a settings file of tiny groups would
// otherwise cost gigabytes at every settings push.
inline constexpr std::size_t MAX_BATTLE_GROUPS = 256;

// The battle section (nullptr: the settings have none). Never fails. Elements
// of "groups" past MAX_BATTLE_GROUPS are ignored, with one warning
//   battle settings: more than 256 groups; the rest are ignored
[[nodiscard]] BattleSettings read_battle_settings(const nlohmann::json* section);

// The name one element of "groups" goes by, `id` being the id it matched: a
// built-in group's own name, else the element's "name" trimmed when that is
// not empty, else the id.
[[nodiscard]] std::string battle_group_display_name(const nlohmann::json& element, std::string_view id);

// The display name of the first object of `groups` whose "id" is `id`; none
// when `groups` is not an array or holds no such group.
[[nodiscard]] std::optional<std::string> find_battle_group_name(const nlohmann::json& groups, std::string_view id);

// Sets "on" of every object of `groups` whose "id" is one of `ids`; answers,
// for each id in order, whether `groups` held a group with it (switched, or
// already in that state).
[[nodiscard]] std::vector<bool> switch_battle_groups(nlohmann::json& groups, std::span<const std::string> ids, bool on);

} // namespace ruzad_ived::plugins::battle::scenario::config
