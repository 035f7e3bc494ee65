/*
 * Converts crafting data between JSON, game page text and typed records, and runs a recorder that
 * captures the craft being started. Stored files share one pair of helpers for reading and writing
 * a list under `entries`. The recorder must first be fed recipes; a capture then looks the recipe
 * up by id, joins a workshop recipe with the chosen amounts, and keeps the result in the state.
 * Amounts are whole thousandths in memory and plain numbers in JSON. The recorder functions change
 * the caller's state without locking, so calls on one state must not overlap.
 */
#include "ruzad_ived/plugins/craft/craft.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/log.hpp"
#include "ruzad_ived/page/building.hpp"
#include "ruzad_ived/page/jsglobals.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"

namespace ruzad_ived::plugins::craft
{

namespace
{

namespace rr = common::record_reader;
using nlohmann::json;
using nlohmann::ordered_json;

// Amounts are integers counting thousandths, so 1.5 units are held as 1500.
constexpr double THOUSAND = 1000.0;

constexpr std::string_view WORKSHOP_BUILDING_FIELDS[] = {"rtype"};
// The order matters: read_building takes variant 1 to be the dwarf row.
constexpr rr::Variant BUILDING_VARIANTS[] = {
    {"workshop", WORKSHOP_BUILDING_FIELDS},
    {"dwarf", {}},
};

constexpr std::string_view WORKSHOP_CRAFT_FIELDS[] = {"recid", "name", "source_res_ids", "source_amounts", "rtype"};
constexpr std::string_view DWARF_CRAFT_FIELDS[] = {"category", "recipe_id", "name"};
// The order matters: read_recorded_craft takes variant 0 to be the workshop row and anything else
// to be the dwarf one.
constexpr rr::Variant CRAFT_VARIANTS[] = {
    {"workshop", WORKSHOP_CRAFT_FIELDS},
    {"dwarf", DWARF_CRAFT_FIELDS},
};

// The readers and writers below use these same keys in this same order, so a renamed or added key
// has to change in the list, the reader and the writer together.
constexpr std::string_view LOG_ENTRY_FIELDS[] = {"ts", "name", "amount"};
constexpr std::string_view SAVED_CRAFT_FIELDS[] = {"id", "name", "craft", "repeatCount", "createdAt"};
constexpr std::string_view SEQUENCE_FIELDS[] = {"id", "name", "building", "steps", "createdAt"};
constexpr std::string_view STEP_FIELDS[] = {"recipe", "count"};
constexpr std::string_view FILE_FIELDS[] = {"entries"};

// The workshop table's match rules, in the order they are tried.
struct BuildingRule
{
    std::string_view code_prefix; // empty: matched by the smeltery's name
    std::uint32_t number;
};

constexpr BuildingRule BUILDING_RULES[] = {
    {"atowerw", 1},
    {"kitch", 2},
    {"", 3},
    {"woodw", 4},
    {"workshopw", 5},
    {"moorw", 6},
    {"hospiw", 7},
    {"libraryw", 8},
};

// Shared by the three store files; `read` turns one element of `entries` into an Entry. Parse
// errors, a wrong top-level type and record errors all come back as the error value.
template <class Entry, class Read>
Result<std::vector<Entry>> parse_file(std::string_view text, Read read)
{
    auto value = rr::parse_strict(text);
    if (!value)
    {
        return std::unexpected(value.error());
    }
    // A record may also be written as an array, so this check holds the top level of a file to an
    // object.
    if (!value->is_object())
    {
        return std::unexpected(rr::invalid_type(*value, "an object with `entries`"));
    }
    auto record = rr::Record::open(*value, FILE_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    auto entries = record->required("entries", rr::list_of(read));
    return record->finish(std::move(entries));
}

template <class Entry>
std::string file_text(std::span<const Entry> entries)
{
    // Writes one line without indentation and leaves non-ASCII text as UTF-8. Invalid UTF-8 is
    // replaced with U+FFFD; the default handler would throw and the file text would be lost.
    return entries_object(entries).dump(-1, ' ', false, json::error_handler_t::replace);
}

// An empty optional becomes an explicit null, so the key is present in the output either way.
template <class T>
ordered_json optional_json(const std::optional<T>& value)
{
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

} // namespace

// ---- Amounts ---------------------------------------------------------------

double res_amount_value(ResAmount amount)
{
    return static_cast<double>(amount) / THOUSAND;
}

// Rounds to the nearest thousandth: 2.3456 becomes 2346, and 0.0004 becomes 0. Negative numbers,
// NaN and both infinities give 0, while finite numbers that are too large give the maximum.
ResAmount res_amount_from_number(double number)
{
    const double scaled = std::round(number * THOUSAND);
    if (!std::isfinite(scaled) || scaled <= 0)
    {
        return 0;
    }
    constexpr auto MAX = std::numeric_limits<ResAmount>::max();
    // Converting a double outside the target's range is undefined behaviour, so the limit is
    // tested before the cast. `>=` also covers a maximum that rounds up when turned into a double.
    if (scaled >= static_cast<double>(MAX))
    {
        return MAX;
    }
    return static_cast<ResAmount>(scaled);
}

// Only a failed number read is an error; a number out of range is bent into range by the
// conversion.
Result<ResAmount> read_res_amount(const json& value)
{
    auto number = rr::read_number(value);
    if (!number)
    {
        return std::unexpected(number.error());
    }
    return res_amount_from_number(*number);
}

std::string res_amount_debug(ResAmount amount)
{
    return fmt::format("ResAmount({})", amount);
}

Result<ResPair> read_res_pair(const json& value)
{
    // The shape is checked first because indexing a const JSON array past its end is undefined
    // behaviour.
    if (!value.is_array() || value.size() != 2)
    {
        return std::unexpected(rr::invalid_type(value, "a pair [resource id, amount]"));
    }
    auto id = rr::read_integer<std::uint32_t>(value[0]);
    if (!id)
    {
        return std::unexpected(id.error());
    }
    auto amount = read_res_amount(value[1]);
    if (!amount)
    {
        return std::unexpected(amount.error());
    }
    return ResPair{*id, *amount};
}

ordered_json res_pairs_json(std::span<const ResPair> pairs)
{
    ordered_json out = ordered_json::array();
    for (const auto& [id, amount] : pairs)
    {
        // The stored 1500 is written as 1.5, which read_res_pair turns back into 1500.
        out.push_back(ordered_json::array({id, res_amount_value(amount)}));
    }
    return out;
}

// Orders by resource id first, then by amount.
void sort_res_pairs(std::vector<ResPair>& pairs)
{
    std::ranges::sort(pairs);
}

// ---- Buildings -------------------------------------------------------------

ordered_json building_json(const CraftBuilding& building)
{
    ordered_json out = ordered_json::object();
    if (const auto* workshop = std::get_if<WorkshopBuilding>(&building))
    {
        out["kind"] = "workshop";
        out["rtype"] = workshop->rtype;
    }
    else
    {
        out["kind"] = "dwarf";
    }
    return out;
}

// The object check comes before the tag is looked up, so a building in array form is refused here.
Result<CraftBuilding> read_building(const json& value)
{
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "a tagged CraftBuilding"));
    }
    auto tagged = rr::open_tagged(value, BUILDING_VARIANTS);
    if (!tagged)
    {
        return std::unexpected(tagged.error());
    }
    // The dwarf variant carries no fields, so there is nothing to read from its record.
    if (tagged->variant == 1)
    {
        return CraftBuilding(DwarfBuilding{});
    }
    rr::Record& r = tagged->record;
    WorkshopBuilding workshop{.rtype = r.required("rtype", rr::read_integer<std::uint32_t>)};
    return r.finish(CraftBuilding(workshop));
}

// Without a code only the smeltery's name can decide. With a code the first matching rule wins, so
// for an object with the smeltery's name a "kitch" code still gives 2, but a "woodw" code gives 3,
// because the name rule stands before that prefix.
std::optional<std::uint32_t> craft_building_of(
    const std::optional<std::string>& code,
    const std::optional<std::string>& name)
{
    const bool smeltery = name && *name == SMELTERY_NAME;
    if (!code)
    {
        return smeltery ? std::optional<std::uint32_t>(3) : std::nullopt;
    }
    for (const BuildingRule& rule : BUILDING_RULES)
    {
        // Every string starts with an empty prefix, so the name rule needs its own test; otherwise
        // it would claim all codes that reach it.
        if (rule.code_prefix.empty() ? smeltery : code->starts_with(rule.code_prefix))
        {
            return rule.number;
        }
    }
    return std::nullopt;
}

// Gives nullopt both when the page has no readable building variable and when no rule matches it.
std::optional<std::uint32_t> craft_building_by_code(std::string_view page_bytes)
{
    const auto info = ruzad_ived::page::building::read_build_var(page_bytes);
    if (!info)
    {
        return std::nullopt;
    }
    return craft_building_of(info->code, info->object_name);
}

// Returns a whole prompt to open the workshop, not the bare name.
std::string craft_building_label(const CraftBuilding& building)
{
    std::string label;
    if (const auto* workshop = std::get_if<WorkshopBuilding>(&building))
    {
        // rtype counts from 1 while the name table counts from 0. The lower bound keeps 0 from
        // wrapping around in the subtraction; 0 and numbers past the table get the label with the
        // number in it.
        label = workshop->rtype >= 1 && workshop->rtype <= std::size(WORKSHOP_NAMES)
                    ? std::string(WORKSHOP_NAMES[workshop->rtype - 1])
                    : fmt::format("Мастерская (тип {})", workshop->rtype);
    }
    else
    {
        label = "Дварфийская мастерская";
    }
    return fmt::format("Откройте мастерскую «{}»", label);
}

// ---- Captured crafts -------------------------------------------------------

ordered_json recorded_craft_json(const RecordedCraft& craft)
{
    ordered_json out = ordered_json::object();
    if (const auto* workshop = std::get_if<WorkshopCraft>(&craft))
    {
        out["kind"] = "workshop";
        out["recid"] = workshop->recid;
        out["name"] = workshop->name;
        out["source_res_ids"] = workshop->source_res_ids;
        out["source_amounts"] = res_pairs_json(workshop->source_amounts);
        out["rtype"] = optional_json(workshop->rtype);
        return out;
    }
    // Anything but a workshop craft is taken to be a dwarf one here; a further variant alternative
    // would make std::get throw.
    const auto& dwarf = std::get<DwarfCraft>(craft);
    out["kind"] = "dwarf";
    out["category"] = dwarf.category;
    out["recipe_id"] = dwarf.recipe_id;
    out["name"] = dwarf.name;
    return out;
}

Result<RecordedCraft> read_recorded_craft(const json& value)
{
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "a tagged RecordedCraft"));
    }
    auto tagged = rr::open_tagged(value, CRAFT_VARIANTS);
    if (!tagged)
    {
        return std::unexpected(tagged.error());
    }
    rr::Record& r = tagged->record;
    if (tagged->variant == 0)
    {
        // Only the amounts and rtype may be absent: amounts then become an empty list and rtype
        // stays unset, which stamp_library_room can fill in later.
        WorkshopCraft craft{
            .recid = r.required("recid", rr::read_integer<std::uint64_t>),
            .name = r.required("name", rr::read_text),
            .source_res_ids = r.required("source_res_ids", rr::list_of(rr::read_integer<std::uint32_t>)),
            .source_amounts = r.or_default("source_amounts", rr::list_of(read_res_pair), {}),
            .rtype = r.optional("rtype", rr::read_integer<std::uint32_t>),
        };
        return r.finish(RecordedCraft(std::move(craft)));
    }
    DwarfCraft craft{
        .category = r.required("category", rr::read_integer<std::uint32_t>),
        .recipe_id = r.required("recipe_id", rr::read_integer<std::uint64_t>),
        .name = r.required("name", rr::read_text),
    };
    return r.finish(RecordedCraft(std::move(craft)));
}

const std::string& craft_name(const RecordedCraft& craft)
{
    // The explicit return type matters: without it the lambda would return a copy, and the
    // function a reference to a dead temporary. The reference is valid only while `craft` lives
    // unchanged, and each craft type needs a `name` member.
    return std::visit([](const auto& c) -> const std::string& { return c.name; }, craft);
}

// ---- Stored records --------------------------------------------------------

ordered_json entry_json(const CraftLogEntry& entry)
{
    ordered_json out = ordered_json::object();
    out["ts"] = entry.ts;
    out["name"] = entry.name;
    out["amount"] = res_amount_value(entry.amount);
    return out;
}

ordered_json entry_json(const SavedCraft& entry)
{
    ordered_json out = ordered_json::object();
    out["id"] = entry.id;
    out["name"] = entry.name;
    out["craft"] = recorded_craft_json(entry.craft);
    out["repeatCount"] = optional_json(entry.repeat_count);
    out["createdAt"] = entry.created_at;
    return out;
}

ordered_json sequence_step_json(const SequenceStep& step)
{
    ordered_json out = ordered_json::object();
    out["recipe"] = step.recipe;
    out["count"] = optional_json(step.count);
    return out;
}

ordered_json entry_json(const CraftSequence& entry)
{
    ordered_json out = ordered_json::object();
    out["id"] = entry.id;
    out["name"] = entry.name;
    out["building"] = building_json(entry.building);
    ordered_json steps = ordered_json::array();
    for (const SequenceStep& step : entry.steps)
    {
        steps.push_back(sequence_step_json(step));
    }
    out["steps"] = std::move(steps);
    out["createdAt"] = entry.created_at;
    return out;
}

// The amount goes through read_res_amount, so a logged value finer than a thousandth is rounded on
// load.
Result<CraftLogEntry> read_log_entry(const json& value)
{
    auto record = rr::Record::open(value, LOG_ENTRY_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    CraftLogEntry entry{
        .ts = record->required("ts", rr::read_integer<std::uint64_t>),
        .name = record->required("name", rr::read_text),
        .amount = record->required("amount", read_res_amount),
    };
    return record->finish(std::move(entry));
}

Result<SavedCraft> read_saved_craft(const json& value)
{
    auto record = rr::Record::open(value, SAVED_CRAFT_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    SavedCraft entry{
        .id = record->required("id", rr::read_text),
        .name = record->required("name", rr::read_text),
        .craft = record->required("craft", read_recorded_craft),
        .repeat_count = record->optional("repeatCount", rr::read_integer<std::uint32_t>),
        .created_at = record->required("createdAt", rr::read_integer<std::uint64_t>),
    };
    return record->finish(std::move(entry));
}

// The recipe is read as plain text and not looked up, so a step may name a recipe that does not
// exist.
Result<SequenceStep> read_sequence_step(const json& value)
{
    auto record = rr::Record::open(value, STEP_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    SequenceStep step{
        .recipe = record->required("recipe", rr::read_text),
        .count = record->optional("count", rr::read_integer<std::uint32_t>),
    };
    return record->finish(std::move(step));
}

Result<CraftSequence> read_sequence(const json& value)
{
    auto record = rr::Record::open(value, SEQUENCE_FIELDS);
    if (!record)
    {
        return std::unexpected(record.error());
    }
    CraftSequence entry{
        .id = record->required("id", rr::read_text),
        .name = record->required("name", rr::read_text),
        .building = record->required("building", read_building),
        .steps = record->required("steps", rr::list_of(read_sequence_step)),
        .created_at = record->required("createdAt", rr::read_integer<std::uint64_t>),
    };
    return record->finish(std::move(entry));
}

// The three overloads differ only in the record type, which selects the matching entry_json; the
// text format is set once, in file_text.
std::string store_file_text(std::span<const CraftLogEntry> entries)
{
    return file_text(entries);
}

std::string store_file_text(std::span<const SavedCraft> entries)
{
    return file_text(entries);
}

std::string store_file_text(std::span<const CraftSequence> entries)
{
    return file_text(entries);
}

Result<std::vector<CraftLogEntry>> parse_history_file(std::string_view text)
{
    return parse_file<CraftLogEntry>(text, read_log_entry);
}

Result<std::vector<SavedCraft>> parse_library_file(std::string_view text)
{
    return parse_file<SavedCraft>(text, read_saved_craft);
}

Result<std::vector<CraftSequence>> parse_sequences_file(std::string_view text)
{
    return parse_file<CraftSequence>(text, read_sequence);
}

// Stamps every library entry of this recipe that has no rtype yet and never overwrites one already
// set. Repeating the call therefore returns false.
bool stamp_library_room(std::vector<SavedCraft>& library, std::uint64_t recid, std::uint32_t rtype)
{
    bool changed = false;
    for (SavedCraft& entry : library)
    {
        auto* workshop = std::get_if<WorkshopCraft>(&entry.craft);
        if (workshop != nullptr && !workshop->rtype && workshop->recid == recid)
        {
            workshop->rtype = rtype;
            changed = true;
        }
    }
    return changed;
}

// ---- The recorder ----------------------------------------------------------

std::vector<ResPair> complete_from_hand_pick(std::span<const std::uint32_t> ids, std::span<const ResPair> hand_pick)
{
    // The result follows the order of `ids`, and an id the hand pick lacks is left out. For ids 7
    // and 9 with a hand pick of only 9 at 2000, the result is the single pair (9, 2000).
    std::vector<ResPair> out;
    for (const std::uint32_t id : ids)
    {
        const auto found = std::ranges::find(hand_pick, id, &ResPair::first);
        if (found == hand_pick.end())
        {
            continue;
        }
        common::log::debug(
            LOG_TARGET,
            "craft: res {} amount {} recovered from the last hand pick — the submitted one was gone",
            id,
            found->second);
        out.push_back(*found);
    }
    return out;
}

// Replaces the pending selection instead of adding to it; if an id occurs twice, the last amount
// wins. Setting `fresh` lets the selection survive the next workshop_page_seen, and clearing
// `suppressed` lets a capture remember it.
void note_selection(RecorderState& state, std::span<const ResPair> pairs)
{
    state.pending_selection.clear();
    for (const auto& [id, amount] : pairs)
    {
        state.pending_selection[id] = amount;
    }
    state.suppressed = false;
    state.fresh = true;
}

// Amounts come from the pending selection first, then from the last remembered one. For source ids
// 5 and 8, pending 5 at 1000 and remembered 8 at 500, the craft gets both pairs, and the
// remembered selection then becomes just 5 at 1000.
std::optional<WorkshopCraft> capture_workshop_craft(
    RecorderState& state,
    std::uint64_t recid,
    std::optional<std::uint32_t> rtype)
{
    const auto recipe = state.workshop_recipes.find(recid);
    // An unknown recipe leaves before the state is touched, so the pending selection and the last
    // recorded craft stay as they were.
    if (recipe == state.workshop_recipes.end())
    {
        return std::nullopt;
    }
    WorkshopCraft craft{
        .recid = recid,
        .name = recipe->second.name,
        .source_res_ids = recipe->second.source_res_ids,
        .source_amounts = {},
        .rtype = rtype,
    };
    for (const std::uint32_t id : craft.source_res_ids)
    {
        // An id found in neither selection gets no amount, so source_amounts can be shorter than
        // source_res_ids.
        if (const auto pending = state.pending_selection.find(id); pending != state.pending_selection.end())
        {
            craft.source_amounts.emplace_back(id, pending->second);
            continue;
        }
        const std::uint32_t one[] = {id};
        for (const ResPair& pair : complete_from_hand_pick(one, state.selection))
        {
            craft.source_amounts.push_back(pair);
        }
    }
    // Must follow the loop, which still reads both selections. The exchange also empties the
    // pending one, so the next capture cannot use the same amounts as if newly chosen.
    auto pending = std::exchange(state.pending_selection, {});
    // An empty pending selection leaves the remembered one alone. When suppressed, the pending
    // amounts have gone into this craft but do not replace what is remembered.
    if (!pending.empty() && !state.suppressed)
    {
        // A map iterates by id and holds one amount per id: already sorted.
        state.selection.assign(pending.begin(), pending.end());
    }
    // Suppression covers a single capture.
    state.suppressed = false;
    state.recorded = craft;
    return craft;
}

std::optional<DwarfCraft> capture_dwarf_craft(RecorderState& state, std::uint64_t id)
{
    const auto recipe = state.dwarf_recipes.find(id);
    // A blocked recipe is treated like an unknown one: nothing is captured, and the previously
    // recorded craft stays in the state.
    if (recipe == state.dwarf_recipes.end() || recipe->second.blocked)
    {
        return std::nullopt;
    }
    DwarfCraft craft{.category = recipe->second.category, .recipe_id = id, .name = recipe->second.name};
    state.recorded = craft;
    return craft;
}

// Adds to the recipes already known; a recid seen again has its name and resources replaced, so
// the latest page wins.
void learn_workshop_recipes(RecorderState& state, std::span<const page::craft::RecipeRow> rows)
{
    for (const auto& row : rows)
    {
        state.workshop_recipes[row.recid] = WorkshopRecipe{.name = row.name, .source_res_ids = row.resource_ids};
    }
}

void learn_dwarf_recipes(RecorderState& state, std::uint32_t category, std::span<const recipes::Recipe> recipes)
{
    for (const auto& recipe : recipes)
    {
        // One and the same requirement must have both type 1 and id 3 to block the recipe; type 1
        // on one and id 3 on another does not.
        const bool blocked = std::ranges::any_of(recipe.required, [](const recipes::RecipeRequirement& item) {
            return item.item_type == 1 && item.item_id == 3;
        });
        // Learning a recipe again replaces its entry, so the blocked flag follows the latest
        // requirements.
        state.dwarf_recipes[recipe.id] = DwarfRecipe{.name = recipe.name, .category = category, .blocked = blocked};
    }
}

// The first page seen after note_selection keeps the pending selection and uses up `fresh`. A
// further page without a new selection drops it, so old amounts do not leak into a later craft.
void workshop_page_seen(RecorderState& state)
{
    if (!state.fresh)
    {
        state.pending_selection.clear();
        state.suppressed = false;
    }
    state.fresh = false;
}

// Learned recipes are forgotten as well, so captures give nullopt until recipes are learned again.
void reset_recorder(RecorderState& state)
{
    state = RecorderState{};
}

ordered_json recording_json(const std::optional<RecordedCraft>& recorded, std::span<const ResPair> selection)
{
    ordered_json out = ordered_json::object();
    // No recorded craft is written as null, so both keys are present in every result.
    out["recorded"] = recorded ? recorded_craft_json(*recorded) : ordered_json(nullptr);
    out["selection"] = res_pairs_json(selection);
    return out;
}

// Only unreadable actions make the page fail. A missing or unreadable status, or one without a
// usable `timeLeft`, leaves time_left at 0, so 0 can also mean that the time is unknown.
std::expected<DwarfShopPage, ruzad_ived::page::text::PageParseError> read_dwarf_shop_page(std::string_view bytes)
{
    const std::string page = ruzad_ived::page::text::decode_cp1251(bytes);
    auto actions = ruzad_ived::page::building::read_obj_actions(page);
    if (!actions)
    {
        return std::unexpected(std::move(actions.error()));
    }
    DwarfShopPage out{.actions = std::move(*actions), .time_left = 0};
    if (const auto literal = ruzad_ived::page::jsglobals::find_js_global(page, "objStatus", '{', '}'))
    {
        if (auto status = ruzad_ived::page::jsglobals::parse_js_value(*literal); status && status->is_object())
        {
            if (const auto found = status->find("timeLeft"); found != status->end())
            {
                const auto left = ruzad_ived::page::util::json_is_unsigned_int(*found);
                // The limit is applied in 64 bits before narrowing; a plain cast would turn
                // 4294967301 into 5 instead of the 32-bit maximum.
                out.time_left = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(left.value_or(0), std::numeric_limits<std::uint32_t>::max()));
            }
        }
    }
    return out;
}

// Builds an object whose single key names the kind of start. Converting to plain json sorts the
// craft's keys, so their written order is not kept here.
json start_message(const PendingStart& start)
{
    if (const auto* repeat = std::get_if<RepeatStart>(&start))
    {
        return json{{"Repeat", json(recorded_craft_json(repeat->craft))}};
    }
    return json{{"CraftAll", json(res_pairs_json(std::get<CraftAllStart>(start).selection))}};
}

// Returns the first match as a view into `form`, still percent-encoded, so the form text must
// outlive it. In "a=1&b=&a=2", "a" gives "1", "b" gives an empty value and "c" gives nullopt; a
// field without "=" never matches.
std::optional<std::string_view> find_form_field(std::string_view form, std::string_view name)
{
    while (!form.empty())
    {
        const auto amp = form.find('&');
        // On the last field `amp` is npos, and substr then takes the whole rest.
        const std::string_view field = form.substr(0, amp);
        if (const auto eq = field.find('='); eq != std::string_view::npos && field.substr(0, eq) == name)
        {
            return field.substr(eq + 1);
        }
        if (amp == std::string_view::npos)
        {
            break;
        }
        form.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

} // namespace ruzad_ived::plugins::craft
