// The value readers shared by the battle settings, and the recovery, scroll
// and stop-condition structures.

#include <utility>

#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "ruzad_ived/plugins/battle/scenario/config_internal.hpp"

namespace ruzad_ived::plugins::battle::scenario::config
{

namespace rr = common::record_reader;
using detail::enum_reader;
using detail::open_struct;

namespace detail
{

// Checks the outer shape that the struct readers share, then opens the record. An object or an
// array is accepted. Length limits apply to arrays alone; for an object, a missing key is noticed
// when the reader asks for it through `required`.
rr::Result<rr::Record> open_struct(
    const nlohmann::json& value,
    std::span<const std::string_view> fields,
    std::string_view name,
    std::size_t required)
{
    if (!value.is_object() && !value.is_array())
    {
        return std::unexpected(rr::invalid_type(value, fmt::format("struct {}", name)));
    }
    if (value.is_array())
    {
        // A shorter array is allowed as long as it reaches `required`, but a longer one has
        // elements with no field to belong to. Four elements for a three-field struct are refused
        // here.
        if (value.size() > fields.size())
        {
            return std::unexpected(
                rr::Error{fmt::format("invalid length {}, expected fewer elements in array", value.size())});
        }
        // For a struct of four fields with `required` 1, an empty array fails here while a
        // one-element array goes on. The message gives the full field count, not the minimum.
        if (value.size() < required)
        {
            return std::unexpected(rr::Error{fmt::format(
                "invalid length {}, expected struct {} with {} elements",
                value.size(),
                name,
                fields.size())});
        }
    }
    return rr::Record::open(value, fields);
}

} // namespace detail

// Returns the position of the name in `variants`, not the name itself, so the order of the table
// is part of the contract. Two spellings are accepted: a plain string, or an object whose single
// key is the name and whose value is null.
Result<std::size_t> read_enum_value(const nlohmann::json& value, std::span<const std::string_view> variants)
{
    std::string_view text;
    if (value.is_string())
    {
        // Views the string inside `value` instead of copying it. The view is used only before this
        // function returns, while `value` is still alive.
        text = value.get_ref<const std::string&>();
    }
    else if (value.is_object())
    {
        // Rejects an empty object as well as one with several keys, so the call to begin() below
        // always has an entry to point at.
        if (value.size() != 1)
        {
            return std::unexpected(Error{"invalid value: map, expected map with a single key"});
        }
        const auto only = value.begin();
        // The variants carry no data, so anything but null beside the name is an error and is not
        // ignored.
        if (!only.value().is_null())
        {
            return std::unexpected(rr::invalid_type(only.value(), "unit variant"));
        }
        text = only.key();
    }
    else
    {
        return std::unexpected(rr::invalid_type(value, "string or map"));
    }
    for (std::size_t i = 0; i < variants.size(); ++i)
    {
        if (variants[i] == text)
        {
            return i;
        }
    }
    // Reached only when no entry matched exactly; the comparison is case-sensitive.
    return std::unexpected(rr::unknown_variant(text, variants));
}

// Gives the list reader a one-argument form that can be passed to or_default for the spell and
// potion lists.
Result<std::vector<std::string>> read_string_list(const nlohmann::json& value)
{
    return rr::read_list(value, rr::read_text);
}

// An empty result means "leave the current setting alone". A missing key and a group that is not
// an object give it silently, while a value that is not a boolean is logged first.
std::optional<bool> read_group_flag(const nlohmann::json& group, std::string_view key, std::string_view group_id)
{
    if (!group.is_object())
    {
        return std::nullopt;
    }
    const auto member = group.find(key);
    if (member == group.end())
    {
        return std::nullopt;
    }
    auto flag = rr::read_bool(*member);
    if (!flag)
    {
        detail::warn_malformed(group_id, key, flag.error());
        return std::nullopt;
    }
    return *flag;
}

// Forces a percentage into 1..99: 0 becomes 1, 100 and 255 become 99, and 45 is unchanged. The two
// ends are excluded, so the result can mean neither "nothing" nor "full".
std::uint8_t usable_percent(std::uint8_t percent) noexcept
{
    if (percent == 0)
    {
        return 1;
    }
    return percent > 99 ? std::uint8_t{99} : percent;
}

// ---- Recovery and scrolls ----------------------------------------------------

namespace
{

// These are the key spellings in the saved settings, which differ from the member names:
// "healSpells" fills heal_spells. Renaming an entry here without changing its use in the reader
// breaks the pairing.
constexpr std::array<std::string_view, 7> HP_FIELDS = {
    "mode",
    "threshold",
    "healSpells",
    "healPotions",
    "potionFirst",
    "potionFirstPct",
    "potionFirstItem",
};
constexpr std::array<std::string_view, 8> MP_FIELDS = {
    "mode",
    "threshold",
    "useSpell",
    "useRest",
    "manaPotions",
    "potionFirst",
    "potionFirstPct",
    "potionFirstItem",
};
constexpr std::array<std::string_view, 3> RECOVERY_FIELDS = {"hp", "mp", "potions"};
// Shared by the potion and scroll wrappers, which have the same outer shape, so a key added here
// would be accepted for both.
constexpr std::array<std::string_view, 1> ITEMS_FIELDS = {"items"};
constexpr std::array<std::string_view, 2> USE_FIELDS = {"id", "trigger"};

// Reads one row for both potions and scrolls. `name` goes only into the error text of open_struct
// and has no effect on what is accepted. "id" is required, and a row without a trigger is used
// once per battle.
Result<ItemUse> read_item_use(const nlohmann::json& value, std::string_view name)
{
    auto record = open_struct(value, USE_FIELDS, name, 1);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    ItemUse out{
        .id = record->required("id", rr::read_text),
        .trigger = record->or_default("trigger", enum_reader<UseTrigger>(USE_TRIGGERS), UseTrigger::OncePerBattle),
    };
    return record->finish(std::move(out));
}

} // namespace

Result<HpRecoveryConfig> read_hp_recovery(const nlohmann::json& value)
{
    auto record = open_struct(value, HP_FIELDS, "HpRecoveryConfig");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // A default-constructed object supplies the fallbacks, so the struct definition stays the
    // single place where they are set. "potionFirstItem" takes no fallback from it and is simply
    // left without a value when omitted.
    const HpRecoveryConfig d;
    HpRecoveryConfig out{
        .mode = record->or_default("mode", enum_reader<HpRecoveryMode>(HP_RECOVERY_MODES), d.mode),
        .threshold = record->or_default("threshold", rr::read_integer<std::uint8_t>, d.threshold),
        .heal_spells = record->or_default("healSpells", read_string_list, d.heal_spells),
        .heal_potions = record->or_default("healPotions", read_string_list, d.heal_potions),
        .potion_first = record->or_default("potionFirst", rr::read_bool, d.potion_first),
        .potion_first_pct = record->or_default("potionFirstPct", rr::read_integer<std::uint8_t>, d.potion_first_pct),
        .potion_first_item = record->optional("potionFirstItem", rr::read_text),
    };
    return record->finish(std::move(out));
}

// Follows the same scheme as the HP reader, but has switches for a spell and for rest where that
// one has a list of healing spells.
Result<MpRecoveryConfig> read_mp_recovery(const nlohmann::json& value)
{
    auto record = open_struct(value, MP_FIELDS, "MpRecoveryConfig");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    const MpRecoveryConfig d;
    MpRecoveryConfig out{
        .mode = record->or_default("mode", enum_reader<MpRecoveryMode>(MP_RECOVERY_MODES), d.mode),
        .threshold = record->or_default("threshold", rr::read_integer<std::uint8_t>, d.threshold),
        .use_spell = record->or_default("useSpell", rr::read_bool, d.use_spell),
        .use_rest = record->or_default("useRest", rr::read_bool, d.use_rest),
        .mana_potions = record->or_default("manaPotions", read_string_list, d.mana_potions),
        .potion_first = record->or_default("potionFirst", rr::read_bool, d.potion_first),
        .potion_first_pct = record->or_default("potionFirstPct", rr::read_integer<std::uint8_t>, d.potion_first_pct),
        .potion_first_item = record->optional("potionFirstItem", rr::read_text),
    };
    return record->finish(std::move(out));
}

// The lambda fixes the struct name, because read_list calls its reader with the entry alone.
Result<std::vector<PotionUse>> read_potion_uses(const nlohmann::json& value)
{
    return rr::read_list(value, [](const nlohmann::json& entry) { return read_item_use(entry, "PotionUse"); });
}

Result<std::vector<ScrollUse>> read_scroll_uses(const nlohmann::json& value)
{
    return rr::read_list(value, [](const nlohmann::json& entry) { return read_item_use(entry, "ScrollUse"); });
}

// The list is wrapped in a struct with an "items" key. Leaving the key out gives an empty list, so
// it is not an error.
Result<PotionsConfig> read_potions_config(const nlohmann::json& value)
{
    auto record = open_struct(value, ITEMS_FIELDS, "PotionsConfig");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    PotionsConfig out{.items = record->or_default("items", read_potion_uses, {})};
    return record->finish(std::move(out));
}

Result<ScrollsConfig> read_scrolls_config(const nlohmann::json& value)
{
    auto record = open_struct(value, ITEMS_FIELDS, "ScrollsConfig");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    ScrollsConfig out{.items = record->or_default("items", read_scroll_uses, {})};
    return record->finish(std::move(out));
}

// Each section falls back as a whole when its key is absent. When a section is present, its own
// reader fills the gaps, so "hp" with just a threshold still gets the default mode and lists.
Result<RecoveryConfig> read_recovery_config(const nlohmann::json& value)
{
    auto record = open_struct(value, RECOVERY_FIELDS, "RecoveryConfig");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    RecoveryConfig out{
        .hp = record->or_default("hp", read_hp_recovery, HpRecoveryConfig{}),
        .mp = record->or_default("mp", read_mp_recovery, MpRecoveryConfig{}),
        .potions = record->or_default("potions", read_potions_config, PotionsConfig{}),
    };
    return record->finish(std::move(out));
}

// ---- Stop conditions -----------------------------------------------------------

namespace
{

constexpr std::array<std::string_view, 2> TOGGLE_FIELDS = {"on", "percent"};
constexpr std::array<std::string_view, 4> FIRST_STEP_FIELDS = {"on", "mode", "pauseMin", "count"};
constexpr std::array<std::string_view, 3> START_DELAY_FIELDS = {"on", "delayMin", "firstTurn"};
constexpr std::array<std::string_view, 2> FINISH_DELAY_FIELDS = {"on", "delayMin"};
// The size is written out by hand. Extra names would not compile, but a size larger than the list
// would leave empty names at the end, so change both together.
constexpr std::array<std::string_view, 13> STOP_FIELDS = {
    "instant",
    "hpBelow",
    "mpBelow",
    "bloody",
    "pvp",
    "giveUp",
    "timeout",
    "draw",
    "never",
    "firstStep",
    "startDelay",
    "finishDelay",
    "logout",
};

} // namespace

// Neither key has a fallback, so a switch without its percentage is refused. An array form needs
// exactly two elements for the same reason.
Result<ToggleThreshold> read_toggle_threshold(const nlohmann::json& value)
{
    auto record = open_struct(value, TOGGLE_FIELDS, "ToggleThreshold", TOGGLE_FIELDS.size());
    if (!record)
    {
        return std::unexpected(record.error());
    }
    ToggleThreshold out{
        .on = record->required("on", rr::read_bool),
        .percent = record->required("percent", rr::read_integer<std::uint8_t>),
    };
    return record->finish(out);
}

// Missing keys take the struct's own initial values. Here only the shape is read; how "mode",
// "pauseMin" and "count" act together is decided when the battle step is chosen.
Result<FirstStepConfig> read_first_step(const nlohmann::json& value)
{
    auto record = open_struct(value, FIRST_STEP_FIELDS, "FirstStepConfig");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    const FirstStepConfig d;
    FirstStepConfig out{
        .on = record->or_default("on", rr::read_bool, d.on),
        .mode = record->or_default("mode", enum_reader<FirstStepMode>(FIRST_STEP_MODES), d.mode),
        .pause_min = record->or_default("pauseMin", rr::read_integer<std::uint16_t>, d.pause_min),
        .count = record->or_default("count", enum_reader<FirstStepCount>(FIRST_STEP_COUNTS), d.count),
    };
    return record->finish(out);
}

// "delayMin" is read as an unsigned 16-bit number, separately from "on". A delay can thus be
// stored while it is switched off.
Result<StartDelayConfig> read_start_delay(const nlohmann::json& value)
{
    auto record = open_struct(value, START_DELAY_FIELDS, "StartDelayConfig");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    const StartDelayConfig d;
    StartDelayConfig out{
        .on = record->or_default("on", rr::read_bool, d.on),
        .delay_min = record->or_default("delayMin", rr::read_integer<std::uint16_t>, d.delay_min),
        .first_turn = record->or_default("firstTurn", rr::read_bool, d.first_turn),
    };
    return record->finish(out);
}

// The delay is kept in minutes, the unit it is saved in. finish_delay_left converts it to
// milliseconds when it is needed.
Result<FinishDelayConfig> read_finish_delay(const nlohmann::json& value)
{
    auto record = open_struct(value, FINISH_DELAY_FIELDS, "FinishDelayConfig");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    const FinishDelayConfig d;
    FinishDelayConfig out{
        .on = record->or_default("on", rr::read_bool, d.on),
        .delay_min = record->or_default("delayMin", rr::read_integer<std::uint16_t>, d.delay_min),
    };
    return record->finish(out);
}

Result<StopConfig> read_stop_config(const nlohmann::json& value)
{
    auto record = open_struct(value, STOP_FIELDS, "StopConfig");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // Also supplies whole nested values: when "hpBelow" is absent, the complete default threshold
    // is used. When it is present, both of its keys must be given, because read_toggle_threshold
    // has no fallbacks.
    const StopConfig d;
    StopConfig out{
        .instant = record->or_default("instant", rr::read_bool, d.instant),
        .hp_below = record->or_default("hpBelow", read_toggle_threshold, d.hp_below),
        .mp_below = record->or_default("mpBelow", read_toggle_threshold, d.mp_below),
        .bloody = record->or_default("bloody", rr::read_bool, d.bloody),
        .pvp = record->or_default("pvp", rr::read_bool, d.pvp),
        .give_up = record->or_default("giveUp", rr::read_bool, d.give_up),
        .timeout = record->or_default("timeout", rr::read_bool, d.timeout),
        .draw = record->or_default("draw", rr::read_bool, d.draw),
        .never = record->or_default("never", rr::read_bool, d.never),
        .first_step = record->or_default("firstStep", read_first_step, d.first_step),
        .start_delay = record->or_default("startDelay", read_start_delay, d.start_delay),
        .finish_delay = record->or_default("finishDelay", read_finish_delay, d.finish_delay),
        .logout = record->or_default("logout", rr::read_bool, d.logout),
    };
    // The field reads above yield plain values, so the success or failure of the whole read is
    // expressed through finish. Returning `out` directly would bypass that.
    return record->finish(out);
}

} // namespace ruzad_ived::plugins::battle::scenario::config
