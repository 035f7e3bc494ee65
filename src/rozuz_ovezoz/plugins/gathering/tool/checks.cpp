/*
 * Decides when the gathering tool has to be put on and when that may be tried, all from one tool
 * state behind the slot's lock. Looks and doll checks record a debt in `owed`; the due query and
 * the job hand-out read it and test the other conditions afresh. A doll check runs outside the
 * lock, so it carries the state's generation as a token, and its reply is dropped if the state was
 * reset meanwhile. Visible changes are captured under the lock and emitted after it is released.
 */
#include "rozuz_ovezoz/plugins/gathering/tool/checks.hpp"

#include <algorithm>
#include <utility>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/plugins/gathering/tool/latch.hpp"
#include "ruzad_ived/page/names.hpp"

namespace rozuz_ovezoz::plugins::gathering::tool
{

namespace
{

namespace ps = plugins::gathering::push_state;

locks::MutexGuard<ps::GatherToolState> lock_tool(ToolSlot& slot)
{
    return locks::lock_named(slot, ps::GATHER_TOOL_SLOT);
}

} // namespace

// Returns a reference into `config`, so it is valid only as long as that config is neither
// replaced nor destroyed; for the shared state this means while the lock is held.
const std::vector<std::string>& tool_list(const ps::GatherToolConfig& config, Profession profession)
{
    return profession == Profession::Herbalist ? config.knives : config.axes;
}

// Both conditions are needed: reaching the limit does not stop anything once the last error has
// been cleared.
bool stopped_after_failures(const ps::GatherToolState& state)
{
    return state.last_error.has_value() && state.attempts >= FAILURE_LIMIT;
}

// The two snapshots should come from one hold of the lock, otherwise the comparison would also
// pick up somebody else's change.
void emit_tool_change(
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    const ps::VisibleToolState& before,
    const ps::VisibleToolState& after)
{
    if (before != after)
    {
        rozuz_ovezoz::events::event_sink::emit_event(sink, TOOL_EVENT, after);
    }
}

// The caller must hold the slot's lock. At most one check per profession is in flight, and the
// returned generation must come back with the reply.
std::optional<std::uint64_t> begin_tool_check(ps::GatherToolState& state, Profession profession)
{
    if (state.missing.contains(profession) || stopped_after_failures(state) || !state.config ||
        tool_list(*state.config, profession).empty() || state.checks_in_flight.contains(profession))
    {
        return std::nullopt;
    }
    // The check starting now is the one that flag asked for.
    state.recheck_on_look = false;
    state.checks_in_flight[profession] = state.generation;
    return state.generation;
}

// There is room for one debt: marking Herbalist while Lumberjack is owed replaces it. Repeating
// the same mark does nothing, so repeated looks do not fill the log.
void mark_tool_owed(ps::GatherToolState& state, Profession profession, std::string_view reason)
{
    if (state.owed == profession)
    {
        return;
    }
    common::log::info(LOG_TARGET, "gathering tool: {} — {} tool owed", reason, ps::profession_name(profession));
    state.owed = profession;
}

void apply_doll_check(
    ToolSlot& slot,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    Profession profession,
    std::uint64_t token,
    const action_queue::executors::items_kinds::WornSlotsReply& reply)
{
    ps::VisibleToolState before;
    ps::VisibleToolState after;
    {
        auto state = lock_tool(slot);
        before = ps::visible_tool_state(*state);
        // The in-flight entry goes first, even if the reply is then ignored, or `begin_tool_check`
        // would keep refusing this profession. The token comparison protects a newer check: a late
        // reply with token 3 leaves an entry of generation 4 alone.
        if (const auto found = state->checks_in_flight.find(profession);
            found != state->checks_in_flight.end() && found->second == token)
        {
            state->checks_in_flight.erase(found);
        }
        // A settings push can change the profession without raising the generation, so the
        // profession is tested as well as the token. An empty reply gives no verdict and leaves
        // the debt as it is.
        if (state->generation != token || !state->config || ps::effective_profession(*state) != profession ||
            state->missing.contains(profession) || !reply)
        {
            return;
        }
        // An unreadable doll counts as a tool not worn, unlike the empty reply above.
        if (!*reply)
        {
            common::log::info(LOG_TARGET, "gathering tool: doll check failed ({})", reply->error());
            mark_tool_owed(*state, profession, "the doll could not be read");
        }
        else if (ruzad_ived::page::names::any_name_matches(**reply, tool_list(*state->config, profession)))
        {
            if (state->owed == profession)
            {
                state->owed.reset();
            }
        }
        else
        {
            mark_tool_owed(*state, profession, "no listed tool worn");
        }
        after = ps::visible_tool_state(*state);
    }
    emit_tool_change(sink, before, after);
}

void note_look_without_tool(
    ToolSlot& slot,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    std::span<const ruzad_ived::plugins::gathering::LookResource> resources)
{
    // `all_of` is true for an empty range, so without the first test a look with no resources
    // would count as bare hands. A single resource with a non-zero `uid` or `p` is enough to make
    // the look not bare.
    const bool bare =
        !resources.empty() && std::ranges::all_of(resources, [](const auto& r) { return r.uid == 0 && r.p == 0; });
    if (!bare)
    {
        return;
    }
    ps::VisibleToolState before;
    ps::VisibleToolState after;
    {
        auto state = lock_tool(slot);
        before = ps::visible_tool_state(*state);
        // The override alone names the profession, set-up or not.
        const auto profession = ps::effective_profession(*state);
        if (!profession || state->missing.contains(*profession))
        {
            return;
        }
        mark_tool_owed(*state, *profession, "a look reports no tool in hand");
        after = ps::visible_tool_state(*state);
    }
    emit_tool_change(sink, before, after);
}

namespace
{

// The debt alone is not enough: it stays recorded while one of these conditions blocks it, and
// becomes payable again once they all hold.
bool equip_owed(const ps::GatherToolState& state, Profession profession)
{
    return state.owed == profession && state.config && ps::effective_profession(state) == profession &&
           !state.missing.contains(profession) && !stopped_after_failures(state) &&
           !tool_list(*state.config, profession).empty();
}

} // namespace

// Gives the debt with its due time and leaves the comparison with the clock to the caller.
std::optional<std::pair<Profession, std::uint64_t>> tool_equip_due(ToolSlot& slot)
{
    auto state = lock_tool(slot);
    if (!state->owed || !equip_owed(*state, *state->owed))
    {
        return std::nullopt;
    }
    return std::pair{*state->owed, state->equip_due_ms};
}

std::optional<EquipJob> take_equip_job(ToolSlot& slot, rt::OnePermitLock& gate, Profession profession)
{
    auto state = lock_tool(slot);
    // Tested again because the state may have changed since `tool_equip_due` let go of the lock.
    if (!equip_owed(*state, profession))
    {
        return std::nullopt;
    }
    // Only tried, never waited for, since waiting here would keep the slot locked for everyone
    // else. The permit moves into the job, which thus holds the gate.
    auto permit = gate.try_lock();
    if (!permit)
    {
        return std::nullopt;
    }
    return EquipJob{
        .permit = std::move(*permit),
        .profession = profession,
        .tools = tool_list(*state->config, profession),
    };
}

void lift_tool_absence_latch(ToolSlot& slot, rozuz_ovezoz::events::event_sink::EventSink& sink)
{
    ps::VisibleToolState before;
    ps::VisibleToolState after;
    {
        auto state = lock_tool(slot);
        if (state->missing.empty())
        {
            return;
        }
        before = ps::visible_tool_state(*state);
        common::log::info(LOG_TARGET, "gathering tool: absence latch lifted (inventory opened)");
        state->missing.clear();
        // No check is started here; the flag leaves that to the next look. The failure count and
        // last error are not touched, so equips stopped by failures stay stopped.
        state->recheck_on_look = true;
        after = ps::visible_tool_state(*state);
    }
    emit_tool_change(sink, before, after);
}

void reset_gather_tool_state(ToolSlot& slot, rozuz_ovezoz::events::event_sink::EventSink& sink)
{
    ps::VisibleToolState before;
    ps::VisibleToolState after;
    {
        auto state = lock_tool(slot);
        before = ps::visible_tool_state(*state);
        // The generation survives the reset and grows by one, while everything else returns to its
        // defaults. Going from 4 to 5 makes a reply still under way with token 4 stale; starting
        // over from the default could let an old token match again.
        const std::uint64_t generation = state->generation + 1;
        *state = ps::GatherToolState{};
        state->generation = generation;
        after = ps::visible_tool_state(*state);
    }
    emit_tool_change(sink, before, after);
}

void start_tool_check(const ToolCheckPorts& ports, Profession profession)
{
    // The guard is a temporary that dies at the end of this statement, so the lock is free before
    // the task is spawned.
    const auto token = begin_tool_check(*lock_tool(ports.push_state->gather_tool), profession);
    if (!token)
    {
        return;
    }
    // The ports are captured by copy, as the task may outlive the caller's reference.
    ports.spawn([ports, token = *token, profession] { run_tool_check(ports, token, profession); });
}

namespace
{

// The doll check's reply: the queue's failure text is an unreadable doll.
action_queue::executors::items_kinds::WornSlotsReply fetch_doll(const ToolCheckPorts& ports)
{
    auto got = ports.fetch_slots();
    // Wrapped as an error, the failure makes `apply_doll_check` mark the tool as owed; an empty
    // reply would have been ignored.
    return got ? std::move(*got)
               : action_queue::executors::items_kinds::WornSlotsReply{std::unexpected(std::move(got.error()))};
}

} // namespace

void run_tool_check(const ToolCheckPorts& ports, std::uint64_t token, Profession profession)
{
    // The doll is fetched without the slot's lock, and the token covers whatever changes in the
    // meantime.
    const auto reply = fetch_doll(ports);
    apply_doll_check(ports.push_state->gather_tool, *ports.sink, profession, token, reply);
}

// A cut with a profession other than the one in force starts no check.
void check_tool_after_cut(const ToolCheckPorts& ports, Profession profession)
{
    bool automatic = false;
    {
        // The guard must be gone before `start_tool_check`, which takes the same lock. If the
        // profession changes in between, `apply_doll_check` discards the reply.
        auto state = lock_tool(ports.push_state->gather_tool);
        automatic = state->config && ps::effective_profession(*state) == profession;
    }
    if (automatic)
    {
        start_tool_check(ports, profession);
    }
}

} // namespace rozuz_ovezoz::plugins::gathering::tool
