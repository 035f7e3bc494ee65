/*
 * Turns a stored timer action into the matching TimerAction alternative, and builds the step lists
 * of a castle trip. read_timer_action opens the tagged object against VARIANTS, and the index
 * found there drives everything after it: read_fields reads the members of actions that have some,
 * and unit_action makes the rest. Problems with members come out through the record's finish, the
 * last step of the read. assemble_trip_plan is independent of the reading and only arranges steps.
 */
#include "ruzad_ived/plugins/timers/settings/timer_action.hpp"

namespace ruzad_ived::plugins::timers::settings::timer_action
{

namespace
{

namespace rr = common::record_reader;
namespace hk = plugins::hotkeys;
using nlohmann::json;
using page::city::BuildingTarget;

// JSON member names per action. The names read_fields asks for must be spelled as here, such as
// "setId" for the field set_id.
constexpr std::string_view MESSAGE_FIELDS[] = {"message"};
constexpr std::string_view SET_AUTO_FIELDS[] = {"target", "on"};
constexpr std::string_view SET_BATTLE_GROUP_FIELDS[] = {"group", "on"};
constexpr std::string_view TILE_FIELDS[] = {"tile"};
constexpr std::string_view GO_TO_BUILDING_FIELDS[] = {"town", "enter"};
constexpr std::string_view SET_ID_FIELDS[] = {"setId"};
constexpr std::string_view ON_FIELDS[] = {"on"};

// In the order of TimerAction's alternatives.
constexpr rr::Variant VARIANTS[] = {
    {"useItem", hk::USE_ITEM_FIELDS},
    {"useSet", hk::USE_SET_FIELDS},
    {"useAbility", hk::USE_ABILITY_FIELDS},
    {"equipComplect", hk::EQUIP_COMPLECT_FIELDS},
    {"sendTelegram", MESSAGE_FIELDS},
    {"setAuto", SET_AUTO_FIELDS},
    {"setBattleGroup", SET_BATTLE_GROUP_FIELDS},
    {"castleBuff", {}},
    {"goToTile", TILE_FIELDS},
    {"goToBuilding", GO_TO_BUILDING_FIELDS},
    {"takeTreasurySet", SET_ID_FIELDS},
    {"fairQuests", {}},
    {"autoSell", {}},
    {"autoPier", {}},
    {"autoPierBuy", {}},
    {"autoLab", {}},
    {"autoFort", ON_FIELDS},
    {"autoLumberjack", ON_FIELDS},
    {"autoHerbalist", ON_FIELDS},
    {"autoGladiator", ON_FIELDS},
};
// Compares the counts only. Two swapped rows would still compile and give a stored kind the wrong
// action, so a new action goes at the same position in VARIANTS and TimerAction.
static_assert(std::size(VARIANTS) == std::variant_size_v<TimerAction>);

// {"Build": text} or {"Code": text}: exactly one member.
rr::Result<BuildingTarget> read_building_target(const json& value)
{
    if (!value.is_object())
    {
        return std::unexpected(rr::invalid_type(value, "enum BuildingTarget"));
    }
    // Must come before begin() is dereferenced, since an empty object has no first member.
    if (value.size() != 1)
    {
        return std::unexpected(rr::Error{"invalid value: a map, expected a map with a single key"});
    }
    auto member = value.begin();
    const std::string& name = member.key();
    // The text is read before the name is judged, so an unknown name with a non-text value reports
    // the value, not the name.
    auto text = rr::read_text(member.value());
    if (!text)
    {
        return std::unexpected(text.error());
    }
    if (name == "Build")
    {
        return BuildingTarget{.target = BuildingTarget::Build{.number = std::move(*text)}};
    }
    if (name == "Code")
    {
        return BuildingTarget{.target = BuildingTarget::Code{.code = std::move(*text)}};
    }
    constexpr std::string_view NAMES[] = {"Build", "Code"};
    return std::unexpected(rr::unknown_variant(name, NAMES));
}

// An action without fields: its index in TimerAction picks the alternative.
template <std::size_t I = 0>
TimerAction unit_action(std::size_t index)
{
    // Each step compares the runtime index with one compile-time index: for 7 it recurses from 0
    // to 7 and returns CastleBuff. Every alternative is instantiated here, so each must be
    // default-constructible. An index past the end gives a default TimerAction, which holds
    // UseItem.
    if constexpr (I < std::variant_size_v<TimerAction>)
    {
        using Alternative = std::variant_alternative_t<I, TimerAction>;
        if (index == I)
        {
            return TimerAction{std::in_place_index<I>, Alternative{}};
        }
        return unit_action<I + 1>(index);
    }
    else
    {
        return TimerAction{};
    }
}

TimerAction read_fields(std::size_t variant, rr::Record& record)
{
    auto on = [&record] {
        return record.required("on", rr::read_bool);
    };
    // The case numbers are positions in VARIANTS, so inserting an action in the middle means
    // renumbering the cases after it.
    switch (variant)
    {
        case 0:
            return hk::read_use_item(record);
        case 1:
            return hk::read_use_set(record);
        case 2:
            return hk::read_use_ability(record);
        case 3:
            return hk::read_equip_complect(record);
        case 4:
            return SendTelegram{.message = record.required("message", rr::read_text)};
        case 5:
            // Braced initializers run left to right, so "target" is read before "on".
            return SetAuto{.target = record.required("target", hk::read_auto_target), .on = on()};
        case 6:
            return SetBattleGroup{.group = record.required("group", rr::read_text), .on = on()};
        case 8:
            return GoToTile{.tile = record.required("tile", rr::read_text)};
        case 9:
            return GoToBuilding{
                .town = record.required("town", rr::read_text),
                .enter = record.required("enter", read_building_target),
            };
        case 10:
            return TakeTreasurySet{.set_id = record.required("setId", rr::read_text)};
        case 16:
            return AutoFort{.on = on()};
        case 17:
            return AutoLumberjack{.on = on()};
        case 18:
            return AutoHerbalist{.on = on()};
        case 19:
            return AutoGladiator{.on = on()};
        default:
            // Reached by the kinds without fields, 7 and 11 to 15. An action with fields but no
            // case of its own would also land here and keep its default values.
            return unit_action(variant);
    }
}

} // namespace

rr::Result<TimerAction> read_timer_action(const json& value)
{
    auto tagged = rr::open_tagged(value, VARIANTS);
    if (!tagged)
    {
        return std::unexpected(std::move(tagged.error()));
    }
    auto action = read_fields(tagged->variant, tagged->record);
    // Has to follow read_fields: required hands back plain values, so this is where the read
    // becomes a Result.
    return tagged->record.finish(std::move(action));
}

TripPlan assemble_trip_plan(const TripEnds& ends, std::vector<sequences::records::ActionStep> route)
{
    TripPlan plan;
    // Presence alone decides, so an empty but set name still adds a step.
    if (ends.leading)
    {
        plan.lead.emplace_back(sequences::records::EquipComplect{.name = *ends.leading, .optional = true});
    }
    plan.route = std::move(route);
    if (ends.trailing)
    {
        plan.tail.emplace_back(sequences::records::EquipComplect{.name = *ends.trailing, .optional = true});
    }
    // Added after the trailing complect, so the tail runs in that order. With no leading name,
    // trailing "A" and closing set, lead is empty and tail holds EquipComplect "A", then
    // DrinkBliss.
    if (ends.closing)
    {
        plan.tail.emplace_back(sequences::records::DrinkBliss{.optional = true, .check_tiredness = true});
    }
    return plan;
}

} // namespace ruzad_ived::plugins::timers::settings::timer_action
