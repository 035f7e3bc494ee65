#pragma once

// The gathering tool latch's own rules over `GatherToolState`: which doll
// check may start and the token it carries, what a doll check's reply does
// to the latch, what a look without a tool in hand proves, when an equip is
// owed and the one permit that lets it go out, and the reset.
//
// A doll check carries the latch's generation as its token. A reset and a
// successful equip raise the generation, so the reply of a check begun
// before either is dropped; one check per profession is under way at a time.
//
// Thread: any; the latch's lock is held for one read or change, never while
// an event goes out or a check waits for its reply.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/gathering/records/push_state.hpp"
#include "runtime/sync.hpp"
#include "ruzad_ived/plugins/gathering/look.hpp"

namespace rozuz_ovezoz::plugins::gathering::tool
{

using ToolSlot = locks::Mutex<plugins::gathering::push_state::GatherToolState>;
using plugins::gathering::push_state::Profession;

inline constexpr std::string_view CHECK_LABEL = "gathering tool: check";

// The profession's listed tools: the axes or the knives.
[[nodiscard]] const std::vector<std::string>& tool_list(
    const plugins::gathering::push_state::GatherToolConfig& config,
    Profession profession);

// Three failed equips without a success between them stop the automatic work.
[[nodiscard]] bool stopped_after_failures(const plugins::gathering::push_state::GatherToolState& state);

// "gathering:tool" with `after`, only when it differs from `before`.
void emit_tool_change(
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    const plugins::gathering::push_state::VisibleToolState& before,
    const plugins::gathering::push_state::VisibleToolState& after);

// Admits a doll check of `profession` and returns its token; refused while
// the profession is missing, the equips are stopped or no config is held, its
// list is empty, or a check of it is under way. Admission clears the look's
// recheck request and records the check as under way.
[[nodiscard]] std::optional<std::uint64_t> begin_tool_check(
    plugins::gathering::push_state::GatherToolState& state,
    Profession profession);

// Owes the profession's tool, logging why, unless it is owed already.
void mark_tool_owed(
    plugins::gathering::push_state::GatherToolState& state,
    Profession profession,
    std::string_view reason);

// The reply of the check with `token`: the check is no longer under way, and
// unless the latch moved on (another generation, another automatic
// profession, no config, the profession missing) a worn listed tool clears
// what is owed, no listed tool worn or an unreadable doll owes it.
void apply_doll_check(
    ToolSlot& slot,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    Profession profession,
    std::uint64_t token,
    const action_queue::executors::items_kinds::WornSlotsReply& reply);

// A look that lists resources, none with a uid or a p, was made without a
// tool in hand: the automatic profession's tool is owed.
void note_look_without_tool(
    ToolSlot& slot,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    std::span<const ruzad_ived::plugins::gathering::LookResource> resources);

// The owed profession with the time its equip may start (Unix ms, 0 at once),
// while the equip is owed to the automatic profession, which is neither
// missing nor stopped and has a list.
[[nodiscard]] std::optional<std::pair<Profession, std::uint64_t>> tool_equip_due(ToolSlot& slot);

// One equip to send: the gate's permit and a copy of the profession's list.
struct EquipJob
{
    rt::SemaphorePermit permit;
    Profession profession;
    std::vector<std::string> tools;
};

// The job while the equip is still owed and the gate's permit is free at
// once; the permit is never waited for.
[[nodiscard]] std::optional<EquipJob> take_equip_job(ToolSlot& slot, rt::OnePermitLock& gate, Profession profession);

// Entering the inventory empties the absence latch: the tool may be back in
// the bag, and the next look checks the doll.
void lift_tool_absence_latch(ToolSlot& slot, rozuz_ovezoz::events::event_sink::EventSink& sink);

// The empty latch, one generation on; "gathering:tool" shows the empty status
// when it showed anything.
void reset_gather_tool_state(ToolSlot& slot, rozuz_ovezoz::events::event_sink::EventSink& sink);

// What a doll check needs outside the latch.
struct ToolCheckPorts
{
    std::shared_ptr<plugins::gathering::push_state::PushState> push_state{};
    rozuz_ovezoz::events::event_sink::SharedEventSink sink{};
    // Sends FetchSelfSlots and waits for the reply; the error is the
    // queue's failure text, label first.
    std::function<std::expected<action_queue::executors::items_kinds::WornSlotsReply, std::string>()> fetch_slots{};
    // Runs the check on a task of its own.
    std::function<void(std::function<void()>)> spawn{};
};

// Starts a doll check of `profession` on its own task when admitted.
void start_tool_check(const ToolCheckPorts& ports, Profession profession);

// The task of an admitted check: reads the doll and hands the reply over.
void run_tool_check(const ToolCheckPorts& ports, std::uint64_t token, Profession profession);

// A cut by the automatic profession checks the doll: the cut may have worn
// the tool out.
void check_tool_after_cut(const ToolCheckPorts& ports, Profession profession);

} // namespace rozuz_ovezoz::plugins::gathering::tool
