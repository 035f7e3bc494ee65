/*
 * Converts a recurring action between JSON and the RecurringAction variant. Reading first checks
 * that the value is an object or array, then the length of an array, and only then lets
 * open_tagged pick the kind and reads that kind's fields. The position in VARIANTS ties the parts
 * together, since SHAPES and the switch in read_recurring_action count on the same order. Writing
 * yields only the object form, so an action read from an array is written back as an object.
 */
#include "ruzad_ived/plugins/recurring/settings/recurring_action.hpp"

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace ruzad_ived::plugins::recurring::settings::recurring_action
{

namespace
{

namespace rr = common::record_reader;
using inventory::page::inventory::BaitKind;
using nlohmann::json;

// The size of each field list is also the largest number of elements its array form may have after
// the kind.
constexpr std::string_view BAIT_FIELDS[] = {"item"};
constexpr std::string_view ATTACK_FIELDS[] = {"nick", "actionId"};
// Fields that may be missing stand last, because an array can leave out fields only at its end.
constexpr std::string_view PROTECT_FIELDS[] = {"nick", "lastFight", "retrySecs"};
constexpr std::string_view TOTEM_FIELDS[] = {"nick", "ownLevel", "lastAtMs"};

// In the order of RecurringAction's alternatives.
constexpr rr::Variant VARIANTS[] = {
    {"bait", BAIT_FIELDS},
    {"attack", ATTACK_FIELDS},
    {"protect", PROTECT_FIELDS},
    {"totem", TOTEM_FIELDS},
};

// The array form names its shape when its length is wrong: a required field
// missing at the end, or more elements than the kind has fields.
struct ArrayShape
{
    std::string_view name;
    std::size_t required;
};

// Matched to VARIANTS by index, so both tables must be changed together. The number counts the
// leading fields without a default: a Protect needs only its nick, an Attack needs both fields.
constexpr ArrayShape SHAPES[] = {
    {"struct variant RecurringAction::Bait", 1},
    {"struct variant RecurringAction::Attack", 2},
    {"struct variant RecurringAction::Protect", 1},
    {"struct variant RecurringAction::Totem", 1},
};

// An empty result means only that the length gives no cause to object. Objects, empty arrays, a
// first element that is not text and unknown kinds all pass through here and are left to
// open_tagged.
std::optional<rr::Error> check_array_length(const json& value)
{
    // The empty test must come before value[0], since indexing past the end of a const array is
    // undefined.
    if (!value.is_array() || value.empty() || !value[0].is_string())
    {
        return std::nullopt;
    }
    const auto& tag = value[0].get_ref<const std::string&>();
    for (std::size_t i = 0; i < std::size(VARIANTS); ++i)
    {
        if (VARIANTS[i].tag != tag)
        {
            continue;
        }
        // The kind itself is not counted. ["attack", "Nick"] gives 1 where 2 are required and is
        // refused, while ["protect", "Nick"] gives 1, within 1 to 3, and passes.
        const std::size_t given = value.size() - 1;
        const std::size_t fields = VARIANTS[i].fields.size();
        if (given < SHAPES[i].required || given > fields)
        {
            return rr::Error{fmt::format(
                "invalid length {}, expected {} with {} element{}",
                given,
                SHAPES[i].name,
                fields,
                fields == 1 ? "" : "s")};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Reads the item text; the error names the text as the user gave it, since
// that is what the user must correct.
rr::Result<BaitKind> read_bait_item(const json& value)
{
    auto text = rr::read_text(value);
    if (!text)
    {
        return std::unexpected(text.error());
    }
    auto kind = inventory::page::inventory::bait_item_kind(*text);
    if (!kind)
    {
        return std::unexpected(rr::Error{"неизвестная приманка: " + *text});
    }
    return *kind;
}

} // namespace

rr::Result<RecurringAction> read_recurring_action(const json& value)
{
    if (!value.is_object() && !value.is_array())
    {
        return std::unexpected(rr::invalid_type(value, "internally tagged enum RecurringAction"));
    }
    // Runs before open_tagged so that a wrong length is reported with the name of the kind's
    // shape.
    if (auto length = check_array_length(value))
    {
        return std::unexpected(std::move(*length));
    }
    auto tagged = rr::open_tagged(value, VARIANTS);
    if (!tagged)
    {
        return std::unexpected(std::move(tagged.error()));
    }
    auto& record = tagged->record;
    RecurringAction action;
    // The index is the position in VARIANTS, and default stands for the totem at 3. A kind added
    // to the table needs its own case here, or it would be read as a Totem.
    switch (tagged->variant)
    {
        case 0:
            action = Bait{.item = record.required("item", read_bait_item)};
            break;
        case 1:
            action = Attack{
                .nick = record.required("nick", rr::read_text),
                .action_id = record.required("actionId", rr::read_text),
            };
            break;
        case 2:
            action = Protect{
                .nick = record.required("nick", rr::read_text),
                .last_fight = record.optional("lastFight", rr::read_text),
                .retry_secs = record.or_default("retrySecs", rr::read_integer<std::uint16_t>, std::uint16_t{30}),
            };
            break;
        default:
            action = Totem{
                .nick = record.required("nick", rr::read_text),
                .own_level = record.or_default("ownLevel", rr::read_integer<std::uint32_t>, std::uint32_t{0}),
                .last_at_ms = record.optional("lastAtMs", rr::read_integer<std::uint64_t>),
            };
            break;
    }
    // Field problems met in the switch come out here, so the action counts only if finish returns
    // it.
    return record.finish(std::move(action));
}

// The kind texts and keys must match VARIANTS and the field lists, or read_recurring_action could
// not read the result back. Fields with a default are written even when they hold it; only the
// empty optionals are left out.
json write_recurring_action(const RecurringAction& action)
{
    json out = json::object();
    if (const auto* bait = std::get_if<Bait>(&action))
    {
        out["kind"] = "bait";
        out["item"] = std::string(inventory::page::inventory::bait_item_name(bait->item));
    }
    else if (const auto* attack = std::get_if<Attack>(&action))
    {
        out["kind"] = "attack";
        out["nick"] = attack->nick;
        out["actionId"] = attack->action_id;
    }
    else if (const auto* protect = std::get_if<Protect>(&action))
    {
        out["kind"] = "protect";
        out["nick"] = protect->nick;
        if (protect->last_fight)
        {
            out["lastFight"] = *protect->last_fight;
        }
        out["retrySecs"] = protect->retry_secs;
    }
    else
    {
        // Totem is taken to be the one alternative left. If another were added without its own
        // branch, std::get would throw here.
        const auto& totem = std::get<Totem>(action);
        out["kind"] = "totem";
        out["nick"] = totem.nick;
        out["ownLevel"] = totem.own_level;
        if (totem.last_at_ms)
        {
            out["lastAtMs"] = *totem.last_at_ms;
        }
    }
    return out;
}

} // namespace ruzad_ived::plugins::recurring::settings::recurring_action
