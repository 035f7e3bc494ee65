/*
 * Answers the player's crafting commands, which either edit stored data or steer a running craft.
 * Edits of the library, the sequences and the history go through change_craft_store, whose
 * callback checks and changes the list in one step and returns whether it changed anything.
 * Steering commands check the published craft state and the open page, then send a message to the
 * craft plugin; success means the message was sent, not that the craft is done. Sequence steps
 * refer to saved crafts by id, so deleting a craft also edits sequences, and starting a sequence
 * copies the crafts into a plan.
 */
#include "app/commands/craft.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/commands/basic.hpp"
#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/craft/pages.hpp"
#include "rozuz_ovezoz/plugins/craft/records/recorder.hpp"
#include "rozuz_ovezoz/plugins/craft/records/stores.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/craft/craft.hpp"
#include "ruzad_ived/plugins/craft/run.hpp"
#include "ruzad_ived/plugins/craft/state.hpp"

namespace keldmark_lib::commands::craft
{

namespace
{

using command::Answer;
using nlohmann::json;
using nlohmann::ordered_json;
using rozuz_ovezoz::engine::AppPorts;
namespace rc = ruzad_ived::plugins::craft;
namespace cs = ruzad_ived::plugins::craft::state;
namespace run = ruzad_ived::plugins::craft::run;
namespace pc = rozuz_ovezoz::plugins::craft;

constexpr std::string_view NOT_FOUND = "Запись не найдена";
constexpr std::string_view SEQUENCE_NOT_FOUND = "Последовательность не найдена";
constexpr std::string_view NOT_RUNNING = "Последовательность не запущена";

// A clock set before 1970 gives 0, since casting a negative count to unsigned would wrap to a huge
// number. Otherwise the milliseconds are cut, not rounded: 1700000000999 gives 1700000000.
std::uint64_t unix_seconds()
{
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) / 1000 : 0;
}

// "c1700000000", then "c1700000000-1", "-2" … until free.
template <class Entry>
std::string free_id(std::string_view letter, std::uint64_t seconds, const std::vector<Entry>& entries)
{
    // The number suffix is needed when two entries are saved within the same second. Callers pass
    // the list they are changing inside change_craft_store, so the id is checked against the very
    // list it joins.
    const std::string base = fmt::format("{}{}", letter, seconds);
    auto taken = [&entries](const std::string& id) {
        return std::ranges::any_of(entries, [&id](const Entry& entry) { return entry.id == id; });
    };
    if (!taken(base))
    {
        return base;
    }
    // Ends after at most one try more than there are entries, because each candidate is different.
    for (std::uint64_t n = 1;; ++n)
    {
        std::string candidate = fmt::format("{}-{}", base, n);
        if (!taken(candidate))
        {
            return candidate;
        }
    }
}

// "count": a u32, null or absent.
std::string count_refusal(const json& value)
{
    // The sign and type test comes first, because reading a number out of a text would throw and
    // -1 would wrap. 4294967295 is accepted; 4294967296, -1 and the fraction 2.5 are refused, and
    // so is 2.0, which JSON holds as a float.
    const bool whole = value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    if (!whole || value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    {
        return "expected a u32 or null";
    }
    return {};
}

// count_refusal has already limited the value to 32 bits, so the narrowing read loses nothing. An
// absent count stays nullopt and does not become 0.
std::optional<std::uint32_t> count_of(const declared::Call& call)
{
    const json* value = call.value("count");
    return value == nullptr ? std::nullopt : std::optional(value->get<std::uint32_t>());
}

std::string trimmed(std::string_view text)
{
    return std::string(common::utf8::trim_white_space(text));
}

// Passes on the sender's own error text when the message cannot be sent; it does not wait for the
// craft to react.
std::expected<void, std::string> send(AppPorts& ports, json message)
{
    return rozuz_ovezoz::events::event_sender::try_send_event(ports.craft->events.sender, std::move(message));
}

// Turns the result of `send` into a command answer, with JSON null for success.
Answer sent_or_error(std::expected<void, std::string> sent)
{
    if (!sent)
    {
        return std::unexpected(std::move(sent.error()));
    }
    return nullptr;
}

std::string paused_text(const cs::CraftPlan& plan)
{
    return fmt::format("Последовательность «{}» на паузе — продолжите или остановите её", plan.name);
}

// A sequence in the payload is not enough: once it has an outcome it is over. A paused sequence
// has no outcome and counts as running, which resume_craft_sequence and delete_craft_sequence rely
// on.
bool plan_running(const cs::CraftStatePayload& payload)
{
    return payload.sequence && !payload.sequence->outcome;
}

// Works out where the player stands from the page kind at this moment, so it is asked just before
// a start or resume and not stored.
pc::CraftReadiness readiness(AppPorts& ports)
{
    return pc::craft_page_readiness(rozuz_ovezoz::proxy_state::current_page_kind(*ports.proxy_state), *ports.craft);
}

// A sequence's page: the dwarf shop, or a workshop page of its own room.
// Every command that starts a craft run opens the same way: the id of what to run, no sequence
// of actions running, and no paused craft sequence that would be left behind.
template <class Start>
Answer start_craft(const declared::Call& call, Start start)
{
    AppPorts& ports = call.engine->ports;
    // Refusals come in a fixed order: a running action sequence first, then a paused craft
    // sequence. `start` is called only when neither stands in the way.
    if (auto refusal = basic::refuse_while_sequence_runs(ports))
    {
        return std::unexpected(std::move(*refusal));
    }
    const cs::CraftStatePayload payload = pc::read_craft_state(*ports.craft);
    // `paused` points into `payload`, so `payload` has to stay alive while the name is read.
    if (const cs::CraftPlan* paused = cs::paused_sequence(payload))
    {
        return std::unexpected(paused_text(*paused));
    }
    // `start` gets the same payload that was checked here, so its own status test is made on the
    // same reading of the state.
    return start(ports, call.text("id"), payload);
}

// Returns nullopt when the open page fits, otherwise the building's label, which callers use as
// the refusal text. A workshop must match by room: on a page for another room, or one whose room
// is not known, the answer is the label of the room wanted.
std::optional<std::string> page_check(AppPorts& ports, const rc::CraftBuilding& building)
{
    const pc::CraftReadiness here = readiness(ports);
    const bool fits = std::holds_alternative<rc::DwarfBuilding>(building)
                          ? here.place == pc::CraftPlace::DwarfShop
                          : here.place == pc::CraftPlace::WorkshopWithRoom &&
                                here.room == std::get<rc::WorkshopBuilding>(building).rtype;
    if (fits)
    {
        return std::nullopt;
    }
    return rc::craft_building_label(building);
}

template <class Entry>
ordered_json entries_object(const pc::CraftStore<Entry>& store)
{
    // Works on a snapshot, so the JSON is built from a copy and not from the live list.
    const std::vector<Entry> entries = pc::snapshot_craft_store(store);
    return rc::entries_object<Entry>(entries);
}

// ---- The state and the saved crafts ----

Answer get_craft_state(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    pc::CraftRecord& craft = *ports.craft;
    const cs::CraftStatePayload payload = pc::read_craft_state(craft);
    std::optional<rc::RecordedCraft> recorded;
    std::vector<rc::ResPair> selection;
    {
        // One lock covers both copies, so the recorded craft and the selection belong to the same
        // moment. It is released before the JSON is built.
        auto recorder = rozuz_ovezoz::locks::lock_named(craft.recorder, pc::CRAFT_RECORDER_SLOT);
        recorded = recorder->recorded;
        selection = recorder->selection;
    }
    ordered_json out = ordered_json::object();
    out["state"] = cs::craft_state_to_json(payload);
    out["recording"] = rc::recording_json(recorded, selection);
    out["history"] = entries_object(craft.history);
    out["library"] = entries_object(craft.library);
    out["sequences"] = entries_object(craft.sequences);
    const auto room = pc::read_craft_room_slot(craft);
    // The key is there even without a room, as null, so the reader finds the same members each
    // time.
    out["room"] = room ? ordered_json(*room) : ordered_json(nullptr);
    out["pageKind"] = std::string(rozuz_ovezoz::proxy_state::current_page_kind_name(*ports.proxy_state));
    return out;
}

Answer cancel_craft(const declared::Call& call)
{
    // Sent without looking at the craft state first, so this command does not refuse when nothing
    // is being crafted. The message is a bare JSON string, as for pause and resume.
    return sent_or_error(send(call.engine->ports, json("Cancel")));
}

Answer save_craft_recording(const declared::Call& call)
{
    const auto count = count_of(call);
    AppPorts& ports = call.engine->ports;
    pc::CraftRecord& craft = *ports.craft;
    // The guard is a temporary, so the recorder is locked only for this copy and is free again
    // before the library is changed.
    const std::optional<rc::RecordedCraft> recorded =
        rozuz_ovezoz::locks::lock_named(craft.recorder, pc::CRAFT_RECORDER_SLOT)->recorded;
    if (!recorded)
    {
        return std::unexpected(std::string("Нет последнего крафта"));
    }
    std::string label = trimmed(call.text("name"));
    // A blank name is allowed when saving: the craft's own name takes its place.
    // update_saved_craft refuses a blank name instead.
    if (label.empty())
    {
        label = rc::craft_name(*recorded);
    }
    const std::uint64_t seconds = unix_seconds();
    // The callback can return only whether it changed the list, so the reason for a refusal leaves
    // through this variable, and it decides the answer.
    std::optional<std::string> refused;
    (void)pc::change_craft_store(craft.library, *craft.health, *ports.sink, [&](std::vector<rc::SavedCraft>& entries) {
        // Tested on the list being changed, not on an earlier copy. A library one short of
        // LIBRARY_LIMIT takes the new entry, and a full one refuses it.
        if (entries.size() >= rc::LIBRARY_LIMIT)
        {
            refused = fmt::format("Достигнут предел сохранённых записей ({})", rc::LIBRARY_LIMIT);
            return false;
        }
        // The entry with its free id is complete before push_back grows the list. The same
        // `seconds` goes into the id and into created_at.
        entries.push_back(rc::SavedCraft{
            .id = free_id("c", seconds, entries),
            .name = label,
            .craft = *recorded,
            .repeat_count = count,
            .created_at = seconds});
        return true;
    });
    if (refused)
    {
        return std::unexpected(std::move(*refused));
    }
    return nullptr;
}

Answer update_saved_craft(const declared::Call& call)
{
    const auto& id = call.text("id");
    const auto count = count_of(call);
    const std::string label = trimmed(call.text("name"));
    if (label.empty())
    {
        return std::unexpected(std::string("Название не может быть пустым"));
    }
    AppPorts& ports = call.engine->ports;
    pc::CraftRecord& craft = *ports.craft;
    // False means that no entry has this id, the only case in which the callback makes no change.
    const bool changed =
        pc::change_craft_store(craft.library, *craft.health, *ports.sink, [&](std::vector<rc::SavedCraft>& entries) {
            const auto found = std::ranges::find(entries, id, &rc::SavedCraft::id);
            if (found == entries.end())
            {
                return false;
            }
            found->name = label;
            // An absent count clears the stored one; it does not keep the old value.
            found->repeat_count = count;
            return true;
        });
    if (!changed)
    {
        return std::unexpected(std::string(NOT_FOUND));
    }
    return nullptr;
}

Answer delete_craft_recording(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    pc::CraftRecord& craft = *ports.craft;
    const std::string& wanted = call.text("id");
    // The library goes first. An unknown id ends the command here, before any sequence is looked
    // at.
    const bool removed =
        pc::change_craft_store(craft.library, *craft.health, *ports.sink, [&](std::vector<rc::SavedCraft>& entries) {
            return std::erase_if(entries, [&](const rc::SavedCraft& entry) { return entry.id == wanted; }) > 0;
        });
    if (!removed)
    {
        return std::unexpected(std::string(NOT_FOUND));
    }
    (void)pc::change_craft_store(
        craft.sequences,
        *craft.health,
        *ports.sink,
        [&](std::vector<rc::CraftSequence>& entries) {
            // Counted over all sequences: with steps A, B, A, deleting A drops two and leaves B. A
            // total of 0 returns false, so the sequences count as unchanged. A sequence may end up
            // with no steps; it stays stored, and run_craft_sequence refuses it.
            std::size_t dropped = 0;
            for (rc::CraftSequence& sequence : entries)
            {
                dropped +=
                    std::erase_if(sequence.steps, [&](const rc::SequenceStep& step) { return step.recipe == wanted; });
            }
            return dropped > 0;
        });
    return nullptr;
}

Answer clear_craft_history(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    pc::CraftRecord& craft = *ports.craft;
    // Emptied by the player: the file may be written again.
    {
        // The flags are reset in a block of their own, so the write lock is released before
        // change_craft_store works on the same store. The reset has to come first, since the
        // change below is what should reach the file.
        auto history = rozuz_ovezoz::locks::write_named(craft.history.state, craft.history.label);
        history->read_failed = false;
        history->unsaved_warned = false;
    }
    (void)
        pc::change_craft_store(craft.history, *craft.health, *ports.sink, [](std::vector<rc::CraftLogEntry>& entries) {
            // Reports a change even if the history was already empty, so the command always counts
            // as an edit.
            entries.clear();
            return true;
        });
    return nullptr;
}

Answer repeat_saved_craft(const declared::Call& call)
{
    return start_craft(call, [](AppPorts& ports, const std::string& id, const cs::CraftStatePayload&) -> Answer {
        pc::CraftRecord& craft = *ports.craft;
        // `saved` points into this snapshot, which must live until the message has been built. A
        // change to the library in the meantime does not affect this run.
        const std::vector<rc::SavedCraft> library = pc::snapshot_craft_store(craft.library);
        const auto saved = std::ranges::find(library, id, &rc::SavedCraft::id);
        if (saved == library.end())
        {
            return std::unexpected(std::string(NOT_FOUND));
        }
        const pc::CraftReadiness here = readiness(ports);
        if (const auto* workshop = std::get_if<rc::WorkshopCraft>(&saved->craft))
        {
            // A workshop page without a known room is accepted for any workshop craft. With a
            // known room, a craft that names none fits everywhere, and one that names a room fits
            // only there. This is looser than page_check, which sequences use.
            const bool fits =
                here.place == pc::CraftPlace::WorkshopNoRoom ||
                (here.place == pc::CraftPlace::WorkshopWithRoom && (!workshop->rtype || *workshop->rtype == here.room));
            if (!fits)
            {
                // Names the room to open when the craft has one; otherwise there is no label to
                // give, and a general request to open a workbench is used.
                return std::unexpected(
                    workshop->rtype ? rc::craft_building_label(rc::WorkshopBuilding{.rtype = *workshop->rtype})
                                    : std::string("Откройте верстак профессии"));
            }
        }
        else if (here.place != pc::CraftPlace::DwarfShop)
        {
            // A craft that is not a workshop craft can run only on the dwarf shop page.
            return std::unexpected(rc::craft_building_label(rc::DwarfBuilding{}));
        }
        // The stored repeat count goes along as it is, and may be absent.
        return sent_or_error(send(ports, run::repeat_recorded_message(saved->craft, saved->repeat_count)));
    });
}

// ---- Sequences ----

struct SequenceDraft
{
    // Empty for a new sequence. When set, it must name a stored one, or the save is refused.
    std::optional<std::string> id;
    std::string name;
    // Fixed once the sequence exists; save_craft_sequence refuses a draft that changes it.
    rc::CraftBuilding building;
    std::vector<rc::SequenceStep> steps;
};

std::expected<SequenceDraft, std::string> read_draft(const json& value)
{
    // Both accepted shapes, a list of four and an object, are first reduced to these pointers, so
    // the checks below are written once. They point into `value` and own nothing.
    const json* id = nullptr;
    const json* name = nullptr;
    const json* building = nullptr;
    const json* steps = nullptr;
    if (value.is_array())
    {
        if (value.size() != 4)
        {
            return std::unexpected(std::string("expected a sequence draft of 4 members"));
        }
        // The position decides the meaning here: id, name, building, steps. A new sequence still
        // needs a null in the first place.
        id = &value[0];
        name = &value[1];
        building = &value[2];
        steps = &value[3];
    }
    else if (value.is_object())
    {
        auto member = [&value](std::string_view key) -> const json* {
            const auto found = value.find(key);
            return found == value.end() ? nullptr : &*found;
        };
        id = member("id");
        name = member("name");
        building = member("building");
        steps = member("steps");
        // `id` may be missing, the other three may not. Only the first gap is named: {} reports
        // `name`, and {"name": "x"} reports `building`.
        if (name == nullptr || building == nullptr || steps == nullptr)
        {
            return std::unexpected(fmt::format(
                "missing field `{}`",
                name == nullptr ? "name" : (building == nullptr ? "building" : "steps")));
        }
    }
    else
    {
        return std::unexpected(std::string("expected a sequence draft"));
    }
    SequenceDraft draft;
    // A missing id and a null id mean the same: a new sequence.
    if (id != nullptr && !id->is_null())
    {
        if (!id->is_string())
        {
            return std::unexpected(std::string("`id`: expected a string or null"));
        }
        draft.id = id->get<std::string>();
    }
    if (!name->is_string())
    {
        return std::unexpected(std::string("`name`: expected a string"));
    }
    draft.name = name->get<std::string>();
    auto read_building = rc::read_building(*building);
    if (!read_building)
    {
        return std::unexpected("`building`: " + read_building.error().message);
    }
    draft.building = *read_building;
    if (!steps->is_array())
    {
        return std::unexpected(std::string("`steps`: expected a list"));
    }
    // The first bad step rejects the whole draft. An empty list passes this reader.
    for (const json& item : *steps)
    {
        auto step = rc::read_sequence_step(item);
        if (!step)
        {
            return std::unexpected("`steps`: " + step.error().message);
        }
        draft.steps.push_back(std::move(*step));
    }
    return draft;
}

// The check behind the "draft" argument, where an empty text accepts. It uses the reader the
// command itself uses, so a draft accepted here can be read again there.
std::string draft_refusal(const json& value)
{
    auto draft = read_draft(value);
    return draft ? std::string() : std::move(draft.error());
}

Answer save_craft_sequence(const declared::Call& call)
{
    // Read again once the declaration took it, so it holds.
    const auto draft = read_draft(*call.value("draft"));
    AppPorts& ports = call.engine->ports;
    pc::CraftRecord& craft = *ports.craft;
    // Copied beforehand, so the callback can check the steps without reaching for the library
    // while the sequences are being changed.
    const std::vector<rc::SavedCraft> library = pc::snapshot_craft_store(craft.library);
    const std::uint64_t seconds = unix_seconds();
    std::optional<std::string> refused;
    (void)pc::change_craft_store(
        craft.sequences,
        *craft.health,
        *ports.sink,
        [&](std::vector<rc::CraftSequence>& entries) {
            const std::string name = trimmed(draft->name);
            if (name.empty())
            {
                refused = "Укажите название";
                return false;
            }
            // Stays at end() for a new sequence, and this marks the case below: the name loop then
            // skips no entry, and the last branch appends.
            auto edited = entries.end();
            if (!draft->id)
            {
                // The limit applies to new sequences only; a full list can still be edited.
                if (entries.size() >= rc::SEQUENCES_LIMIT)
                {
                    refused = fmt::format("Не больше {} последовательностей", rc::SEQUENCES_LIMIT);
                    return false;
                }
            }
            else
            {
                edited = std::ranges::find(entries, *draft->id, &rc::CraftSequence::id);
                if (edited == entries.end())
                {
                    refused = std::string(SEQUENCE_NOT_FOUND);
                    return false;
                }
                if (!(edited->building == draft->building))
                {
                    refused = "Мастерскую последовательности нельзя изменить";
                    return false;
                }
            }
            // Names are unique regardless of case and outer spaces, so " Sword" collides with
            // "sword". The edited entry is left out of the comparison, which allows changing just
            // the case of its own name.
            const std::string key = ruzad_ived::page::names::lower_case(name);
            for (auto it = entries.begin(); it != entries.end(); ++it)
            {
                if (it != edited && ruzad_ived::page::names::lower_case(trimmed(it->name)) == key)
                {
                    refused = fmt::format("Последовательность «{}» уже есть", name);
                    return false;
                }
            }
            // The last check before the list is touched, so each refusal above and here leaves the
            // stored sequences as they were.
            if (auto invalid = run::validate_craft_sequence(draft->steps, draft->building, library))
            {
                refused = std::move(*invalid);
                return false;
            }
            if (edited == entries.end())
            {
                // push_back may move the entries and invalidate `edited`, so nothing uses that
                // iterator afterwards.
                entries.push_back(rc::CraftSequence{
                    .id = free_id("s", seconds, entries),
                    .name = name,
                    .building = draft->building,
                    .steps = draft->steps,
                    .created_at = seconds});
            }
            else
            {
                // Only the name and the steps change; the id, the building and the creation time
                // stay.
                edited->name = name;
                edited->steps = draft->steps;
            }
            return true;
        });
    if (refused)
    {
        return std::unexpected(std::move(*refused));
    }
    return nullptr;
}

Answer delete_craft_sequence(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    pc::CraftRecord& craft = *ports.craft;
    const std::string& wanted = call.text("id");
    const cs::CraftStatePayload payload = pc::read_craft_state(craft);
    // A paused sequence blocks its own deletion too, as plan_running counts it. One that has
    // finished does not, even while it is still shown in the state.
    if (plan_running(payload) && payload.sequence->id == wanted)
    {
        return std::unexpected(std::string("Сначала остановите последовательность"));
    }
    const bool removed = pc::change_craft_store(
        craft.sequences,
        *craft.health,
        *ports.sink,
        [&](std::vector<rc::CraftSequence>& entries) {
            return std::erase_if(entries, [&](const rc::CraftSequence& entry) { return entry.id == wanted; }) > 0;
        });
    if (!removed)
    {
        return std::unexpected(std::string(SEQUENCE_NOT_FOUND));
    }
    return nullptr;
}

Answer run_craft_sequence(const declared::Call& call)
{
    return start_craft(call, [](AppPorts& ports, const std::string& id, const cs::CraftStatePayload& now) -> Answer {
        pc::CraftRecord& craft = *ports.craft;
        // start_craft has refused a paused sequence already; this also refuses a craft that is
        // under way.
        if (now.status() != cs::CraftStatus::idle)
        {
            return std::unexpected(std::string("Крафт уже идёт — сначала остановите его"));
        }
        cs::CraftPlan plan;
        {
            // Both read locks are held from the search to the last copy, so the steps are resolved
            // against the same library they were validated with. The sequences are locked first,
            // then the library; other code that holds both should keep this order.
            auto sequences = rozuz_ovezoz::locks::read_named(craft.sequences.state, craft.sequences.label);
            auto library = rozuz_ovezoz::locks::read_named(craft.library.state, craft.library.label);
            const auto found = std::ranges::find(sequences->entries, id, &rc::CraftSequence::id);
            if (found == sequences->entries.end())
            {
                return std::unexpected(std::string(SEQUENCE_NOT_FOUND));
            }
            if (found->steps.empty())
            {
                return std::unexpected(std::string("В последовательности нет шагов"));
            }
            // Checked again although the save did so, because the library may have changed since
            // then.
            if (auto invalid = run::validate_craft_sequence(found->steps, found->building, library->entries))
            {
                return std::unexpected(std::move(*invalid));
            }
            plan.id = found->id;
            plan.name = found->name;
            plan.building = found->building;
            for (const rc::SequenceStep& step : found->steps)
            {
                const auto saved = std::ranges::find(library->entries, step.recipe, &rc::SavedCraft::id);
                // The limit comes from the step, not from the saved craft: a step with count 5 on
                // a craft saved with a repeat count of 20 gets a bound of 5. Label and craft are
                // copied, so later edits do not reach this plan.
                plan.steps.push_back(
                    cs::CraftPlanStep{.label = saved->name, .bound = step.count, .craft = saved->craft});
            }
        }
        // The locks are released by now; the page check, the log line and the send need only the
        // plan.
        if (auto refused = page_check(ports, plan.building))
        {
            return std::unexpected(std::move(*refused));
        }
        common::log::info(pc::LOG_TARGET, "craft: starting sequence «{}» ({} step(s))", plan.name, plan.steps.size());
        return sent_or_error(send(ports, run::run_sequence_message(plan)));
    });
}

Answer pause_craft_sequence(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    // Asks only that the sequence is unfinished, so a pause request for one already paused is
    // still sent.
    if (!plan_running(pc::read_craft_state(*ports.craft)))
    {
        return std::unexpected(std::string(NOT_RUNNING));
    }
    return sent_or_error(send(ports, json("PauseSequence")));
}

Answer resume_craft_sequence(const declared::Call& call)
{
    AppPorts& ports = call.engine->ports;
    // Does not go through start_craft, which would refuse the very paused sequence this command is
    // meant to continue.
    if (auto refusal = basic::refuse_while_sequence_runs(ports))
    {
        return std::unexpected(std::move(*refusal));
    }
    const cs::CraftStatePayload payload = pc::read_craft_state(*ports.craft);
    if (!plan_running(payload))
    {
        return std::unexpected(std::string(NOT_RUNNING));
    }
    // Refers into `payload`, and is reached only after plan_running has shown that a sequence is
    // there.
    const cs::CraftPlan& plan = *payload.sequence;
    if (plan.pause == cs::SequencePause::None)
    {
        return std::unexpected(std::string("Последовательность не на паузе"));
    }
    // The page is checked only for a sequence that has really stopped. In any other pause state
    // except None, the message is sent without looking at the page.
    if (plan.pause == cs::SequencePause::Paused)
    {
        if (auto refused = page_check(ports, plan.building))
        {
            return std::unexpected(std::move(*refused));
        }
        common::log::info(pc::LOG_TARGET, "craft: resuming sequence «{}»", plan.name);
    }
    return sent_or_error(send(ports, json("ResumeSequence")));
}

using declared::Arg;
using declared::Needs;
using declared::Type;

constexpr Arg ID{.key = "id", .type = Type::Text};
constexpr Arg NAME{.key = "name", .type = Type::Text};
// Optional: a call without it stores no repeat count. The check must stay, because count_of reads
// the number without testing it.
constexpr Arg COUNT{.key = "count", .type = Type::Any, .required = false, .check = count_refusal};

constexpr Arg ID_ARGS[] = {ID};
constexpr Arg SAVE_ARGS[] = {NAME, COUNT};
constexpr Arg UPDATE_ARGS[] = {ID, NAME, COUNT};
// The check is what lets save_craft_sequence use the draft without testing the result of
// read_draft.
constexpr Arg DRAFT_ARGS[] = {{.key = "draft", .type = Type::Value, .check = draft_refusal}};

// Each reads its arguments before it asks for the engine.
constexpr declared::Command COMMANDS[] = {
    {"cancel_craft", Needs::Engine, {}, cancel_craft},
    {"clear_craft_history", Needs::Engine, {}, clear_craft_history},
    {"delete_craft_recording", Needs::EngineAfterArgs, ID_ARGS, delete_craft_recording},
    {"delete_craft_sequence", Needs::EngineAfterArgs, ID_ARGS, delete_craft_sequence},
    {"get_craft_state", Needs::Engine, {}, get_craft_state},
    {"pause_craft_sequence", Needs::Engine, {}, pause_craft_sequence},
    {"repeat_saved_craft", Needs::EngineAfterArgs, ID_ARGS, repeat_saved_craft},
    {"resume_craft_sequence", Needs::Engine, {}, resume_craft_sequence},
    {"run_craft_sequence", Needs::EngineAfterArgs, ID_ARGS, run_craft_sequence},
    {"save_craft_recording", Needs::EngineAfterArgs, SAVE_ARGS, save_craft_recording},
    {"save_craft_sequence", Needs::EngineAfterArgs, DRAFT_ARGS, save_craft_sequence},
    {"update_saved_craft", Needs::EngineAfterArgs, UPDATE_ARGS, update_saved_craft},
};

} // namespace

std::span<const declared::Command> craft_commands()
{
    // The table has static storage, so the returned span does not expire.
    return COMMANDS;
}

} // namespace keldmark_lib::commands::craft
