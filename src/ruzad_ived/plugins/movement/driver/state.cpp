/*
 * Renders the movement driver's states, events, effects, outcomes and errors as debug text and
 * JSON, and offers a few small helpers for reading a state. Names come from constant tables
 * indexed by variant index or enum value. The debug path runs through the value overloads, which
 * call one another from a whole transition down to single route legs; the JSON path for a state
 * starts at serialize_movement_state. Both paths use the same state and error names but differ in
 * layout and in the fields they carry. Nothing but constant data is kept between calls, so no call
 * order is needed.
 */
#include "ruzad_ived/plugins/movement/driver/state.hpp"

#include <array>
#include <type_traits>
#include <utility>

#include "common/debug_text.hpp"

namespace ruzad_ived::plugins::movement::driver::state
{

namespace
{

namespace dt = common::debug_text;
using nlohmann::ordered_json;
using Fields = std::vector<std::pair<std::string_view, std::string>>;

// Indexed by MovementState::index(), so the order must match the variant's alternatives: index 0
// reads Idle, index 3 reads Cooldown, index 25 reads Error. A missing entry still compiles and
// leaves the last names empty, and a swapped pair silently mislabels two states. The names are
// also the JSON keys written by serialize_movement_state, so renaming one changes that output as
// well as the log text.
constexpr std::array<std::string_view, MOVEMENT_STATE_COUNT> STATE_NAMES = {
    "Idle",           "Planned",
    "Stepping",       "Cooldown",
    "HaltedCooldown", "Retrying",
    "HeldInTown",     "PausedCaptcha",
    "PausedDig",      "AutoDigArmed",
    "AutoDigging",    "ManualDigging",
    "PausedEvent",    "PausedOffMap",
    "RefreshingMap",  "WaitingServer",
    "WaitingOrigin",  "TooTired",
    "Drinking",       "DrinkCooldown",
    "ManualDrinking", "ManualDrinkCooldown",
    "Revealing",      "UsingBliss",
    "Arrived",        "Error",
};

// Same rule as the state table, with MovementEvent::index() as the key. Only value(const
// MovementEvent&) reads it, so these names reach debug text and not the JSON built here.
constexpr std::array<std::string_view, MOVEMENT_EVENT_COUNT> EVENT_NAMES = {
    "WalkTo",
    "WalkToBuilding",
    "ScheduledStart",
    "ExitTown",
    "StartWalk",
    "Cancel",
    "Resume",
    "DrinkNow",
    "DigNow",
    "StepCompleted",
    "TeleportCompleted",
    "CityCompleted",
    "TownInteriorCompleted",
    "BuildingExitCompleted",
    "PlanarCompleted",
    "DrinkCompleted",
    "DiggCompleted",
    "ModifierChange",
    "CooldownElapsed",
    "PageChanged",
    "Roster",
    "AutoGatherWake",
    "AutoGatherHandoffEnd",
    "RevealNow",
    "RevealCompleted",
    "BlissUsed",
    "SetArrivalBliss",
    "RouteOptionsChanged",
    "StateAsked",
};

// Keyed by MovementEffect::index(); an alternative inserted in the middle of the variant needs its
// name inserted at the same place, or each later effect is printed under its neighbour's name.
constexpr std::array<std::string_view, MOVEMENT_EFFECT_COUNT> EFFECT_NAMES = {
    "Walk",
    "StartCooldown",
    "TeleportJump",
    "CityTransit",
    "TownInteriorTransit",
    "TownInteriorMove",
    "TownExit",
    "LeaveBuilding",
    "PlanarJump",
    "Drink",
    "AutoDigg",
    "BareDig",
    "NotifyScheduleSkipped",
    "NotifyDigWalkedOn",
    "NotifyPlanarClosed",
    "NotifyExitHeld",
    "ReturnToMap",
    "RefreshFrame",
    "AbandonSchedule",
    "UseRevealScroll",
    "UseBliss",
};

// Indexed by the numeric value of MovementError::Kind, so the order must follow the enumerators,
// with values running from 0 to 10. The size is a literal here, so a new kind needs both an entry
// and a larger count. The names serve the debug text and movement_error_json alike.
constexpr std::array<std::string_view, 11> ERROR_NAMES = {
    "NoMapState",
    "PlanFailed",
    "StepFailed",
    "DrinkFailed",
    "TransitFailed",
    "PlanarClosed",
    "PlanarOff",
    "RouteInvalidated",
    "ScheduleBlocked",
    "NoExit",
    "TownExitHeld",
};

// The index is not range checked, so the kind must be one of the enumerators the table covers.
std::string_view error_name(MovementError::Kind kind)
{
    return ERROR_NAMES[static_cast<std::size_t>(kind)];
}

// Shared by route legs, travel targets, events and effects, so a building entry looks the same
// wherever it is printed. A kind other than Build prints as Code.
std::string enter_debug(const BuildingEnter& enter)
{
    return dt::tuple(enter.kind == BuildingEnter::Kind::Build ? "Build" : "Code", {dt::quoted(enter.text)});
}

// An absent target prints as None and a present one is wrapped in Some(...), the same convention
// as for optional cursors and routes below.
std::string target_debug(const std::optional<TravelTarget>& target)
{
    return target ? "Some(" + travel_target_debug_text(*target) + ")" : "None";
}

// Prints one leg by dispatching on the type it holds. The visitor has one overload per leg type
// and no catch-all, so a new leg type with no overload stops the build instead of vanishing from
// the logs.
std::string leg_debug(const RouteLeg& leg)
{
    namespace leg_ns = route::leg;

    struct Visitor
    {
        std::string operator()(const leg_ns::Walk& walk) const
        {
            return dt::tuple("Walk", {dt::quoted(walk.tile)});
        }

        std::string operator()(const leg_ns::EnterTeleport& enter) const
        {
            return dt::record("EnterTeleport", {{"gate", dt::value(enter.gate)}});
        }

        std::string operator()(const leg_ns::SelectTeleport& select) const
        {
            return dt::record("SelectTeleport", {{"dest", dt::value(select.dest)}});
        }

        std::string operator()(const leg_ns::TraverseCity& city) const
        {
            return dt::record(
                "TraverseCity",
                {{"from", dt::value(city.from)}, {"to", dt::value(city.to)}, {"links", dt::value(city.links)}});
        }

        std::string operator()(const leg_ns::PlanarJump& jump) const
        {
            return dt::record(
                "PlanarJump",
                {{"island_id", dt::value(jump.island_id)}, {"landing", dt::value(jump.landing)}});
        }

        std::string operator()(const leg_ns::EnterTownBuilding& enter) const
        {
            return dt::record(
                "EnterTownBuilding",
                {{"town", dt::value(enter.town)},
                 {"entrance", dt::value(enter.entrance)},
                 {"quarter_gos", dt::value(enter.quarter_gos)},
                 {"enter", enter_debug(enter.enter)}});
        }

        std::string operator()(const leg_ns::TownInteriorMove& move) const
        {
            return dt::record(
                "TownInteriorMove",
                {{"town", dt::value(move.town)},
                 {"quarter_gos", dt::value(move.quarter_gos)},
                 {"enter", enter_debug(move.enter)}});
        }

        std::string operator()(const leg_ns::ExitTown& exit) const
        {
            // The optional onward target is printed through target_debug, so a leg that merely
            // leaves the town ends in None, while one that continues names the tile or building.
            return dt::record(
                "ExitTown",
                {{"town", dt::value(exit.town)},
                 {"quarter_gos", dt::value(exit.quarter_gos)},
                 {"up_go", dt::value(exit.up_go)},
                 {"then", target_debug(exit.then)}});
        }

        std::string operator()(const leg_ns::LeaveBuilding& leave) const
        {
            return dt::record("LeaveBuilding", {{"then", target_debug(leave.then)}});
        }
    };

    return std::visit(Visitor{}, leg);
}

std::string optional_cursor_debug(const std::optional<RouteCursor>& cursor)
{
    // Resolves to the value overload for RouteCursor, which is defined further down and must
    // therefore be declared before this point.
    return cursor ? "Some(" + value(*cursor) + ")" : "None";
}

std::string optional_text_debug(const std::optional<std::string>& text)
{
    return dt::value(text);
}

// A one-time action code never reaches a log line.
std::string vcode_debug(const std::string& vcode)
{
    // An empty code is printed as it is, so a log still tells a missing code from a hidden one;
    // anything else becomes the fixed marker. Both the length and the content of a real code stay
    // out of the text. Effects that carry a vcode must go through this function and not through
    // dt::value.
    return vcode.empty() ? dt::quoted(vcode) : "<redacted>";
}

std::string choice_debug(const BlissChoice& choice)
{
    return choice.debug_text();
}

// The last enumerator breaks out to the return after the switch, so every path returns a value
// without a default label. Without a default, compilers that warn about unhandled enumerators can
// point out a new item; until it gets its own case it would print as Pohlebka. The other name
// functions in this namespace that switch over a kind and break on the last case follow the same
// pattern.
std::string_view bliss_item_name(bliss::items::BlissItem item)
{
    switch (item)
    {
        case bliss::items::BlissItem::Zelye:
            return "Zelye";
        case bliss::items::BlissItem::Eliksir:
            return "Eliksir";
        case bliss::items::BlissItem::Pohlebka:
            break;
    }
    return "Pohlebka";
}

ordered_json route_json(const Route& route)
{
    // Created explicitly as an array because a default-constructed JSON value is null; an empty
    // route must come out as [] and stay distinct from a missing one, which callers write as null.
    ordered_json out = ordered_json::array();
    for (const auto& leg : route)
    {
        out.push_back(route::route_leg_json(leg));
    }
    return out;
}

// Writes the cursor's keys straight into the given object, so a state's own fields can sit beside
// them. Only the route, the index and the replan count go out; tired_rechecks, dig_pending and
// scheduled appear in the debug text alone. ordered_json keeps insertion order, so the order of
// these lines is the order of the keys.
void put_cursor(ordered_json& inner, const RouteCursor& cursor)
{
    inner["route"] = route_json(cursor.route);
    inner["idx"] = cursor.idx;
    inner["replans_used"] = cursor.replans_used;
}

// The nested form of the same three keys, used where a cursor is a value under its own key, such
// as resume.
ordered_json cursor_json(const RouteCursor& cursor)
{
    ordered_json out = ordered_json::object();
    put_cursor(out, cursor);
    return out;
}

// Gives null when there is no cursor, so the key that receives it is still present and a reader
// need not tell a missing key from an empty one.
ordered_json optional_cursor_json(const std::optional<RouteCursor>& cursor)
{
    return cursor ? cursor_json(*cursor) : ordered_json(nullptr);
}

// The route module's serializer is handed an optional, so the target is wrapped in one that always
// holds a value.
ordered_json travel_json(const TravelTarget& target)
{
    return route::travel_target_json(std::optional<TravelTarget>(target));
}

// Builds an object with a single key, for example {"StepFailed": "text"}, where the key tells the
// reader which variant follows. The payload may be any JSON value, not only an object. It is taken
// by value and moved in, so a caller that is done with a large route can hand it over without a
// copy.
ordered_json named(std::string_view name, ordered_json inner)
{
    ordered_json out = ordered_json::object();
    out[std::string(name)] = std::move(inner);
    return out;
}

} // namespace

// The capitalised names for debug text. page_event_kind_json gives the JSON spelling of the same
// kinds, and a new kind has to be added to both.
std::string_view page_event_kind_name(PageEventKind kind)
{
    switch (kind)
    {
        case PageEventKind::Mess:
            return "Mess";
        case PageEventKind::Reso:
            return "Reso";
        case PageEventKind::Quest:
            return "Quest";
        case PageEventKind::F5:
            break;
    }
    return "F5";
}

// Lower-case spelling used for the kind key of a PausedEvent state: Mess is logged as Mess but
// serialized as mess. The two spellings must not be swapped, since a reader of the JSON compares
// exact strings.
std::string_view page_event_kind_json(PageEventKind kind)
{
    switch (kind)
    {
        case PageEventKind::Mess:
            return "mess";
        case PageEventKind::Reso:
            return "reso";
        case PageEventKind::Quest:
            return "quest";
        case PageEventKind::F5:
            break;
    }
    return "f5";
}

// Used only in debug text, for the events that record who asked for the walk.
std::string_view walk_origin_name(WalkOrigin origin)
{
    switch (origin)
    {
        case WalkOrigin::Player:
            return "Player";
        case WalkOrigin::Timer:
            return "Timer";
        case WalkOrigin::Sequence:
            return "Sequence";
        case WalkOrigin::Automation:
            break;
    }
    return "Automation";
}

// Sets the route and leaves the other cursor fields at the initial values RouteCursor gives them,
// so counters and flags from an earlier route are not carried over. The route is taken by value,
// so a caller may move its own in.
RouteCursor fresh_cursor(Route route)
{
    RouteCursor cursor;
    cursor.route = std::move(route);
    return cursor;
}

// Text shown in Russian for a stopped walk, one sentence or two per error kind. Only the two
// planar kinds put error.text into the sentence, between the quotation marks, so for them it has
// to be a readable island name. For step, drink and transit failures the detail in error.text is
// left out here and can be found in the debug text or the JSON.
std::string movement_stop_text(const MovementError& error)
{
    switch (error.kind)
    {
        case MovementError::Kind::NoMapState:
            return "Положение неизвестно — карта ещё не загружена.";
        case MovementError::Kind::PlanFailed:
            return "Не удалось проложить маршрут.";
        case MovementError::Kind::StepFailed:
            return "Шаг отклонён сервером.";
        case MovementError::Kind::DrinkFailed:
            return "Питьё отклонено сервером.";
        case MovementError::Kind::TransitFailed:
            return "Не удалось пройти через телепорт или город. Движение остановлено.";
        case MovementError::Kind::PlanarClosed:
            return "Проход на «" + error.text + "» закрыт — нужен свиток «Телепорт».";
        case MovementError::Kind::PlanarOff:
            return "Маршрут на «" + error.text + "» через Планарные Врата " + "выключен в настройках карты.";
        case MovementError::Kind::RouteInvalidated:
            return "Маршрут сбился — нужен новый.";
        case MovementError::Kind::ScheduleBlocked:
            return "Запланированный переход отменён — путь был заблокирован.";
        case MovementError::Kind::NoExit:
            return "Отсюда сейчас нельзя выйти.";
        case MovementError::Kind::TownExitHeld:
            break;
    }
    return "Игра не выпускает: выход закрыт дольше двух минут.";
}

// The returned view points into a constant table and stays valid for the whole run, so it may be
// kept after the state itself has changed.
std::string_view state_name(const MovementState& state)
{
    return STATE_NAMES[state.index()];
}

// Defined by exclusion: every state but Idle, Arrived and Error counts, so pauses, cooldowns,
// TooTired and ManualDrinking are all under way, and Planned is too. A state added later counts as
// under way unless it is listed here.
bool walk_under_way(const MovementState& state)
{
    return !std::holds_alternative<phase::Idle>(state) && !std::holds_alternative<phase::Arrived>(state) &&
           !std::holds_alternative<phase::Error>(state);
}

// Finds the cursor by asking at compile time whether the held state has a member called cursor, so
// new states with that member are covered without a change here. A cursor kept in an optional
// resume field is not looked at. The pointer leads into the caller's state: it dangles once that
// state is assigned another alternative or destroyed, and it must not be taken from a temporary.
const RouteCursor* cursor_of(const MovementState& state)
{
    // The explicit return type is needed because the two branches return different types,
    // RouteCursor const* and nullptr_t, while std::visit requires one result type for all
    // alternatives.
    return std::visit(
        [](const auto& st) -> const RouteCursor* {
            if constexpr (requires { st.cursor; })
            {
                return &st.cursor;
            }
            else
            {
                return nullptr;
            }
        },
        state);
}

// Lets callers use the graph without a null check. With no graph set they get a reference to one
// shared default-constructed graph that lives until the program ends; its initialization is
// thread-safe by the language. With a graph set, the reference is only good for as long as the
// graph behind inputs.graph.
const map::graph::TileGraph& graph_of(const MovementInputs& inputs)
{
    static const map::graph::TileGraph empty;
    return inputs.graph != nullptr ? *inputs.graph : empty;
}

// Joins the legs inside brackets, so an empty route prints as [].
std::string route_debug_text(const Route& route)
{
    std::string out = "[";
    for (std::size_t i = 0; i < route.size(); ++i)
    {
        // The separator goes before each leg but the first, which leaves no trailing comma: two
        // legs A and B give [A, B].
        if (i > 0)
        {
            out += ", ";
        }
        out += leg_debug(route[i]);
    }
    return out + "]";
}

// Tells the two kinds of target apart: a tile is tested for first, and whatever remains must be a
// building.
std::string travel_target_debug_text(const TravelTarget& target)
{
    if (const auto* tile = std::get_if<TravelTarget::Tile>(&target.value))
    {
        return dt::tuple("Tile", {dt::quoted(tile->id)});
    }
    // With a third alternative in the variant this std::get would throw std::bad_variant_access,
    // so a new kind of target needs its own branch before this line.
    const auto& building = std::get<TravelTarget::Building>(target.value);
    return dt::record("Building", {{"town", dt::value(building.town)}, {"enter", enter_debug(building.enter)}});
}

// Prints all six fields listed here, twice as many as put_cursor writes to JSON, which makes this
// the place to look when a walk's counters or its schedule label matter.
std::string value(const RouteCursor& cursor)
{
    return dt::record(
        "RouteCursor",
        {{"route", route_debug_text(cursor.route)},
         {"idx", dt::value(cursor.idx)},
         {"replans_used", dt::value(cursor.replans_used)},
         {"tired_rechecks", dt::value(cursor.tired_rechecks)},
         {"dig_pending", dt::value(cursor.dig_pending)},
         {"scheduled", optional_text_debug(cursor.scheduled)}});
}

// The payload printed depends on the kind: a route error name for PlanFailed, the quoted detail
// for three failure kinds and an island for the two planar ones. movement_error_json uses the same
// grouping, and the two switches have to stay in step.
std::string value(const MovementError& error)
{
    const std::string_view name = error_name(error.kind);
    switch (error.kind)
    {
        case MovementError::Kind::PlanFailed:
            return dt::tuple(name, {std::string(path::route_error_name(error.route_error))});
        case MovementError::Kind::StepFailed:
        case MovementError::Kind::DrinkFailed:
        case MovementError::Kind::TransitFailed:
            return dt::tuple(name, {dt::quoted(error.text)});
        case MovementError::Kind::PlanarClosed:
        case MovementError::Kind::PlanarOff:
            return dt::record(name, {{"island", dt::value(error.text)}});
        // Kinds without a payload print as the bare name. A new kind that carries data also lands
        // here and loses that data until it gets a case.
        default:
            return std::string(name);
    }
}

// Collects the fields of the held state and prints them under its name. The checks below are
// separate ifs, not an else chain, because one state can match several: Cooldown picks up
// cooldown_secs in one and stop_requested in another. The order of the checks is the order of the
// fields.
std::string value(const MovementState& state)
{
    const std::string_view name = state_name(state);
    return std::visit(
        [name](const auto& st) -> std::string {
            using T = std::decay_t<decltype(st)>;
            Fields fields;
            // Checks for the member instead of naming types, so each state with a cursor prints
            // it. The other fields are tied to listed types, and a field added to a state stays
            // out of the log until its type is listed.
            if constexpr (requires { st.cursor; })
            {
                fields.emplace_back("cursor", value(st.cursor));
            }
            if constexpr (std::is_same_v<T, phase::Planned>)
            {
                fields.emplace_back("route", route_debug_text(st.route));
            }
            if constexpr (std::is_same_v<T, phase::Stepping>)
            {
                fields.emplace_back("attempt", dt::value(st.attempt));
                fields.emplace_back("outbound_secs", dt::value(st.outbound_secs));
                fields.emplace_back("stop_requested", dt::value(st.stop_requested));
            }
            // Five states share the waiting time, but just two of them, Cooldown and
            // DrinkCooldown, also print stop_requested below. Hence two type lists instead of one.
            if constexpr (
                std::is_same_v<T, phase::Cooldown> || std::is_same_v<T, phase::DrinkCooldown> ||
                std::is_same_v<T, phase::HaltedCooldown> || std::is_same_v<T, phase::AutoDigArmed> ||
                std::is_same_v<T, phase::ManualDrinkCooldown>)
            {
                fields.emplace_back("cooldown_secs", dt::value(st.cooldown_secs));
            }
            if constexpr (std::is_same_v<T, phase::Cooldown> || std::is_same_v<T, phase::DrinkCooldown>)
            {
                fields.emplace_back("stop_requested", dt::value(st.stop_requested));
            }
            if constexpr (std::is_same_v<T, phase::Retrying> || std::is_same_v<T, phase::HeldInTown>)
            {
                fields.emplace_back("attempt", dt::value(st.attempt));
            }
            // The interrupted walk, if there was one; None means that nothing is stored to go back
            // to.
            if constexpr (std::is_same_v<T, phase::ManualDigging> || std::is_same_v<T, phase::Revealing>)
            {
                fields.emplace_back("resume", optional_cursor_debug(st.resume));
            }
            // These two states print a route and an index of their own in place of a full cursor,
            // so no replan or tiredness counters are shown for them.
            if constexpr (std::is_same_v<T, phase::PausedEvent> || std::is_same_v<T, phase::PausedOffMap>)
            {
                fields.emplace_back("route", route_debug_text(st.route));
                fields.emplace_back("idx", dt::value(st.idx));
            }
            if constexpr (std::is_same_v<T, phase::PausedEvent>)
            {
                fields.emplace_back("kind", std::string(page_event_kind_name(st.kind)));
            }
            if constexpr (std::is_same_v<T, phase::WaitingOrigin>)
            {
                fields.emplace_back("dest", travel_target_debug_text(st.dest));
                fields.emplace_back("label", dt::value(st.label));
            }
            if constexpr (std::is_same_v<T, phase::TooTired>)
            {
                fields.emplace_back("tiredness", dt::value(st.tiredness));
            }
            if constexpr (std::is_same_v<T, phase::Error>)
            {
                // None and Some([]) are different here: the first means that no route was recorded
                // with the error, the second that an empty one was.
                fields.emplace_back("route", st.route ? "Some(" + route_debug_text(*st.route) + ")" : "None");
                fields.emplace_back("idx", dt::value(st.idx));
                fields.emplace_back("error", value(st.error));
            }
            return dt::record(name, fields);
        },
        state);
}

// Each outcome overload prints only the fields that belong to the held kind; the others are
// ignored even when set.
std::string value(const WalkStepOutcome& outcome)
{
    switch (outcome.kind)
    {
        case WalkStepOutcome::Kind::Ok:
            return "Ok";
        case WalkStepOutcome::Kind::TooTired:
            return "TooTired";
        case WalkStepOutcome::Kind::ServerReject:
            return dt::record("ServerReject", {{"reason", dt::value(outcome.reason)}});
        case WalkStepOutcome::Kind::PageStateEvent:
            return dt::record("PageStateEvent", {{"kind", std::string(page_event_kind_name(outcome.page_kind))}});
        case WalkStepOutcome::Kind::Unavailable:
            // Here and for Failed a missing reason is replaced by a fallback string before
            // printing, whereas ServerReject passes the optional itself to dt::value.
            return dt::record("Unavailable", {{"reason", dt::value(outcome.reason.value_or(""))}});
        case WalkStepOutcome::Kind::Failed:
            break;
    }
    return dt::record("Failed", {{"reason", dt::value(outcome.reason.value_or(""))}});
}

// The text field is shared by several kinds and printed as a plain argument or as a reason,
// depending on the kind. The coordinates are printed only for Arrived.
std::string value(const TeleportTransitOutcome& outcome)
{
    using Kind = TeleportTransitOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Arrived:
            return dt::record("Arrived", {{"x", dt::value(outcome.x)}, {"y", dt::value(outcome.y)}});
        case Kind::NotTeleportMenu:
            return "NotTeleportMenu";
        case Kind::Interrupted:
            return "Interrupted";
        case Kind::DestinationUnavailable:
            return "DestinationUnavailable";
        case Kind::UnexpectedResponse:
            return dt::tuple("UnexpectedResponse", {dt::quoted(outcome.text)});
        case Kind::Unavailable:
            return dt::tuple("Unavailable", {dt::quoted(outcome.text)});
        case Kind::Failed:
            break;
    }
    return dt::record("Failed", {{"reason", dt::value(outcome.text)}});
}

std::string value(const CityTransitOutcome& outcome)
{
    using Kind = CityTransitOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Arrived:
            return dt::record("Arrived", {{"x", dt::value(outcome.x)}, {"y", dt::value(outcome.y)}});
        case Kind::NotCityPage:
            return "NotCityPage";
        case Kind::LinkMissing:
            // For this kind the shared text field holds the go value of the link that was not
            // found, not a reason, and it is therefore printed under another key.
            return dt::record("LinkMissing", {{"go", dt::value(outcome.text)}});
        case Kind::UnexpectedResponse:
            return dt::tuple("UnexpectedResponse", {dt::quoted(outcome.text)});
        case Kind::Unavailable:
            return dt::tuple("Unavailable", {dt::quoted(outcome.text)});
        case Kind::Failed:
            break;
    }
    return dt::record("Failed", {{"reason", dt::value(outcome.text)}});
}

// Unlike the teleport, city and planar outcomes, Arrived carries no coordinates here.
std::string value(const TownInteriorOutcome& outcome)
{
    using Kind = TownInteriorOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Arrived:
            return "Arrived";
        case Kind::NotTownPage:
            return "NotTownPage";
        case Kind::LinkMissing:
            return dt::record("LinkMissing", {{"go", dt::value(outcome.text)}});
        case Kind::ExitRefused:
            return "ExitRefused";
        case Kind::Unavailable:
            return dt::tuple("Unavailable", {dt::quoted(outcome.text)});
        case Kind::Failed:
            break;
    }
    return dt::record("Failed", {{"reason", dt::value(outcome.text)}});
}

std::string value(const PlanarTransitOutcome& outcome)
{
    using Kind = PlanarTransitOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Arrived:
            // Arrival by planar jump also reports remaining_sec, which the other transit outcomes
            // do not print.
            return dt::record(
                "Arrived",
                {{"x", dt::value(outcome.x)},
                 {"y", dt::value(outcome.y)},
                 {"remaining_sec", dt::value(outcome.remaining_sec)}});
        case Kind::Closed:
            return dt::record("Closed", {{"island_id", dt::value(outcome.island_id)}});
        case Kind::NotPlanarMenu:
            return "NotPlanarMenu";
        case Kind::Interrupted:
            return "Interrupted";
        case Kind::DestinationUnavailable:
            return "DestinationUnavailable";
        case Kind::Unavailable:
            return dt::record("Unavailable", {{"reason", dt::value(outcome.text)}});
        case Kind::Failed:
            break;
    }
    return dt::record("Failed", {{"reason", dt::value(outcome.text)}});
}

std::string value(const BuildingExitOutcome& outcome)
{
    using Kind = BuildingExitOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Arrived:
            return "Arrived";
        case Kind::NoExit:
            return "NoExit";
        case Kind::Unavailable:
            return dt::record("Unavailable", {{"reason", dt::value(outcome.text)}});
        case Kind::Bounced:
            // The page is converted by the page module's own text function, so a bounce records
            // where the character ended up as well as the fact that the exit did not hold.
            return dt::record("Bounced", {{"page", page::to_text(outcome.page)}});
        case Kind::Failed:
            break;
    }
    return dt::record("Failed", {{"reason", dt::value(outcome.text)}});
}

// ServerReject, Unavailable, Skippable and Failed all carry a reason, so the kind's name is what
// separates them in a log. Only Ok has a cooldown to report.
std::string value(const DrinkOutcome& outcome)
{
    using Kind = DrinkOutcome::Kind;
    switch (outcome.kind)
    {
        case Kind::Ok:
            return dt::record("Ok", {{"cooldown_secs", dt::value(outcome.cooldown_secs)}});
        case Kind::ServerReject:
            return dt::record("ServerReject", {{"reason", dt::value(outcome.reason)}});
        case Kind::Reload:
            return "Reload";
        case Kind::Unavailable:
            return dt::record("Unavailable", {{"reason", dt::value(outcome.reason.value_or(""))}});
        case Kind::Skippable:
            return dt::record("Skippable", {{"reason", dt::value(outcome.reason.value_or(""))}});
        case Kind::Failed:
            break;
    }
    return dt::record("Failed", {{"reason", dt::value(outcome.reason.value_or(""))}});
}

std::string value(const DigOutcome& outcome)
{
    switch (outcome.kind)
    {
        case DigOutcome::Kind::NoShovel:
            return "NoShovel";
        case DigOutcome::Kind::Ok:
            // The message accompanies a successful dig and the reason a failed one; they are
            // separate fields, and each is printed only for its own kind.
            return dt::record("Ok", {{"secs", dt::value(outcome.secs)}, {"message", dt::value(outcome.message)}});
        case DigOutcome::Kind::Failed:
            break;
    }
    return dt::record("Failed", {{"reason", dt::value(outcome.reason)}});
}

std::string value(const RevealOutcome& outcome)
{
    switch (outcome.kind)
    {
        case RevealOutcome::Kind::NoScroll:
            return "NoScroll";
        case RevealOutcome::Kind::Used:
            return "Used";
        case RevealOutcome::Kind::Failed:
            break;
    }
    return dt::record("Failed", {{"reason", dt::value(outcome.reason)}});
}

std::string value(const BlissOutcome& outcome)
{
    switch (outcome.kind)
    {
        case BlissOutcome::Kind::Drank:
            return dt::tuple("Drank", {std::string(bliss_item_name(outcome.item))});
        case BlissOutcome::Kind::BothMissing:
            return "BothMissing";
        case BlissOutcome::Kind::Ineffective:
            return dt::record("Ineffective", {{"reason", dt::value(outcome.reason)}});
        case BlissOutcome::Kind::Failed:
            break;
    }
    return dt::record("Failed", {{"reason", dt::value(outcome.reason)}});
}

// Uses an else chain, so an event is printed by the first branch that fits. One that fits none
// prints as its bare name, which means that a payload added to such an event stays invisible until
// a branch names it.
std::string value(const MovementEvent& ev)
{
    const std::string_view name = EVENT_NAMES[ev.index()];
    return std::visit(
        [name](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, event::WalkTo>)
            {
                return dt::record(
                    name,
                    {{"tile", dt::value(e.tile)}, {"origin", std::string(walk_origin_name(e.origin))}});
            }
            else if constexpr (std::is_same_v<T, event::WalkToBuilding>)
            {
                return dt::record(
                    name,
                    {{"town", dt::value(e.town)},
                     {"enter", enter_debug(e.enter)},
                     {"origin", std::string(walk_origin_name(e.origin))}});
            }
            else if constexpr (std::is_same_v<T, event::ScheduledStart>)
            {
                return dt::record(
                    name,
                    {{"dest", travel_target_debug_text(e.dest)},
                     {"label", dt::value(e.label)},
                     {"origin", std::string(walk_origin_name(e.origin))}});
            }
            else if constexpr (std::is_same_v<T, event::ExitTown>)
            {
                return dt::record(name, {{"origin", std::string(walk_origin_name(e.origin))}});
            }
            else if constexpr (requires { e.outcome; })
            {
                return dt::tuple(name, {value(e.outcome)});
            }
            else if constexpr (std::is_same_v<T, event::ModifierChange>)
            {
                return dt::tuple(name, {dt::value(e.cleared)});
            }
            else if constexpr (std::is_same_v<T, event::PageChanged>)
            {
                return dt::record(name, {{"on_map", dt::value(e.on_map)}});
            }
            else if constexpr (std::is_same_v<T, event::Roster>)
            {
                // Only the invisible figure of the user list is printed, so a roster event takes
                // one short entry however many users it covers.
                return dt::tuple(name, {dt::record("UserList", {{"invisible", dt::value(e.users.invisible)}})});
            }
            else if constexpr (std::is_same_v<T, event::SetArrivalBliss>)
            {
                return dt::tuple(name, {dt::value(e.enabled)});
            }
            else if constexpr (std::is_same_v<T, event::StateAsked>)
            {
                return dt::record(name, {{"ticket", dt::value(e.ticket)}});
            }
            else
            {
                return std::string(name);
            }
        },
        ev);
}

// Mirrors the event printer, with effects that carry no printed data reduced to their name. The
// first branch and the one for Drink and BareDig handle a vcode and pass it through vcode_debug; a
// new effect with such a code must do the same.
std::string value(const MovementEffect& fx)
{
    const std::string_view name = EFFECT_NAMES[fx.index()];
    return std::visit(
        [name](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, effect::Walk>)
            {
                return dt::record(
                    name,
                    {{"target_x", dt::value(e.target_x)},
                     {"target_y", dt::value(e.target_y)},
                     {"vcode", vcode_debug(e.vcode)},
                     {"gti", dt::value(e.gti)}});
            }
            else if constexpr (std::is_same_v<T, effect::StartCooldown>)
            {
                return dt::tuple(name, {dt::value(e.duration)});
            }
            else if constexpr (std::is_same_v<T, effect::TeleportJump>)
            {
                return dt::record(
                    name,
                    {{"dest_image_x", dt::value(e.dest_image_x)}, {"dest_image_y", dt::value(e.dest_image_y)}});
            }
            else if constexpr (std::is_same_v<T, effect::CityTransit>)
            {
                return dt::record(name, {{"links", dt::value(e.links)}});
            }
            else if constexpr (
                std::is_same_v<T, effect::TownInteriorTransit> || std::is_same_v<T, effect::TownInteriorMove>)
            {
                return dt::record(name, {{"quarter_gos", dt::value(e.quarter_gos)}, {"enter", enter_debug(e.enter)}});
            }
            else if constexpr (std::is_same_v<T, effect::TownExit>)
            {
                return dt::record(name, {{"quarter_gos", dt::value(e.quarter_gos)}, {"up_go", dt::value(e.up_go)}});
            }
            else if constexpr (std::is_same_v<T, effect::PlanarJump> || std::is_same_v<T, effect::NotifyPlanarClosed>)
            {
                return dt::record(name, {{"island_id", dt::value(e.island_id)}});
            }
            else if constexpr (std::is_same_v<T, effect::Drink> || std::is_same_v<T, effect::BareDig>)
            {
                return dt::record(name, {{"vcode", vcode_debug(e.vcode)}, {"sm", dt::value(e.sm)}});
            }
            else if constexpr (std::is_same_v<T, effect::AutoDigg>)
            {
                return dt::record(
                    name,
                    {{"shovels", dt::value(e.shovels)}, {"complect_after", dt::value(e.complect_after)}});
            }
            else if constexpr (std::is_same_v<T, effect::RefreshFrame>)
            {
                // Any reason other than Rejected prints as StalePage, so a third RefreshReason
                // would be mislabelled until this expression is extended.
                return dt::tuple(name, {e.reason == RefreshReason::Rejected ? "Rejected" : "StalePage"});
            }
            else if constexpr (std::is_same_v<T, effect::AbandonSchedule>)
            {
                return dt::record(name, {{"label", dt::value(e.label)}});
            }
            else if constexpr (std::is_same_v<T, effect::UseBliss>)
            {
                return dt::tuple(name, {choice_debug(e.choice)});
            }
            else
            {
                return std::string(name);
            }
        },
        fx);
}

// Prints the next state first and then the effects in their stored order, as the decision function
// returned them. A transition without effects shows [], which helps to spot events that were
// ignored.
std::string value(const MovementTransition& transition)
{
    std::string effects = "[";
    for (std::size_t i = 0; i < transition.effects.size(); ++i)
    {
        if (i > 0)
        {
            effects += ", ";
        }
        effects += value(transition.effects[i]);
    }
    effects += "]";
    return dt::record("MovementTransition", {{"next", value(transition.next)}, {"effects", effects}});
}

// Yields one of two shapes, and a reader has to accept both: a plain string such as "NoExit" for
// kinds without data, or an object with one key, such as {"PlanarClosed": {"island": "..."}}.
ordered_json movement_error_json(const MovementError& error)
{
    const std::string_view name = error_name(error.kind);
    switch (error.kind)
    {
        case MovementError::Kind::PlanFailed:
            return named(name, std::string(path::route_error_name(error.route_error)));
        case MovementError::Kind::StepFailed:
        case MovementError::Kind::DrinkFailed:
        case MovementError::Kind::TransitFailed:
            return named(name, error.text);
        case MovementError::Kind::PlanarClosed:
        case MovementError::Kind::PlanarOff:
            // nlohmann json reads a braced list of pairs that each start with a string as an
            // object, so this gives {"island": ...} and not an array.
            return named(name, ordered_json{{"island", error.text}});
        default:
            return std::string(name);
    }
}

// Builds the JSON form of a state: a bare string for three states, otherwise an object whose
// single key is the state's name. It follows the field checks of value(const MovementState&), so a
// field meant for both outputs has to be added in both functions.
ordered_json serialize_movement_state(const MovementState& state)
{
    const std::string_view name = state_name(state);
    // The result type is spelled out because the branches return a std::string and a JSON object,
    // and std::visit needs both converted to one type.
    return std::visit(
        [name](const auto& st) -> ordered_json {
            using T = std::decay_t<decltype(st)>;
            // Only these three go out as plain strings. A state that has no fields and is not
            // listed here becomes {"Name": {}}, so adding a type to this list or removing it
            // changes the shape a reader sees.
            if constexpr (
                std::is_same_v<T, phase::Idle> || std::is_same_v<T, phase::ManualDrinking> ||
                std::is_same_v<T, phase::Arrived>)
            {
                return std::string(name);
            }
            else
            {
                ordered_json inner = ordered_json::object();
                if constexpr (requires { st.cursor; })
                {
                    // The cursor is flattened into the state's object, with no cursor key around
                    // it as there is in the debug text. A reader thus finds route and idx at the
                    // same level here as in PausedEvent and PausedOffMap, which write those keys
                    // themselves.
                    put_cursor(inner, st.cursor);
                }
                if constexpr (std::is_same_v<T, phase::Planned>)
                {
                    inner["route"] = route_json(st.route);
                }
                if constexpr (std::is_same_v<T, phase::Stepping>)
                {
                    inner["attempt"] = st.attempt;
                    inner["outbound_secs"] = st.outbound_secs;
                    inner["stop_requested"] = st.stop_requested;
                }
                if constexpr (
                    std::is_same_v<T, phase::Cooldown> || std::is_same_v<T, phase::DrinkCooldown> ||
                    std::is_same_v<T, phase::HaltedCooldown> || std::is_same_v<T, phase::AutoDigArmed> ||
                    std::is_same_v<T, phase::ManualDrinkCooldown>)
                {
                    // Assigning to a new key appends it, so for Cooldown this lands after any
                    // cursor keys and before stop_requested.
                    inner["cooldown_secs"] = st.cooldown_secs;
                }
                if constexpr (std::is_same_v<T, phase::Cooldown> || std::is_same_v<T, phase::DrinkCooldown>)
                {
                    inner["stop_requested"] = st.stop_requested;
                }
                if constexpr (std::is_same_v<T, phase::Retrying> || std::is_same_v<T, phase::HeldInTown>)
                {
                    inner["attempt"] = st.attempt;
                }
                if constexpr (std::is_same_v<T, phase::ManualDigging> || std::is_same_v<T, phase::Revealing>)
                {
                    // Nested under its own key, not flattened, because it describes the walk to
                    // return to and not the current activity; it is null when there is none.
                    inner["resume"] = optional_cursor_json(st.resume);
                }
                if constexpr (std::is_same_v<T, phase::PausedEvent> || std::is_same_v<T, phase::PausedOffMap>)
                {
                    inner["route"] = route_json(st.route);
                    inner["idx"] = st.idx;
                }
                if constexpr (std::is_same_v<T, phase::PausedEvent>)
                {
                    inner["kind"] = std::string(page_event_kind_json(st.kind));
                }
                if constexpr (std::is_same_v<T, phase::WaitingOrigin>)
                {
                    inner["dest"] = travel_json(st.dest);
                    inner["label"] = st.label;
                }
                if constexpr (std::is_same_v<T, phase::TooTired>)
                {
                    inner["tiredness"] = st.tiredness;
                }
                if constexpr (std::is_same_v<T, phase::Error>)
                {
                    // Both optional fields are written as null when absent, so an Error object
                    // always has route, idx and error. Both arms of the conditional are made
                    // ordered_json because an integer or array on one side and a bare nullptr on
                    // the other would not give a common type to assign.
                    inner["route"] = st.route ? route_json(*st.route) : ordered_json(nullptr);
                    inner["idx"] = st.idx ? ordered_json(*st.idx) : ordered_json(nullptr);
                    inner["error"] = movement_error_json(st.error);
                }
                // The object is not used after this point, so moving it spares a copy of the whole
                // route.
                return named(name, std::move(inner));
            }
        },
        state);
}

} // namespace ruzad_ived::plugins::movement::driver::state
