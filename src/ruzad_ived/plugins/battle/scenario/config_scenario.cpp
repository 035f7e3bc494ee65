// The turn scenario keys of a battle group.

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "ruzad_ived/plugins/battle/scenario/catalog.hpp"
#include "ruzad_ived/plugins/battle/scenario/config.hpp"
#include "ruzad_ived/plugins/battle/scenario/config_internal.hpp"

namespace ruzad_ived::plugins::battle::scenario::config
{

namespace rr = common::record_reader;
using detail::enum_reader;
using detail::open_struct;
using detail::warn_malformed;

namespace
{

// Besides naming the accepted keys, these tables set the longest array form open_struct accepts.
// Its minimum length is a bare count, so the required keys stand at the front of each table.
constexpr std::array<std::string_view, 2> SEQ_FIELDS = {"kind", "enabled"};
constexpr std::array<std::string_view, 4> HIT_FIELDS = {"singles", "mode", "strike_mana", "fill_zones"};
constexpr std::array<std::string_view, 4> BLOCK_FIELDS = {"zones", "doubles", "triples", "magic"};
// read_zone_set uses a name's index here as the index into ZoneSet, so the order decides which
// flag is filled: "belly" sets out[2].
constexpr std::array<std::string_view, 4> ZONE_FIELDS = {"head", "torso", "belly", "legs"};
// Only "id" is required, which is why it comes first and read_magic_pick asks for a minimum length
// of 1.
constexpr std::array<std::string_view, 4> MAGIC_FIELDS = {"id", "on", "maxMana", "weight"};
constexpr std::array<std::string_view, 3> BLOCK_MAGIC_FIELDS = {"id", "on", "maxMana"};
constexpr std::array<std::string_view, 2> TECH_FIELDS = {"id", "on"};
constexpr std::array<std::string_view, 2> LEGACY_SPELL_FIELDS = {"id", "on"};

// Serves both as the whole default order and as the supply of missing rows in repair_sequence.
// default_turn_scenario copies it unfiltered, so a kind listed twice here would also show up twice
// in the defaults.
constexpr std::array<SeqStep, 10> DEFAULT_SEQ = {{
    {SeqStepKind::BasicHit, true},
    {SeqStepKind::MultiHit, false},
    {SeqStepKind::Aim, false},
    {SeqStepKind::Block, true},
    {SeqStepKind::SpellTech, true},
    {SeqStepKind::Tech, false},
    {SeqStepKind::HealHp, false},
    {SeqStepKind::HealMp, false},
    {SeqStepKind::UsePotion, false},
    {SeqStepKind::UseScroll, false},
}};

// No maxMana, weight 100.
MagicPick magic_pick(std::string id, bool on)
{
    MagicPick out;
    out.id = std::move(id);
    out.on = on;
    return out;
}

// Leaves `on` and the mana limit at BlockMagicPick's own initial values. It is passed by name to
// add_missing_rows, so default rows and completed rows are built the same way.
BlockMagicPick block_magic_pick(std::string id)
{
    BlockMagicPick out;
    out.id = std::move(id);
    return out;
}

// Both keys are required. In array form the minimum and the maximum length are both 2, so a
// one-element array is refused before any field is read.
Result<SeqStep> read_seq_step(const nlohmann::json& value)
{
    auto record = open_struct(value, SEQ_FIELDS, "SeqStep", SEQ_FIELDS.size());
    if (!record)
    {
        return std::unexpected(record.error());
    }
    SeqStep out{
        .kind = record->required("kind", enum_reader<SeqStepKind>(SEQ_STEP_KINDS)),
        .enabled = record->required("enabled", rr::read_bool),
    };
    return record->finish(out);
}

// Reads a fixed-length array of booleans. The length must match exactly, and one element that is
// not a boolean fails the whole array, so a partly filled result is never returned.
template <std::size_t N>
Result<std::array<bool, N>> read_flags(const nlohmann::json& value)
{
    // Shared by the type error and the length error, so both describe the same target. With N = 6
    // and five elements the text is "invalid length 5, expected an array of length 6".
    const std::string expected = fmt::format("an array of length {}", N);
    if (!value.is_array())
    {
        return std::unexpected(rr::invalid_type(value, expected));
    }
    if (value.size() != N)
    {
        return std::unexpected(rr::Error{fmt::format("invalid length {}, expected {}", value.size(), expected)});
    }
    std::array<bool, N> out{};
    for (std::size_t i = 0; i < N; ++i)
    {
        auto flag = rr::read_bool(value[i]);
        if (!flag)
        {
            return std::unexpected(std::move(flag.error()));
        }
        out[i] = *flag;
    }
    return out;
}

Result<HitConfig> read_hit_config(const nlohmann::json& value)
{
    auto record = open_struct(value, HIT_FIELDS, "HitConfig");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    // Fallbacks come from a default-constructed HitConfig, so changing an initial value in that
    // struct also changes what an omitted key means here.
    const HitConfig d;
    HitConfig out{
        .singles = record->or_default("singles", read_zone_set, d.singles),
        .mode = record->or_default("mode", enum_reader<HitMode>(HIT_MODES), d.mode),
        .strike_mana = record->or_default("strike_mana", rr::read_integer<std::uint16_t>, d.strike_mana),
        .fill_zones = record->or_default("fill_zones", rr::read_bool, d.fill_zones),
    };
    return record->finish(out);
}

// An omitted "on" means off, and an omitted "maxMana" stays without a value, which keeps "no limit
// given" distinct from a limit of 0.
Result<BlockMagicPick> read_block_magic_pick(const nlohmann::json& value)
{
    auto record = open_struct(value, BLOCK_MAGIC_FIELDS, "BlockMagicPick", 1);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    BlockMagicPick out{
        .id = record->required("id", rr::read_text),
        .on = record->or_default("on", rr::read_bool, false),
        .max_mana = record->optional("maxMana", rr::read_integer<std::uint16_t>),
    };
    return record->finish(std::move(out));
}

// Omitted keys fall back to all-false or empty values, not to those of default_turn_scenario. A
// "blocks" object holding only "zones" therefore switches every double and triple off. Its empty
// magic list is filled later by complete_lists.
Result<BlockConfig> read_block_config(const nlohmann::json& value)
{
    auto record = open_struct(value, BLOCK_FIELDS, "BlockConfig");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    BlockConfig out{
        .zones = record->or_default("zones", read_zone_set, ZoneSet{}),
        .doubles = record->or_default("doubles", read_double_blocks, std::array<bool, 6>{}),
        .triples = record->or_default("triples", read_triple_blocks, std::array<bool, 4>{}),
        .magic = record->or_default("magic", read_block_magic_list, {}),
    };
    return record->finish(std::move(out));
}

// The fallback weight of 100 equals the weight that magic_pick leaves, so a saved row without
// "weight" ranks the same as a row added from the catalog.
Result<MagicPick> read_magic_pick(const nlohmann::json& value)
{
    auto record = open_struct(value, MAGIC_FIELDS, "MagicPick", 1);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    MagicPick out{
        .id = record->required("id", rr::read_text),
        .on = record->or_default("on", rr::read_bool, false),
        .max_mana = record->optional("maxMana", rr::read_integer<std::uint16_t>),
        .weight = record->or_default("weight", rr::read_integer<std::uint16_t>, std::uint16_t{100}),
    };
    return record->finish(std::move(out));
}

// Reads the short row form used under "spells" and builds it through magic_pick. The result is an
// ordinary MagicPick with no mana limit and weight 100, so later code handles a single type.
Result<MagicPick> read_legacy_spell_pick(const nlohmann::json& value)
{
    auto record = open_struct(value, LEGACY_SPELL_FIELDS, "LegacySpellPick", 1);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    MagicPick out = magic_pick(record->required("id", rr::read_text), record->or_default("on", rr::read_bool, false));
    return record->finish(std::move(out));
}

// Stricter than the magic rows: "on" has no fallback here, so a row with only an "id" is an error.
Result<TechPick> read_tech_pick(const nlohmann::json& value)
{
    auto record = open_struct(value, TECH_FIELDS, "TechPick", TECH_FIELDS.size());
    if (!record)
    {
        return std::unexpected(record.error());
    }
    TechPick out{
        .id = record->required("id", rr::read_text),
        .on = record->required("on", rr::read_bool),
    };
    return record->finish(std::move(out));
}

// The rows that read, the first of each kind winning, completed with the
// missing default rows in default order; nothing when no row read.
std::optional<std::vector<SeqStep>> repair_sequence(const nlohmann::json& value)
{
    if (!value.is_array())
    {
        return std::nullopt;
    }
    std::vector<SeqStep> out;
    // Captures `out` by reference, so it sees rows as they are added. That lets the same check
    // drop duplicates in the first loop and find missing kinds in the second.
    const auto has = [&out](SeqStepKind kind) {
        return std::any_of(out.begin(), out.end(), [kind](const SeqStep& step) { return step.kind == kind; });
    };
    for (const auto& element : value)
    {
        auto step = read_seq_step(element);
        // A row that fails to read is dropped without a message, and so is a later row of a kind
        // already held. The saved order of the remaining rows is kept.
        if (step && !has(step->kind))
        {
            out.push_back(*step);
        }
    }
    // This must come before the defaults are appended. Otherwise a list with no readable row would
    // return as a full default sequence, and the caller could not tell that nothing was usable.
    if (out.empty())
    {
        return std::nullopt;
    }
    // For example, saved rows Block on, Block off, Aim on first become Block on, Aim on. The eight
    // other default kinds then follow, starting with BasicHit and MultiHit, for ten rows in all.
    for (const SeqStep& step : DEFAULT_SEQ)
    {
        if (!has(step.kind))
        {
            out.push_back(step);
        }
    }
    return out;
}

// A JSON number clamped to 0..100 and rounded half away from zero.
std::uint8_t percent_of(double number)
{
    // The clamp comes before the cast because converting a double outside the target range to an
    // integer is undefined. So 150 gives 100, -3 gives 0 and 49.5 gives 50.
    return static_cast<std::uint8_t>(std::round(std::clamp(number, 0.0, 100.0)));
}

// Appends, in catalog order, a pick made by `make` for each catalog row whose
// id no pick has yet; one pass over the picks, not one per row.
template <class Pick, class Rows, class Make>
void add_missing_rows(std::vector<Pick>& picks, const Rows& rows, Make make)
{
    // Holds views into the ids of `picks`, not copies. They stay valid only as long as `picks` is
    // not modified, which is why nothing is appended in the first two loops.
    std::unordered_set<std::string_view> present;
    present.reserve(picks.size() + rows.size());
    for (const Pick& pick : picks)
    {
        present.insert(pick.id);
    }
    // Collected first: appending may move the picks that `present` views.
    std::vector<std::string_view> missing;
    for (const auto& row : rows)
    {
        if (!present.contains(row.id))
        {
            missing.push_back(row.id);
        }
    }
    // Drops the views into `picks` before the first push_back can invalidate them. The emptied set
    // is then reused to spot repeated catalog ids, whose text does not live in `picks`.
    present.clear();
    for (const std::string_view id : missing)
    {
        // A row id the catalog lists twice is added once.
        if (present.insert(id).second)
        {
            picks.push_back(make(std::string(id)));
        }
    }
}

// Existing picks keep their order and settings, and new rows go at the end. An added spell is
// switched off even if its catalog row has default_on, so a saved list never gains an active spell
// by itself.
void complete_lists(TurnScenario& scenario)
{
    add_missing_rows(scenario.magic, catalog::SPELLS, [](std::string id) { return magic_pick(std::move(id), false); });
    add_missing_rows(scenario.blocks.magic, catalog::BLOCK_SPELLS, block_magic_pick);
    add_missing_rows(scenario.techs, catalog::TECHNIQUES, [](std::string id) { return TechPick{.id = std::move(id)}; });
}

// Returns a pointer into `object`, valid only while that object lives unchanged. A key whose value
// is null still gives a non-null pointer, so it goes to the reader and is not treated as absent.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

// Zones that are not named are off: an object with just "head" set to true yields {true, false,
// false, false}.
Result<ZoneSet> read_zone_set(const nlohmann::json& value)
{
    auto record = open_struct(value, ZONE_FIELDS, "ZoneSet");
    if (!record)
    {
        return std::unexpected(record.error());
    }
    ZoneSet out{};
    for (std::size_t i = 0; i < ZONE_FIELDS.size(); ++i)
    {
        out[i] = record->or_default(ZONE_FIELDS[i], rr::read_bool, false);
    }
    return record->finish(out);
}

// A plain function around the template, so that it can be handed to or_default as a reader.
Result<std::array<bool, 6>> read_double_blocks(const nlohmann::json& value)
{
    return read_flags<6>(value);
}

Result<std::array<bool, 4>> read_triple_blocks(const nlohmann::json& value)
{
    return read_flags<4>(value);
}

Result<std::vector<BlockMagicPick>> read_block_magic_list(const nlohmann::json& value)
{
    return rr::read_list(value, read_block_magic_pick);
}

// The starting point for read_turn_scenario and its result when the group is not an object. Here
// the catalog's default_on decides which spells and techniques are active, unlike in
// complete_lists.
TurnScenario default_turn_scenario()
{
    TurnScenario out;
    out.seq.assign(DEFAULT_SEQ.begin(), DEFAULT_SEQ.end());
    out.blocks.zones = {true, true, true, true};
    // Counting from zero, positions 1 and 4 of the doubles and position 1 of the triples start
    // switched off.
    out.blocks.doubles = {true, false, true, true, false, true};
    out.blocks.triples = {true, false, true, true};
    for (const auto& row : catalog::BLOCK_SPELLS)
    {
        out.blocks.magic.push_back(block_magic_pick(std::string(row.id)));
    }
    for (const auto& row : catalog::SPELLS)
    {
        out.magic.push_back(magic_pick(std::string(row.id), row.default_on));
    }
    for (const auto& row : catalog::TECHNIQUES)
    {
        out.techs.push_back(TechPick{.id = std::string(row.id), .on = row.default_on});
    }
    return out;
}

// Has no error result: it starts from the defaults and overlays each part that can be used. A
// malformed part is logged and leaves its default in place without affecting the others.
TurnScenario read_turn_scenario(const nlohmann::json& group, std::string_view group_id)
{
    TurnScenario out = default_turn_scenario();
    if (!group.is_object())
    {
        // No completion is needed on this path, since the defaults already hold a row for each
        // catalog entry.
        return out;
    }
    if (const auto* seq = member(group, "seq"))
    {
        if (auto repaired = repair_sequence(*seq))
        {
            // Compared before the move below, while `repaired` still holds its rows. Three saved
            // rows that grow to ten are reported as "3 -> 10 rows".
            if (seq->size() != repaired->size())
            {
                common::log::trace(
                    LOG_TARGET,
                    "battle settings: group {}: seq reconciled in memory ({} -> {} rows); re-save the group in "
                    "Settings to persist the upgrade",
                    group_id,
                    seq->size(),
                    repaired->size());
            }
            out.seq = std::move(*repaired);
        }
        else
        {
            common::log::warn(
                LOG_TARGET,
                "battle settings: group {}: seq has no usable rows; using the default order",
                group_id);
        }
    }
    // A part replaces its default only when it reads whole.
    const auto take = [&](std::string_view key, auto read, auto& target) {
        // A missing key keeps the default silently. Only a value that is present but unreadable
        // causes a warning.
        const auto* value = member(group, key);
        if (value == nullptr)
        {
            return;
        }
        auto part = read(*value);
        if (!part)
        {
            warn_malformed(group_id, key, part.error());
            return;
        }
        target = std::move(*part);
    };
    take("hits", read_hit_config, out.hits);
    take("blocks", read_block_config, out.blocks);

    // Stays false when "magic" is absent, malformed or empty. In those three cases the "spells"
    // list below gets its chance.
    bool magic_taken = false;
    if (const auto* magic = member(group, "magic"))
    {
        auto picks = rr::read_list(*magic, read_magic_pick);
        if (!picks)
        {
            warn_malformed(group_id, "magic", picks.error());
        }
        else if (!picks->empty())
        {
            out.magic = std::move(*picks);
            magic_taken = true;
        }
    }
    if (const auto* spells = member(group, "spells"); spells != nullptr && !magic_taken)
    {
        auto picks = rr::read_list(*spells, read_legacy_spell_pick);
        if (!picks)
        {
            warn_malformed(group_id, "spells", picks.error());
        }
        else if (!picks->empty())
        {
            out.magic = std::move(*picks);
        }
    }
    if (const auto* techs = member(group, "techs"))
    {
        auto picks = rr::read_list(*techs, read_tech_pick);
        if (!picks)
        {
            warn_malformed(group_id, "techs", picks.error());
        }
        else if (!picks->empty())
        {
            // An empty list never gets here, so it keeps the default techniques with their
            // default_on states. A list with rows replaces them all, and complete_lists adds the
            // ids it lacks.
            out.techs = std::move(*picks);
        }
    }
    if (const auto two = read_group_flag(group, "select_two_spells", group_id))
    {
        out.select_two_spells = *two;
    }
    if (const auto* pct = member(group, "spells_min_mp_pct"))
    {
        auto number = rr::read_number(*pct);
        if (!number)
        {
            warn_malformed(group_id, "spells_min_mp_pct", number.error());
        }
        else
        {
            out.spells_min_mp_pct = percent_of(*number);
        }
    }
    // Has to run after the lists above are replaced, because a saved list may lack catalog rows
    // that the defaults had.
    complete_lists(out);
    return out;
}

} // namespace ruzad_ived::plugins::battle::scenario::config
