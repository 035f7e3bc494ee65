#pragma once

// The movement driver's state, the events it receives, the effects the
// evaluator asks of it, the facts it gathers before each evaluation, the
// outcome records of the movement executors, and why a walk stops.
//
// Thread: any; pure values. The driver owns its state and publishes copies.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/map_page.hpp"
#include "ruzad_ived/page/page.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/path.hpp"
#include "ruzad_ived/plugins/movement/route.hpp"
#include "ruzad_ived/plugins/movement/town.hpp"

namespace ruzad_ived::plugins::movement::driver::state
{

using path::RouteError;
using route::Route;
using route::RouteLeg;
using route::RouteOptions;
using route::TravelTarget;
using town::BuildingEnter;

// Blazh(ZelyeFirst) 0, Blazh(EliksirFirst) 1, Pohlebka 2.
using BlissChoice = bliss::items::BlissDrink;
using BlazhOrder = bliss::items::BlissOrder;

// What kind of page interrupted a walk; F5 asks for a reload of the frame.
enum class PageEventKind : std::uint8_t
{
    Mess,
    Reso,
    Quest,
    F5,
};

// "Mess", "F5".
[[nodiscard]] std::string_view page_event_kind_name(PageEventKind kind);
// "mess", "f5": the JSON form.
[[nodiscard]] std::string_view page_event_kind_json(PageEventKind kind);

enum class WalkOrigin : std::uint8_t
{
    Player,
    Timer,
    Sequence,
    Automation,
};

[[nodiscard]] std::string_view walk_origin_name(WalkOrigin origin);

// Where a walk stands on its route. `idx` equal to the route's length means
// every leg is done.
struct RouteCursor
{
    Route route{};
    std::size_t idx = 0;
    std::uint8_t replans_used = 0;
    std::uint8_t tired_rechecks = 0;
    bool dig_pending = false;
    // The label of the schedule that started the walk.
    std::optional<std::string> scheduled{};

    bool operator==(const RouteCursor&) const = default;
};

[[nodiscard]] RouteCursor fresh_cursor(Route route);

// Why a walk stopped. `text` holds the English diagnostic of StepFailed,
// DrinkFailed and TransitFailed (never shown to the user) or the island name
// of PlanarClosed and PlanarOff; `route_error` is PlanFailed's.
struct MovementError
{
    enum class Kind : std::uint8_t
    {
        NoMapState,
        PlanFailed,
        StepFailed,
        DrinkFailed,
        TransitFailed,
        PlanarClosed,
        PlanarOff,
        RouteInvalidated,
        ScheduleBlocked,
        NoExit,
        TownExitHeld,
    };

    Kind kind = Kind::NoMapState;
    RouteError route_error = RouteError::NoPath;
    std::string text{};

    [[nodiscard]] static MovementError of(Kind kind)
    {
        MovementError error;
        error.kind = kind;
        return error;
    }

    [[nodiscard]] static MovementError plan_failed(RouteError error)
    {
        MovementError out;
        out.kind = Kind::PlanFailed;
        out.route_error = error;
        return out;
    }

    [[nodiscard]] static MovementError with_text(Kind kind, std::string text)
    {
        MovementError error;
        error.kind = kind;
        error.text = std::move(text);
        return error;
    }

    bool operator==(const MovementError&) const = default;
};

// The Russian sentence shown when a walk stops for `error`.
[[nodiscard]] std::string movement_stop_text(const MovementError& error);

// The states, in declaration order (the JSON and Debug names are these).
namespace phase
{

struct Idle
{
    bool operator==(const Idle&) const = default;
};

struct Planned
{
    Route route{};
    bool operator==(const Planned&) const = default;
};

struct Stepping
{
    RouteCursor cursor{};
    // Tries of this step, the first being 1.
    std::uint8_t attempt = 1;
    std::uint16_t outbound_secs = 0;
    bool stop_requested = false;
    bool operator==(const Stepping&) const = default;
};

struct Cooldown
{
    RouteCursor cursor{};
    std::uint16_t cooldown_secs = 0;
    bool stop_requested = false;
    bool operator==(const Cooldown&) const = default;
};

struct HaltedCooldown
{
    std::uint16_t cooldown_secs = 0;
    bool operator==(const HaltedCooldown&) const = default;
};

struct Retrying
{
    RouteCursor cursor{};
    std::uint8_t attempt = 1;
    bool operator==(const Retrying&) const = default;
};

struct HeldInTown
{
    RouteCursor cursor{};
    std::uint8_t attempt = 1;
    bool operator==(const HeldInTown&) const = default;
};

struct PausedCaptcha
{
    RouteCursor cursor{};
    bool operator==(const PausedCaptcha&) const = default;
};

struct PausedDig
{
    RouteCursor cursor{};
    bool operator==(const PausedDig&) const = default;
};

struct AutoDigArmed
{
    RouteCursor cursor{};
    std::uint16_t cooldown_secs = 0;
    bool operator==(const AutoDigArmed&) const = default;
};

struct AutoDigging
{
    RouteCursor cursor{};
    bool operator==(const AutoDigging&) const = default;
};

struct ManualDigging
{
    std::optional<RouteCursor> resume{};
    bool operator==(const ManualDigging&) const = default;
};

struct PausedEvent
{
    Route route{};
    std::size_t idx = 0;
    PageEventKind kind = PageEventKind::Mess;
    bool operator==(const PausedEvent&) const = default;
};

struct PausedOffMap
{
    Route route{};
    std::size_t idx = 0;
    bool operator==(const PausedOffMap&) const = default;
};

struct RefreshingMap
{
    RouteCursor cursor{};
    bool operator==(const RefreshingMap&) const = default;
};

struct WaitingServer
{
    RouteCursor cursor{};
    bool operator==(const WaitingServer&) const = default;
};

struct WaitingOrigin
{
    TravelTarget dest{};
    std::string label{};
    bool operator==(const WaitingOrigin&) const = default;
};

struct TooTired
{
    RouteCursor cursor{};
    // Per cent.
    std::uint8_t tiredness = 0;
    bool operator==(const TooTired&) const = default;
};

struct Drinking
{
    RouteCursor cursor{};
    bool operator==(const Drinking&) const = default;
};

struct DrinkCooldown
{
    RouteCursor cursor{};
    std::uint16_t cooldown_secs = 0;
    bool stop_requested = false;
    bool operator==(const DrinkCooldown&) const = default;
};

struct ManualDrinking
{
    bool operator==(const ManualDrinking&) const = default;
};

struct ManualDrinkCooldown
{
    std::uint16_t cooldown_secs = 0;
    bool operator==(const ManualDrinkCooldown&) const = default;
};

struct Revealing
{
    std::optional<RouteCursor> resume{};
    bool operator==(const Revealing&) const = default;
};

struct UsingBliss
{
    RouteCursor cursor{};
    bool operator==(const UsingBliss&) const = default;
};

struct Arrived
{
    bool operator==(const Arrived&) const = default;
};

struct Error
{
    std::optional<Route> route{};
    std::optional<std::size_t> idx{};
    MovementError error{};
    bool operator==(const Error&) const = default;
};

} // namespace phase

using MovementState = std::variant<
    phase::Idle,
    phase::Planned,
    phase::Stepping,
    phase::Cooldown,
    phase::HaltedCooldown,
    phase::Retrying,
    phase::HeldInTown,
    phase::PausedCaptcha,
    phase::PausedDig,
    phase::AutoDigArmed,
    phase::AutoDigging,
    phase::ManualDigging,
    phase::PausedEvent,
    phase::PausedOffMap,
    phase::RefreshingMap,
    phase::WaitingServer,
    phase::WaitingOrigin,
    phase::TooTired,
    phase::Drinking,
    phase::DrinkCooldown,
    phase::ManualDrinking,
    phase::ManualDrinkCooldown,
    phase::Revealing,
    phase::UsingBliss,
    phase::Arrived,
    phase::Error>;

inline constexpr std::size_t MOVEMENT_STATE_COUNT = std::variant_size_v<MovementState>;

// "Idle", "Stepping" ...
[[nodiscard]] std::string_view state_name(const MovementState& state);

// False for Idle, Arrived and Error, in which other features may act.
[[nodiscard]] bool walk_under_way(const MovementState& state);

// The cursor a state holds in its own right (not ManualDigging's or
// Revealing's resume), or none.
[[nodiscard]] const RouteCursor* cursor_of(const MovementState& state);

// The outcome records of the movement executors. Each is a kind with the
// fields its variants carry; a field means nothing for the other kinds.

struct WalkStepOutcome
{
    enum class Kind : std::uint8_t
    {
        Ok,
        TooTired,
        ServerReject,
        PageStateEvent,
        Unavailable,
        Failed,
    };

    Kind kind = Kind::Ok;
    // ServerReject (may be none), Unavailable and Failed.
    std::optional<std::string> reason{};
    PageEventKind page_kind = PageEventKind::Mess;

    bool operator==(const WalkStepOutcome&) const = default;
};

struct TeleportTransitOutcome
{
    enum class Kind : std::uint8_t
    {
        Arrived,
        NotTeleportMenu,
        Interrupted,
        DestinationUnavailable,
        UnexpectedResponse,
        Unavailable,
        Failed,
    };

    Kind kind = Kind::Arrived;
    std::uint16_t x = 0; // Arrived
    std::uint16_t y = 0;
    // UnexpectedResponse, Unavailable, Failed.
    std::string text{};

    bool operator==(const TeleportTransitOutcome&) const = default;
};

struct CityTransitOutcome
{
    enum class Kind : std::uint8_t
    {
        Arrived,
        NotCityPage,
        LinkMissing,
        UnexpectedResponse,
        Unavailable,
        Failed,
    };

    Kind kind = Kind::Arrived;
    std::uint16_t x = 0; // Arrived
    std::uint16_t y = 0;
    // LinkMissing's go; UnexpectedResponse, Unavailable, Failed.
    std::string text{};

    bool operator==(const CityTransitOutcome&) const = default;
};

// The town interior transit, the move inside a town and the town exit.
struct TownInteriorOutcome
{
    enum class Kind : std::uint8_t
    {
        Arrived,
        NotTownPage,
        LinkMissing,
        ExitRefused,
        Unavailable,
        Failed,
    };

    Kind kind = Kind::Arrived;
    // LinkMissing's go; Unavailable, Failed.
    std::string text{};

    bool operator==(const TownInteriorOutcome&) const = default;
};

struct PlanarTransitOutcome
{
    enum class Kind : std::uint8_t
    {
        Arrived,
        Closed,
        NotPlanarMenu,
        Interrupted,
        DestinationUnavailable,
        Unavailable,
        Failed,
    };

    Kind kind = Kind::Arrived;
    std::uint16_t x = 0; // Arrived
    std::uint16_t y = 0;
    std::uint32_t remaining_sec = 0;
    std::uint8_t island_id = 0; // Closed
    // Unavailable, Failed.
    std::string text{};

    bool operator==(const PlanarTransitOutcome&) const = default;
};

struct BuildingExitOutcome
{
    enum class Kind : std::uint8_t
    {
        Arrived,
        NoExit,
        Unavailable,
        Bounced,
        Failed,
    };

    Kind kind = Kind::Arrived;
    // Unavailable, Failed.
    std::string text{};
    ruzad_ived::page::PageKind page{}; // Bounced
    // The kind of the last page a request landed on.
    std::optional<ruzad_ived::page::PageKind> last_page{};

    bool operator==(const BuildingExitOutcome&) const = default;
};

struct DrinkOutcome
{
    enum class Kind : std::uint8_t
    {
        Ok,
        ServerReject,
        Reload,
        Unavailable,
        Skippable,
        Failed,
    };

    Kind kind = Kind::Ok;
    std::uint16_t cooldown_secs = 0; // Ok
    // ServerReject (may be none), Failed.
    std::optional<std::string> reason{};

    bool operator==(const DrinkOutcome&) const = default;
};

struct DigOutcome
{
    enum class Kind : std::uint8_t
    {
        NoShovel,
        Ok,
        Failed,
    };

    Kind kind = Kind::Ok;
    std::uint16_t secs = 0;               // Ok
    std::optional<std::string> message{}; // Ok
    std::string reason{};                 // Failed

    bool operator==(const DigOutcome&) const = default;
};

struct RevealOutcome
{
    enum class Kind : std::uint8_t
    {
        NoScroll,
        Used,
        Failed,
    };

    Kind kind = Kind::Used;
    std::string reason{}; // Failed

    bool operator==(const RevealOutcome&) const = default;
};

struct BlissOutcome
{
    enum class Kind : std::uint8_t
    {
        Drank,
        BothMissing,
        Ineffective,
        Failed,
    };

    Kind kind = Kind::Drank;
    bliss::items::BlissItem item = bliss::items::BlissItem::Zelye; // Drank
    std::string reason{};                                          // Ineffective, Failed

    bool operator==(const BlissOutcome&) const = default;
};

// The Roster payload; the driver reads only the count of invisible players.
struct UserList
{
    std::uint32_t invisible = 0;

    bool operator==(const UserList&) const = default;
};

// The driver's channel messages, in declaration order.
namespace event
{

struct WalkTo
{
    std::string tile{};
    WalkOrigin origin = WalkOrigin::Player;
    bool operator==(const WalkTo&) const = default;
};

struct WalkToBuilding
{
    std::string town{};
    BuildingEnter enter{};
    WalkOrigin origin = WalkOrigin::Player;
    bool operator==(const WalkToBuilding&) const = default;
};

struct ScheduledStart
{
    TravelTarget dest{};
    std::string label{};
    WalkOrigin origin = WalkOrigin::Timer;
    bool operator==(const ScheduledStart&) const = default;
};

struct ExitTown
{
    WalkOrigin origin = WalkOrigin::Player;
    bool operator==(const ExitTown&) const = default;
};

struct StartWalk
{
    bool operator==(const StartWalk&) const = default;
};

struct Cancel
{
    bool operator==(const Cancel&) const = default;
};

struct Resume
{
    bool operator==(const Resume&) const = default;
};

struct DrinkNow
{
    bool operator==(const DrinkNow&) const = default;
};

struct DigNow
{
    bool operator==(const DigNow&) const = default;
};

struct StepCompleted
{
    WalkStepOutcome outcome{};
    bool operator==(const StepCompleted&) const = default;
};

struct TeleportCompleted
{
    TeleportTransitOutcome outcome{};
    bool operator==(const TeleportCompleted&) const = default;
};

struct CityCompleted
{
    CityTransitOutcome outcome{};
    bool operator==(const CityCompleted&) const = default;
};

struct TownInteriorCompleted
{
    TownInteriorOutcome outcome{};
    bool operator==(const TownInteriorCompleted&) const = default;
};

struct BuildingExitCompleted
{
    BuildingExitOutcome outcome{};
    bool operator==(const BuildingExitCompleted&) const = default;
};

struct PlanarCompleted
{
    PlanarTransitOutcome outcome{};
    bool operator==(const PlanarCompleted&) const = default;
};

struct DrinkCompleted
{
    DrinkOutcome outcome{};
    bool operator==(const DrinkCompleted&) const = default;
};

struct DiggCompleted
{
    DigOutcome outcome{};
    bool operator==(const DiggCompleted&) const = default;
};

struct ModifierChange
{
    // True when the captcha has cleared, false when one is present.
    bool cleared = false;
    bool operator==(const ModifierChange&) const = default;
};

struct CooldownElapsed
{
    bool operator==(const CooldownElapsed&) const = default;
};

struct PageChanged
{
    bool on_map = false;
    bool operator==(const PageChanged&) const = default;
};

struct Roster
{
    UserList users{};
    bool operator==(const Roster&) const = default;
};

struct AutoGatherWake
{
    bool operator==(const AutoGatherWake&) const = default;
};

struct AutoGatherHandoffEnd
{
    bool operator==(const AutoGatherHandoffEnd&) const = default;
};

struct RevealNow
{
    // Pressed by the player, not injected by the auto-reveal: its line says so.
    bool by_hand = false;
    bool operator==(const RevealNow&) const = default;
};

struct RevealCompleted
{
    RevealOutcome outcome{};
    bool operator==(const RevealCompleted&) const = default;
};

struct BlissUsed
{
    BlissOutcome outcome{};
    bool operator==(const BlissUsed&) const = default;
};

struct SetArrivalBliss
{
    bool enabled = false;
    bool operator==(const SetArrivalBliss&) const = default;
};

struct RouteOptionsChanged
{
    bool operator==(const RouteOptionsChanged&) const = default;
};

// A command waits for the state its request, sent before, led to; the driver
// answers the ticket and the walk is not touched.
struct StateAsked
{
    std::uint64_t ticket = 0;
    bool operator==(const StateAsked&) const = default;
};

} // namespace event

using MovementEvent = std::variant<
    event::WalkTo,
    event::WalkToBuilding,
    event::ScheduledStart,
    event::ExitTown,
    event::StartWalk,
    event::Cancel,
    event::Resume,
    event::DrinkNow,
    event::DigNow,
    event::StepCompleted,
    event::TeleportCompleted,
    event::CityCompleted,
    event::TownInteriorCompleted,
    event::BuildingExitCompleted,
    event::PlanarCompleted,
    event::DrinkCompleted,
    event::DiggCompleted,
    event::ModifierChange,
    event::CooldownElapsed,
    event::PageChanged,
    event::Roster,
    event::AutoGatherWake,
    event::AutoGatherHandoffEnd,
    event::RevealNow,
    event::RevealCompleted,
    event::BlissUsed,
    event::SetArrivalBliss,
    event::RouteOptionsChanged,
    event::StateAsked>;

inline constexpr std::size_t MOVEMENT_EVENT_COUNT = std::variant_size_v<MovementEvent>;

// Why the frame is reloaded; stored as one byte, Rejected 0, StalePage 1.
enum class RefreshReason : std::uint8_t
{
    Rejected,
    StalePage,
};

// What the driver must do next, in declaration order.
namespace effect
{

// The four values are the mx, my, vcode and gti of the step request.
struct Walk
{
    std::uint16_t target_x = 0;
    std::uint16_t target_y = 0;
    std::string vcode{};
    std::string gti{};
    bool operator==(const Walk&) const = default;
};

// Arms the driver's one timer; CooldownElapsed follows.
struct StartCooldown
{
    std::chrono::seconds duration{0};
    bool operator==(const StartCooldown&) const = default;
};

struct TeleportJump
{
    std::uint16_t dest_image_x = 0;
    std::uint16_t dest_image_y = 0;
    bool operator==(const TeleportJump&) const = default;
};

struct CityTransit
{
    std::vector<std::string> links{};
    bool operator==(const CityTransit&) const = default;
};

struct TownInteriorTransit
{
    std::vector<std::string> quarter_gos{};
    BuildingEnter enter{};
    bool operator==(const TownInteriorTransit&) const = default;
};

struct TownInteriorMove
{
    std::vector<std::string> quarter_gos{};
    BuildingEnter enter{};
    bool operator==(const TownInteriorMove&) const = default;
};

struct TownExit
{
    std::vector<std::string> quarter_gos{};
    std::string up_go{};
    bool operator==(const TownExit&) const = default;
};

struct LeaveBuilding
{
    bool operator==(const LeaveBuilding&) const = default;
};

struct PlanarJump
{
    std::uint8_t island_id = 0;
    bool operator==(const PlanarJump&) const = default;
};

// `sm`: the map page lists at least one adjacent cell.
struct Drink
{
    std::string vcode{};
    bool sm = false;
    bool operator==(const Drink&) const = default;
};

struct AutoDigg
{
    std::vector<std::string> shovels{};
    std::optional<std::string> complect_after{};
    bool operator==(const AutoDigg&) const = default;
};

struct BareDig
{
    std::string vcode{};
    bool sm = false;
    bool operator==(const BareDig&) const = default;
};

struct NotifyScheduleSkipped
{
    bool operator==(const NotifyScheduleSkipped&) const = default;
};

struct NotifyDigWalkedOn
{
    bool operator==(const NotifyDigWalkedOn&) const = default;
};

struct NotifyPlanarClosed
{
    std::uint8_t island_id = 0;
    bool operator==(const NotifyPlanarClosed&) const = default;
};

struct NotifyExitHeld
{
    bool operator==(const NotifyExitHeld&) const = default;
};

struct ReturnToMap
{
    bool operator==(const ReturnToMap&) const = default;
};

struct RefreshFrame
{
    RefreshReason reason = RefreshReason::Rejected;
    bool operator==(const RefreshFrame&) const = default;
};

struct AbandonSchedule
{
    std::string label{};
    bool operator==(const AbandonSchedule&) const = default;
};

struct UseRevealScroll
{
    bool operator==(const UseRevealScroll&) const = default;
};

struct UseBliss
{
    BlissChoice choice{};
    bool operator==(const UseBliss&) const = default;
};

} // namespace effect

using MovementEffect = std::variant<
    effect::Walk,
    effect::StartCooldown,
    effect::TeleportJump,
    effect::CityTransit,
    effect::TownInteriorTransit,
    effect::TownInteriorMove,
    effect::TownExit,
    effect::LeaveBuilding,
    effect::PlanarJump,
    effect::Drink,
    effect::AutoDigg,
    effect::BareDig,
    effect::NotifyScheduleSkipped,
    effect::NotifyDigWalkedOn,
    effect::NotifyPlanarClosed,
    effect::NotifyExitHeld,
    effect::ReturnToMap,
    effect::RefreshFrame,
    effect::AbandonSchedule,
    effect::UseRevealScroll,
    effect::UseBliss>;

inline constexpr std::size_t MOVEMENT_EFFECT_COUNT = std::variant_size_v<MovementEffect>;

// The evaluator's answer: the next state and the effects, executed in order.
struct MovementTransition
{
    MovementState next{};
    std::vector<MovementEffect> effects{};

    bool operator==(const MovementTransition&) const = default;
};

// Where the character stands inside a city: a town id of the towns catalog
// and a quarter key.
struct CityLocation
{
    std::string town{};
    std::string quarter{};

    bool operator==(const CityLocation&) const = default;
};

// The facts the driver gathers before each evaluation. The evaluator reads
// them and keeps no reference past its call.
struct MovementInputs
{
    std::optional<CityLocation> city_location{};
    // Seconds a WaitingOrigin has waited.
    std::optional<std::uint32_t> origin_wait{};
    // The current map; null reads as a map without tiles.
    const map::graph::TileGraph* graph = nullptr;
    std::vector<std::string> shovels{};
    std::optional<ruzad_ived::page::MapPage> map_page{};
    std::optional<std::string> complect_after{};
    // Filled only on shop-like pages.
    std::optional<std::string> current_town{};
    std::optional<std::string> current_building{};
    bool cooldown_active = false;
    std::uint16_t cooldown_secs = 0;
    bool tiredness_known = false;
    std::uint8_t tiredness = 0; // per cent
    bool captcha = false;
    bool on_map = false;
    RouteOptions route_options{};
    bool pause_on_dig = false;
    bool map_reachable = false;
    bool automation_busy = false;
    bool refresh_allowed = false;
    bool has_way_out = false;
    bliss::items::BlissSettings bliss{};
    std::optional<BlissChoice> bliss_in_effect{};
    bool water_enabled = false;
    std::uint8_t water_threshold = 40; // 1 to 99
    bool water_till_zero = false;
    bool in_drink_cooldown = false;
    bool arrival_bliss = false;
    bool auto_dig = false;
};

// The map of the inputs, or an empty one.
[[nodiscard]] const map::graph::TileGraph& graph_of(const MovementInputs& inputs);

// Debug forms (variant name, then the fields in declaration order), as the
// driver's log lines quote them: `Idle`, `HaltedCooldown { cooldown_secs:
// 30 }`, `StartCooldown(5s)`, `PlanFailed(NoPath)`. The vcode of Walk, Drink
// and BareDig is written as <redacted> (empty as "").
[[nodiscard]] std::string value(const RouteCursor& cursor);
[[nodiscard]] std::string value(const MovementState& state);
[[nodiscard]] std::string value(const MovementEvent& event);
[[nodiscard]] std::string value(const MovementEffect& effect);
[[nodiscard]] std::string value(const MovementError& error);
[[nodiscard]] std::string value(const MovementTransition& transition);
[[nodiscard]] std::string value(const WalkStepOutcome& outcome);
[[nodiscard]] std::string value(const TeleportTransitOutcome& outcome);
[[nodiscard]] std::string value(const CityTransitOutcome& outcome);
[[nodiscard]] std::string value(const TownInteriorOutcome& outcome);
[[nodiscard]] std::string value(const PlanarTransitOutcome& outcome);
[[nodiscard]] std::string value(const BuildingExitOutcome& outcome);
[[nodiscard]] std::string value(const DrinkOutcome& outcome);
[[nodiscard]] std::string value(const DigOutcome& outcome);
[[nodiscard]] std::string value(const RevealOutcome& outcome);
[[nodiscard]] std::string value(const BlissOutcome& outcome);
[[nodiscard]] std::string route_debug_text(const Route& route);
[[nodiscard]] std::string travel_target_debug_text(const TravelTarget& target);

[[nodiscard]] nlohmann::ordered_json movement_error_json(const MovementError& error);

// The JSON of "movement:state" and of the state command: a unit state is its
// name as a string; any other is {name: {fields}}, a cursor's route, idx and
// replans_used written among the state's own fields, in declaration order.
// Building the value cannot fail; a text that is not UTF-8 fails only where
// the value is dumped.
[[nodiscard]] nlohmann::ordered_json serialize_movement_state(const MovementState& state);

} // namespace ruzad_ived::plugins::movement::driver::state
