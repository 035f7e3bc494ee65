#pragma once

// The craft feature's records: amounts in thousandths, where a craft happens
// (`CraftBuilding`), a captured craft (`RecordedCraft`), a history line, a
// saved craft, a saved sequence, and the three per-character files that hold
// them ({"entries": [...]}, compact, keys in the order written here); the
// craft building table; and the craft recorder's memory with the pure steps
// the proxy's hooks take on it.
//
// File forms (every reader ignores members it does not know; a member given
// twice, a missing required member or a value of the wrong type fails the
// whole file):
//   history   {"ts": u64 ms, "name": text, "amount": amount}
//   library   {"id", "name", "craft": RecordedCraft, "repeatCount": u32|null,
//              "createdAt": u64 Unix seconds}
//   sequences {"id", "name", "building": CraftBuilding,
//              "steps": [{"recipe": saved craft id, "count": u32|null}],
//              "createdAt": u64 Unix seconds}
//   RecordedCraft {"kind":"workshop","recid","name","source_res_ids",
//                  "source_amounts":[[id, amount]],"rtype": u32|null}
//               | {"kind":"dwarf","category","recipe_id","name"}
//   CraftBuilding {"kind":"workshop","rtype"} | {"kind":"dwarf"}
//
// An amount is written as thousandths / 1000 (2000 -> 2.0, 250 -> 0.25) and
// read from any JSON number times 1000, rounded half away from zero; below
// one thousandth (or not finite) reads 0, above 2^32-1 saturates.
//
// Pure; any thread.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/craft/page/craft.hpp"
#include "ruzad_ived/plugins/craft/recipes.hpp"

namespace ruzad_ived::plugins::craft
{

inline constexpr std::string_view LOG_TARGET = "ruzad_ived::plugins::craft::recorder";

using page::craft::ResAmount;
template <class T>
using Result = common::record_reader::Result<T>;

// ---- Amounts ---------------------------------------------------------------

// (resource id, amount in thousandths)
using ResPair = std::pair<std::uint32_t, ResAmount>;

[[nodiscard]] double res_amount_value(ResAmount amount);
[[nodiscard]] ResAmount res_amount_from_number(double number);
// Any JSON number; anything else is a wrong type.
[[nodiscard]] Result<ResAmount> read_res_amount(const nlohmann::json& value);
// "ResAmount(1500)"
[[nodiscard]] std::string res_amount_debug(ResAmount amount);
// [id, amount]
[[nodiscard]] Result<ResPair> read_res_pair(const nlohmann::json& value);
[[nodiscard]] nlohmann::ordered_json res_pairs_json(std::span<const ResPair> pairs);
// Ascending by id, ties by amount.
void sort_res_pairs(std::vector<ResPair>& pairs);

// ---- Buildings -------------------------------------------------------------

struct WorkshopBuilding
{
    std::uint32_t rtype = 0;
    friend bool operator==(const WorkshopBuilding&, const WorkshopBuilding&) = default;
};

struct DwarfBuilding
{
    friend bool operator==(const DwarfBuilding&, const DwarfBuilding&) = default;
};

using CraftBuilding = std::variant<WorkshopBuilding, DwarfBuilding>;

[[nodiscard]] nlohmann::ordered_json building_json(const CraftBuilding& building);
[[nodiscard]] Result<CraftBuilding> read_building(const nlohmann::json& value);

inline constexpr std::string_view SMELTERY_NAME = "Плавильная мастерская";

// The eight workshops in number order (rtype 1..8).
inline constexpr std::string_view WORKSHOP_NAMES[] = {
    "Алхимическая лаборатория",
    "Кухня",
    SMELTERY_NAME,
    "Лесопилка",
    "Мастерская",
    "Рыбный цех",
    "Аптека",
    "Скрипторий",
};

// The workshop number of the building a page shows, from its "build"
// global's code (a prefix match) or, for the smeltery, its name; none for a
// page without "var build" or another building.
[[nodiscard]] std::optional<std::uint32_t> craft_building_by_code(std::string_view page_bytes);
// The building's code and name as read from its globals.
[[nodiscard]] std::optional<std::uint32_t> craft_building_of(
    const std::optional<std::string>& code,
    const std::optional<std::string>& name);
// "Откройте мастерскую «Лесопилка»"; "… «Мастерская (тип 9)»" outside 1..8;
// "… «Дварфийская мастерская»" for the dwarf shop.
[[nodiscard]] std::string craft_building_label(const CraftBuilding& building);

// ---- Captured crafts -------------------------------------------------------

struct WorkshopCraft
{
    std::uint64_t recid = 0;
    std::string name{};
    std::vector<std::uint32_t> source_res_ids{};
    // In the recipe's order.
    std::vector<ResPair> source_amounts{};
    std::optional<std::uint32_t> rtype{};
    friend bool operator==(const WorkshopCraft&, const WorkshopCraft&) = default;
};

struct DwarfCraft
{
    std::uint32_t category = 0;
    std::uint64_t recipe_id = 0;
    std::string name{};
    friend bool operator==(const DwarfCraft&, const DwarfCraft&) = default;
};

using RecordedCraft = std::variant<WorkshopCraft, DwarfCraft>;

[[nodiscard]] nlohmann::ordered_json recorded_craft_json(const RecordedCraft& craft);
[[nodiscard]] Result<RecordedCraft> read_recorded_craft(const nlohmann::json& value);
[[nodiscard]] const std::string& craft_name(const RecordedCraft& craft);

// ---- Stored records --------------------------------------------------------

struct CraftLogEntry
{
    std::uint64_t ts = 0; // Unix milliseconds
    std::string name{};
    ResAmount amount = 0;
    friend bool operator==(const CraftLogEntry&, const CraftLogEntry&) = default;
};

struct SavedCraft
{
    std::string id{};
    std::string name{};
    RecordedCraft craft{};
    std::optional<std::uint32_t> repeat_count{};
    std::uint64_t created_at = 0; // Unix seconds
    friend bool operator==(const SavedCraft&, const SavedCraft&) = default;
};

struct SequenceStep
{
    // The id of a saved craft.
    std::string recipe{};
    std::optional<std::uint32_t> count{};
    friend bool operator==(const SequenceStep&, const SequenceStep&) = default;
};

struct CraftSequence
{
    std::string id{};
    std::string name{};
    CraftBuilding building{};
    std::vector<SequenceStep> steps{};
    std::uint64_t created_at = 0; // Unix seconds
    friend bool operator==(const CraftSequence&, const CraftSequence&) = default;
};

inline constexpr std::size_t HISTORY_LIMIT = 2000;
inline constexpr std::size_t LIBRARY_LIMIT = 200;
inline constexpr std::size_t SEQUENCES_LIMIT = 20;
inline constexpr std::size_t SEQUENCE_STEPS_LIMIT = 20;

[[nodiscard]] nlohmann::ordered_json entry_json(const CraftLogEntry& entry);
[[nodiscard]] nlohmann::ordered_json entry_json(const SavedCraft& entry);
[[nodiscard]] nlohmann::ordered_json entry_json(const CraftSequence& entry);
[[nodiscard]] nlohmann::ordered_json sequence_step_json(const SequenceStep& step);

[[nodiscard]] Result<CraftLogEntry> read_log_entry(const nlohmann::json& value);
[[nodiscard]] Result<SavedCraft> read_saved_craft(const nlohmann::json& value);
[[nodiscard]] Result<CraftSequence> read_sequence(const nlohmann::json& value);
// An object {"recipe", "count"} or the pair [recipe, count].
[[nodiscard]] Result<SequenceStep> read_sequence_step(const nlohmann::json& value);

// The bare list of records, as the stores' events carry it.
template <class Entry>
[[nodiscard]] nlohmann::ordered_json entries_json(std::span<const Entry> entries)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const Entry& entry : entries)
    {
        out.push_back(entry_json(entry));
    }
    return out;
}

// {"entries": [...]}: a store's file root, and the payload of its event and
// of its part of the state answer.
template <class Entry>
[[nodiscard]] nlohmann::ordered_json entries_object(std::span<const Entry> entries)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["entries"] = entries_json(entries);
    return out;
}

// {"entries": [...]}, compact, with no trailing newline.
[[nodiscard]] std::string store_file_text(std::span<const CraftLogEntry> entries);
[[nodiscard]] std::string store_file_text(std::span<const SavedCraft> entries);
[[nodiscard]] std::string store_file_text(std::span<const CraftSequence> entries);

// A whole store file; "entries" is required.
[[nodiscard]] Result<std::vector<CraftLogEntry>> parse_history_file(std::string_view text);
[[nodiscard]] Result<std::vector<SavedCraft>> parse_library_file(std::string_view text);
[[nodiscard]] Result<std::vector<CraftSequence>> parse_sequences_file(std::string_view text);

// For generic store code: parse_store_file(text, std::type_identity<Entry>{}).
[[nodiscard]] inline Result<std::vector<CraftLogEntry>> parse_store_file(
    std::string_view text,
    std::type_identity<CraftLogEntry>)
{
    return parse_history_file(text);
}

[[nodiscard]] inline Result<std::vector<SavedCraft>> parse_store_file(
    std::string_view text,
    std::type_identity<SavedCraft>)
{
    return parse_library_file(text);
}

[[nodiscard]] inline Result<std::vector<CraftSequence>> parse_store_file(
    std::string_view text,
    std::type_identity<CraftSequence>)
{
    return parse_sequences_file(text);
}

// Gives every workshop craft of the library with recipe `recid` and no room
// type yet the room type `rtype`; true when one changed.
[[nodiscard]] bool stamp_library_room(std::vector<SavedCraft>& library, std::uint64_t recid, std::uint32_t rtype);

// ---- The recorder ----------------------------------------------------------

struct WorkshopRecipe
{
    std::string name{};
    std::vector<std::uint32_t> source_res_ids{};
    friend bool operator==(const WorkshopRecipe&, const WorkshopRecipe&) = default;
};

struct DwarfRecipe
{
    std::string name{};
    std::uint32_t category = 0;
    // Needs the item the recorder never captures (type 1, id 3).
    bool blocked = false;
    friend bool operator==(const DwarfRecipe&, const DwarfRecipe&) = default;
};

struct RecorderState
{
    // The selection of the last capture, by id then amount.
    std::vector<ResPair> selection{};
    std::optional<RecordedCraft> recorded{};
    std::unordered_map<std::uint64_t, WorkshopRecipe> workshop_recipes{};
    std::unordered_map<std::uint64_t, DwarfRecipe> dwarf_recipes{};
    // The resources of the last selection request, not yet captured.
    std::map<std::uint32_t, ResAmount> pending_selection{};
    // The craft driver emptied the pending selection for a look of its own.
    bool suppressed = false;
    // A selection request was just seen: the pending selection outlives the
    // next workshop page.
    bool fresh = false;
};

// The pairs (id, amount) of `hand_pick` for the ids in `ids`, in the ids'
// order; ids the hand pick lacks are skipped. Each pair found is logged at
// debug as recovered from the last hand pick.
[[nodiscard]] std::vector<ResPair> complete_from_hand_pick(
    std::span<const std::uint32_t> ids,
    std::span<const ResPair> hand_pick);

// A selection request's pairs replace the pending selection (a later pair of
// one id wins); suppressed is cleared and fresh set.
void note_selection(RecorderState& state, std::span<const ResPair> pairs);

// The capture of an apply request for recipe `recid` made in room `rtype`:
// none when the recipe was never listed. Takes the pending selection out
// and, unless suppressed, makes it the selection; clears suppressed.
[[nodiscard]] std::optional<WorkshopCraft> capture_workshop_craft(
    RecorderState& state,
    std::uint64_t recid,
    std::optional<std::uint32_t> rtype);

// A dwarf shop order of recipe `id`: none for an unknown or blocked recipe.
[[nodiscard]] std::optional<DwarfCraft> capture_dwarf_craft(RecorderState& state, std::uint64_t id);

// The recipes of a workshop's recipe list replace those of their ids.
void learn_workshop_recipes(RecorderState& state, std::span<const page::craft::RecipeRow> rows);
// The recipes of one dwarf shop category replace those of their ids.
void learn_dwarf_recipes(RecorderState& state, std::uint32_t category, std::span<const recipes::Recipe> recipes);

// What a workshop page does to the selection memory: while fresh, the pending
// selection survives (fresh is cleared); else it is emptied and suppressed
// cleared.
void workshop_page_seen(RecorderState& state);

// Everything but the recipes the engine learns again: on leaving a character.
void reset_recorder(RecorderState& state);

// {"recorded": RecordedCraft or null, "selection": [[id, amount]]}
[[nodiscard]] nlohmann::ordered_json recording_json(
    const std::optional<RecordedCraft>& recorded,
    std::span<const ResPair> selection);

// A dwarf shop page's codes ("objActions") and cooldown ("objStatus".timeLeft,
// 0 unless a whole non-negative number or its decimal text with an optional
// '+', saturated at 32 bits); the page reader's error without readable
// "objActions".
struct DwarfShopPage
{
    std::unordered_map<std::string, std::string> actions{};
    std::uint32_t time_left = 0;
};

[[nodiscard]] std::expected<DwarfShopPage, ruzad_ived::page::text::PageParseError> read_dwarf_shop_page(
    std::string_view bytes);

// What a hand craft asks the craft driver to start.
struct RepeatStart
{
    RecordedCraft craft{};
    friend bool operator==(const RepeatStart&, const RepeatStart&) = default;
};

struct CraftAllStart
{
    std::vector<ResPair> selection{};
    friend bool operator==(const CraftAllStart&, const CraftAllStart&) = default;
};

using PendingStart = std::variant<RepeatStart, CraftAllStart>;

// The driver's message: {"Repeat": RecordedCraft} or {"CraftAll": [[id, amount]]}.
[[nodiscard]] nlohmann::json start_message(const PendingStart& start);

// The value of the first '&'-separated field named exactly `name`, not
// decoded; a field without '=' never matches.
[[nodiscard]] std::optional<std::string_view> find_form_field(std::string_view form, std::string_view name);

} // namespace ruzad_ived::plugins::craft
