/*
 * Turns the JSON form of an action sequence into the records the runner works with, and looks
 * ahead in a step list for the next step that is not a random pause. read_action_sequence reads
 * the top fields, then hands each element of "steps" to read_step, which picks a record by its
 * kind name and fills it through the small field readers. The first failure ends the whole read,
 * and its text gains context on the way up, so a caller gets either a full sequence or one
 * message. Keys that are not asked for are ignored. Nothing is shared between calls.
 */
#include "ruzad_ived/plugins/sequences/records.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "ruzad_ived/page/json_fields.hpp"

namespace ruzad_ived::plugins::sequences::records
{

namespace
{

using nlohmann::json;

// Holds either the value or the text of the error. The error type matches that of
// read_action_sequence, so a message can pass up through TAKE unchanged.
template <class T>
using Read = std::expected<T, std::string>;

// A missing key and an explicit null both read as false. Any other type is refused rather than
// converted, so 1 or "true" gives an error.
Read<bool> flag(const json& step, const char* key)
{
    const auto found = step.find(key);
    if (found == step.end() || found->is_null())
    {
        return false;
    }
    if (!found->is_boolean())
    {
        return std::unexpected(fmt::format("`{}` is not a flag", key));
    }
    return found->get<bool>();
}

// The type N sets the accepted range, so changing the width of a record's field means changing the
// template argument at its call too. The fallback stands in for a missing or null key only, not
// for a bad value.
template <class N>
Read<N> number(const json& step, const char* key, N fallback)
{
    const auto found = step.find(key);
    if (found == step.end() || found->is_null())
    {
        return fallback;
    }
    const auto value = page::json_fields::unsigned_integer(*found);
    if (!value)
    {
        return std::unexpected(fmt::format("`{}` is not a whole number", key));
    }
    // Compared while still 64 bits wide, because the cast below would wrap silently: 300 read as
    // an 8-bit number would become 44. For a 64-bit N the test is never true.
    if (*value > std::numeric_limits<N>::max())
    {
        return std::unexpected(fmt::format("`{}` is out of range", key));
    }
    return static_cast<N>(*value);
}

// Null counts as missing here, but an empty string that is present is accepted, even for a
// required field.
Read<std::string> text(const json& step, const char* key, bool required = true)
{
    const auto found = step.find(key);
    if (found == step.end() || found->is_null())
    {
        if (required)
        {
            return std::unexpected(fmt::format("missing field `{}`", key));
        }
        return std::string();
    }
    if (!found->is_string())
    {
        return std::unexpected(fmt::format("`{}` is not a text", key));
    }
    auto out = found->get<std::string>();
    // The limit counts bytes, not letters: at two bytes per Cyrillic letter in UTF-8, 200 bytes
    // hold 100 letters.
    if (out.size() > MAX_SEQUENCE_TEXT)
    {
        return std::unexpected(fmt::format("`{}` is longer than {} bytes", key, MAX_SEQUENCE_TEXT));
    }
    return out;
}

// Missing or null gives an empty list. Order and duplicates are kept as they stand, and one bad
// element refuses the whole list.
Read<std::vector<std::uint32_t>> ids(const json& step, const char* key)
{
    std::vector<std::uint32_t> out;
    const auto found = step.find(key);
    if (found == step.end() || found->is_null())
    {
        return out;
    }
    if (!found->is_array() || found->size() > MAX_SEQUENCE_IDS)
    {
        return std::unexpected(fmt::format("`{}` is not a list of at most {} ids", key, MAX_SEQUENCE_IDS));
    }
    for (const auto& id : *found)
    {
        const auto value = page::json_fields::unsigned_integer(id);
        if (!value || *value > std::numeric_limits<std::uint32_t>::max())
        {
            return std::unexpected(fmt::format("`{}` holds an id that is no 32-bit number", key));
        }
        out.push_back(static_cast<std::uint32_t>(*value));
    }
    return out;
}

// The caller sets how many entries are allowed, while the length of an entry is bound by the same
// byte limit as a single text.
Read<std::vector<std::string>> texts(const json& step, const char* key, std::size_t limit)
{
    std::vector<std::string> out;
    const auto found = step.find(key);
    if (found == step.end() || found->is_null())
    {
        return out;
    }
    if (!found->is_array() || found->size() > limit)
    {
        return std::unexpected(fmt::format("`{}` is not a list of at most {} texts", key, limit));
    }
    for (const auto& item : *found)
    {
        // The type is tested first because get_ref throws when the element is not a string. Taking
        // a reference lets the length be checked before the text is copied.
        if (!item.is_string() || item.get_ref<const std::string&>().size() > MAX_SEQUENCE_TEXT)
        {
            return std::unexpected(
                fmt::format("`{}` holds an entry that is no text of at most {} bytes", key, MAX_SEQUENCE_TEXT));
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Unwraps one read into `into`, or leaves the reader with its error.
#define TAKE(into, read)                                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        auto taken_ = (read);                                                                                          \
        if (!taken_)                                                                                                   \
        {                                                                                                              \
            return std::unexpected(std::move(taken_.error()));                                                         \
        }                                                                                                              \
        (into) = std::move(*taken_);                                                                                   \
    } while (false)

// Fields are read in the order written here, so with several bad ones the message names the
// earliest in the code, not in the JSON.
Read<ActionStep> read_step(const json& step)
{
    if (!step.is_object())
    {
        return std::unexpected(std::string("a step is not an object"));
    }
    std::string kind;
    // TAKE returns from this function when the read fails, so the lines after it can rely on a
    // good value. It works only in functions whose result can be built from std::unexpected with a
    // string.
    TAKE(kind, text(step, "kind"));
    const auto* named = std::ranges::find(STEP_KIND_NAMES, kind);
    if (named == STEP_KIND_NAMES.end())
    {
        return std::unexpected(fmt::format("unknown variant `{}`", kind));
    }
    // The position of the name is the kind number: "UseItem" stands at index 4 and so reaches case
    // 4. The names, the alternatives of ActionStep and these cases must therefore keep one order.
    switch (static_cast<std::size_t>(named - STEP_KIND_NAMES.begin()))
    {
        case 0:
        {
            Toggle out;
            TAKE(out.on, flag(step, "on"));
            TAKE(out.feature, number<std::uint8_t>(step, "feature", 0));
            return out;
        }
        case 1:
        {
            EquipComplect out;
            TAKE(out.name, text(step, "name"));
            TAKE(out.optional, flag(step, "optional"));
            return out;
        }
        case 2:
            return BeltPocket{};
        case 3:
        {
            UseSet out;
            TAKE(out.set_id, text(step, "setId"));
            TAKE(out.optional, flag(step, "optional"));
            // The key is looked for first because operator[] on a const object must not be given
            // an absent key. Skipping null keeps "no deadline" apart from a deadline of 0.
            if (step.contains("deadline") && !step["deadline"].is_null())
            {
                std::uint64_t deadline = 0;
                TAKE(deadline, number<std::uint64_t>(step, "deadline", 0));
                out.deadline = deadline;
            }
            return out;
        }
        case 4:
        {
            UseItem out;
            TAKE(out.item, text(step, "item"));
            // A missing count becomes 1, while a written 0 is kept as 0 in the record.
            TAKE(out.count, number<std::uint8_t>(step, "count", 1));
            return out;
        }
        case 5:
        {
            UseAbility out;
            TAKE(out.ability, number<std::uint8_t>(step, "ability", 0));
            // Accepts 0 to 4; the 8-bit read alone would let values up to 255 through.
            if (out.ability > 4)
            {
                return std::unexpected(std::string("`ability` is out of range"));
            }
            return out;
        }
        case 6:
        {
            DrinkBliss out;
            TAKE(out.optional, flag(step, "optional"));
            TAKE(out.check_tiredness, flag(step, "checkTiredness"));
            return out;
        }
        case 7:
        {
            WalkToTile out;
            TAKE(out.tile, text(step, "tile"));
            return out;
        }
        case 8:
        {
            WalkToBuilding out;
            // Unlike flags and numbers, this field has no default: a missing "enter" becomes an
            // empty optional and meets the same error as one that does not read.
            const auto enter = step.find("enter");
            const auto read =
                enter == step.end() ? std::nullopt : plugins::movement::town::building_enter_from_json(*enter);
            if (!read)
            {
                return std::unexpected(std::string("`enter` is not {\"Build\": …} or {\"Code\": …}"));
            }
            out.enter = *read;
            TAKE(out.town, text(step, "town"));
            return out;
        }
        case 9:
        {
            TeleportScroll out;
            TAKE(out.walk_on_failure, flag(step, "walkOnFailure"));
            TAKE(out.destination, number<std::uint8_t>(step, "destination", 0));
            return out;
        }
        case 10:
        {
            PauseSeconds out;
            TAKE(out.seconds, number<std::uint32_t>(step, "seconds", 0));
            return out;
        }
        case 11:
        {
            RandomPause out;
            TAKE(out.min_ms, number<std::uint32_t>(step, "minMs", 0));
            TAKE(out.max_ms, number<std::uint32_t>(step, "maxMs", 0));
            // Equal bounds pass and give a fixed pause. A step with "minMs" 500 and no "maxMs" is
            // refused, because the missing bound reads as 0.
            if (out.min_ms > out.max_ms)
            {
                return std::unexpected(std::string("`minMs` is above `maxMs`"));
            }
            return out;
        }
        // Kinds 12 and 14 carry the same single field and share its check; the kind name then
        // decides which record is built. CastleBuff, number 13, lies between them and has its own
        // case.
        case 12:
        case 14:
        {
            std::uint8_t building = 0;
            TAKE(building, number<std::uint8_t>(step, "building", 0));
            if (building >= TILE_BUILDING_COUNT)
            {
                return std::unexpected(std::string("`building` is out of range"));
            }
            if (kind == "EnterBuilding")
            {
                return EnterBuilding{building};
            }
            return LeaveBuilding{building};
        }
        case 13:
        {
            CastleBuff out;
            TAKE(out.effects, ids(step, "effects"));
            // Absent or null leaves the optional empty, whereas an empty string is stored as a
            // present value.
            if (step.contains("vcode") && !step["vcode"].is_null())
            {
                std::string vcode;
                TAKE(vcode, text(step, "vcode"));
                out.vcode = std::move(vcode);
            }
            return out;
        }
        // Both siege kinds share the target check, 0 to 3, before they part by name.
        case 15:
        case 16:
        {
            std::uint8_t target = 0;
            TAKE(target, number<std::uint8_t>(step, "target", 0));
            if (target > 3)
            {
                return std::unexpected(std::string("`target` is out of range"));
            }
            if (kind == "AwaitSiege")
            {
                AwaitSiege out;
                out.target = target;
                TAKE(out.siege_at, number<std::uint64_t>(step, "siegeAt", 0));
                return out;
            }
            JoinCityDefence out;
            out.target = target;
            TAKE(out.groups, texts(step, "groups", MAX_SIEGE_GROUPS));
            TAKE(out.limit_nv, number<std::uint64_t>(step, "limitNv", 0));
            TAKE(out.advance, number<std::uint32_t>(step, "advance", 0));
            TAKE(out.bid, flag(step, "bid"));
            return out;
        }
        case 17:
        {
            CheckFairQuests out;
            TAKE(out.quest_ids, ids(step, "questIds"));
            return out;
        }
        case 18:
            return FairShopBuy{};
        case 19:
            return CountFairItems{};
        case 20:
            return TakeFairQuests{};
        case 21:
            return HandInFairQuests{};
        case 22:
            return AutoSellRun{};
        case 23:
        {
            Unavailable out;
            TAKE(out.label, text(step, "label"));
            return out;
        }
        case 24:
        {
            SeriesAction out;
            const auto action = step.find("action");
            if (action == step.end())
            {
                return std::unexpected(std::string("missing field `action`"));
            }
            // The nested object has its own reader and error type, so only its message is taken
            // over, with the field name put in front.
            auto read = plugins::recurring::settings::recurring_action::read_recurring_action(*action);
            if (!read)
            {
                return std::unexpected(fmt::format("`action`: {}", read.error().message));
            }
            out.action = std::move(*read);
            TAKE(out.delay_ms, number<std::uint32_t>(step, "delayMs", 0));
            TAKE(out.first, number<std::uint16_t>(step, "first", 1));
            TAKE(out.total, number<std::uint16_t>(step, "total", 0));
            return out;
        }
        case 25:
            return AcceptBattle{};
        case 26:
            return AttackFort{};
        // Reached only by the last name, at index 27, since unknown names have already been
        // refused. A kind added to the table without a case of its own would be built as
        // UseStatue.
        default:
            return UseStatue{};
    }
}

} // namespace

// The step at `index` itself is included, and an index at or past the end finds nothing. For
// RandomPause, RandomPause, UseItem from 0 the answer is 4.
std::optional<std::size_t> first_kind_from(const std::vector<ActionStep>& steps, std::size_t index)
{
    for (std::size_t i = index; i < steps.size(); ++i)
    {
        if (steps[i].index() != RANDOM_PAUSE_KIND)
        {
            return steps[i].index();
        }
    }
    return std::nullopt;
}

bool next_step_touches_page(const std::vector<ActionStep>& steps, std::size_t index)
{
    // Without this test the largest possible index would wrap to 0 in the addition below and the
    // search would start at the first step.
    if (index >= steps.size())
    {
        return false;
    }
    // Starts one past `index`, so the current step never counts. With Toggle, RandomPause,
    // EquipComplect and index 0, the search skips the pause and finds kind 1, which touches the
    // page.
    const auto kind = first_kind_from(steps, index + 1);
    return kind && touches_page(*kind);
}

std::expected<ActionSequence, std::string> read_action_sequence(const nlohmann::json& value)
{
    if (!value.is_object())
    {
        return std::unexpected(std::string("a sequence is not an object"));
    }
    ActionSequence out;
    TAKE(out.id, text(value, "id"));
    TAKE(out.name, text(value, "name"));
    TAKE(out.quiet, flag(value, "quiet"));
    TAKE(out.unattended, flag(value, "unattended"));
    TAKE(out.silent, flag(value, "silent"));
    TAKE(out.chat_kind, number<std::uint8_t>(value, "chatKind", 0));
    const auto steps = value.find("steps");
    // The list itself must be present, though it may be empty.
    if (steps == value.end() || !steps->is_array())
    {
        return std::unexpected(std::string("`steps` is not a list"));
    }
    // Checked before any step is read, so an overlong list costs no parsing.
    if (steps->size() > MAX_SEQUENCE_STEPS)
    {
        return std::unexpected(fmt::format("more than {} steps", MAX_SEQUENCE_STEPS));
    }
    for (std::size_t i = 0; i < steps->size(); ++i)
    {
        auto step = read_step((*steps)[i]);
        if (!step)
        {
            // Steps are counted from 1 in the message: a bad third element, index 2, gives "step
            // 3: " and then the error of the step.
            return std::unexpected(fmt::format("step {}: {}", i + 1, step.error()));
        }
        out.steps.push_back(std::move(*step));
    }
    const auto span = value.find("returnSpan");
    if (span != value.end() && !span->is_null())
    {
        // Any value that is not a two-element array is swapped for a pair of nulls, so both
        // elements can be indexed below and one error covers the wrong shapes.
        const json pair = span->is_array() && span->size() == 2 ? *span : json::array({nullptr, nullptr});
        // The largest 64-bit value marks an element that did not read as a number. It lies far
        // above the allowed range, so no usable index is lost to it.
        const std::uint64_t start = page::json_fields::unsigned_integer(pair[0]).value_or(UINT64_MAX);
        const std::uint64_t end = page::json_fields::unsigned_integer(pair[1]).value_or(UINT64_MAX);
        if (start == UINT64_MAX || end == UINT64_MAX)
        {
            return std::unexpected(std::string("`returnSpan` is not [start, end]"));
        }
        // The limit itself is allowed because the end is exclusive: a span over the last ten of
        // 200 steps is [190, 200].
        if (start > MAX_SEQUENCE_STEPS || end > MAX_SEQUENCE_STEPS)
        {
            return std::unexpected(std::string("`returnSpan` is out of range"));
        }
        out.return_span = std::pair<std::size_t, std::size_t>(start, end);
    }
    return out;
}

#undef TAKE

} // namespace ruzad_ived::plugins::sequences::records
