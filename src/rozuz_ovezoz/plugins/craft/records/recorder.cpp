/*
 * Turns the craft traffic passing through the proxy into a recording and, when the settings ask
 * for it, into an automatic start. A request hook captures a craft in the recorder and parks a
 * start in the pending slot; a reply hook takes the start out and sends it, so it follows the
 * game's answer and not the request. The recorder, the pending start and the published state sit
 * behind separate named locks in the shared CraftRecord. The hooks take these locks briefly, one
 * after another, and copy out what they need before logging or emitting.
 */
#include "rozuz_ovezoz/plugins/craft/records/recorder.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/event_sender.hpp"
#include "rozuz_ovezoz/plugins/craft/records/slots.hpp"
#include "rozuz_ovezoz/plugins/craft/records/stores.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/page/json_fields.hpp"
#include "ruzad_ived/page/mtower.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/craft/page/craft_request.hpp"
#include "ruzad_ived/plugins/craft/recipes.hpp"

namespace rozuz_ovezoz::plugins::craft
{

namespace
{

namespace rc = ruzad_ived::plugins::craft;
namespace cs = ruzad_ived::plugins::craft::state;
namespace request = ruzad_ived::plugins::craft::page::craft_request;
using nlohmann::json;

// A missing field and a value the parser refuses both come back as nullopt, so a caller cannot
// tell them apart.
std::optional<std::uint64_t> unsigned_field(std::string_view form, std::string_view name, std::uint64_t max)
{
    const auto value = rc::find_form_field(form, name);
    return value ? ruzad_ived::page::json_fields::parse_plus_decimal(*value, max) : std::nullopt;
}

std::string_view query_of(std::string_view target)
{
    // A target that ends in '?' gives an empty query, because substr accepts a start equal to the
    // size. The result is a view into `target`.
    const auto question = target.find('?');
    return question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
}

bool setting_on(settings::PlayerSettings& player, std::string_view key)
{
    const auto value = settings::read_player_setting(player, "craft", key);
    return value && value->is_boolean() && value->get<bool>();
}

// Not the negation of setting_on: for a missing or non-boolean value both answer false. That is
// how "showInChat" defaults to on while the two auto switches default to off.
bool setting_off(settings::PlayerSettings& player, std::string_view key)
{
    const auto value = settings::read_player_setting(player, "craft", key);
    return value && value->is_boolean() && !value->get<bool>();
}

// The room of an apply request: its own "rtype", else the stored form's;
// 0 is none.
std::optional<std::uint32_t> request_room(const CraftRecord& craft, std::string_view target)
{
    // An explicit rtype of 0 ends the search: it answers none even when the stored form has a
    // room. The form is consulted only when the target names no rtype.
    const auto rtype = request::craft_request_rtype(target);
    if (rtype)
    {
        return *rtype == 0 ? std::nullopt : rtype;
    }
    if (const auto page = slots::read_craft_page_slot(craft.page_slot); page && page->form.rtype != 0)
    {
        return page->form.rtype;
    }
    return std::nullopt;
}

// Clamps instead of wrapping: 4294967296 seconds becomes 4294967295, where a bare cast would give
// 0 and look like no cooldown.
std::uint32_t saturated_seconds(std::uint64_t seconds)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, std::numeric_limits<std::uint32_t>::max()));
}

// Both calls may lock the recorder themselves, so a caller must have let go of its own recorder
// guard first.
void after_capture(const CraftPorts& ports, const rc::RecordedCraft& craft)
{
    maybe_auto_start_craft(ports, craft);
    emit_craft_recording(*ports.craft, *ports.sink);
}

} // namespace

CraftSwitches read_craft_switches(settings::PlayerSettings& player)
{
    return CraftSwitches{
        .auto_craft_all = setting_on(player, "autoCraftAll"),
        .auto_repeat = setting_on(player, "autoRepeat"),
        .show_in_chat = !setting_off(player, "showInChat"),
    };
}

CraftPorts make_craft_ports(
    std::shared_ptr<CraftRecord> craft,
    rozuz_ovezoz::events::event_sink::SharedEventSink sink,
    std::shared_ptr<settings::PlayerSettings> player)
{
    // The closure holds its own share of the settings, so the ports stay usable after the caller
    // drops its pointer.
    return CraftPorts{
        .craft = std::move(craft),
        .sink = std::move(sink),
        .switches = [player = std::move(player)] { return read_craft_switches(*player); },
    };
}

void record_workshop_request(const CraftPorts& ports, std::string_view target)
{
    // Most requests are no workshop's: the cheap test goes first.
    if (!ruzad_ived::page::text::query_has_get_id_6(target))
    {
        return;
    }
    CraftRecord& craft = *ports.craft;
    // A selection that parses but is empty does not clear the recorded one; the request goes on to
    // be tested as an apply request.
    if (const auto selection = request::craft_request_resources(target); selection && !selection->empty())
    {
        rc::note_selection(*locks::lock_named(craft.recorder, CRAFT_RECORDER_SLOT), *selection);
        return;
    }
    const auto recid = request::craft_request_recipe_id(target);
    if (!recid)
    {
        return;
    }
    const auto room = request_room(craft, target);
    // Stamped before the recorder is locked and before the capture is known to succeed, so a saved
    // craft can get its room even when the recorder captures nothing.
    if (room)
    {
        stamp_craft_library_room(craft, *ports.sink, *recid, *room);
    }
    std::optional<rc::WorkshopCraft> captured;
    {
        // The block ends the guard before after_capture, which may take the same lock again.
        auto recorder = locks::lock_named(craft.recorder, CRAFT_RECORDER_SLOT);
        captured = rc::capture_workshop_craft(*recorder, *recid, room);
    }
    if (!captured)
    {
        return;
    }
    common::log::info(LOG_TARGET, "craft: captured «{}» (recid {})", captured->name, captured->recid);
    after_capture(ports, rc::RecordedCraft(std::move(*captured)));
}

bool record_dwarf_craft_request(const CraftPorts& ports, std::string_view body)
{
    if (body.find("type=dwarfshop") == std::string_view::npos || body.find("action=craft") == std::string_view::npos)
    {
        return false;
    }
    // Without a readable recipeId the body does not count as an order, even with both markers
    // present.
    const auto id = unsigned_field(body, "recipeId", std::numeric_limits<std::uint64_t>::max());
    if (!id)
    {
        return false;
    }
    std::optional<rc::DwarfCraft> captured;
    {
        auto recorder = locks::lock_named(ports.craft->recorder, CRAFT_RECORDER_SLOT);
        captured = rc::capture_dwarf_craft(*recorder, *id);
    }
    if (captured)
    {
        common::log::info(LOG_TARGET, "craft: captured dwarf «{}» (recipe {})", captured->name, captured->recipe_id);
        after_capture(ports, rc::RecordedCraft(std::move(*captured)));
    }
    return true;
}

void record_dwarf_recipe_list(const CraftPorts& ports, std::string_view target, std::string_view reply)
{
    const std::string_view query = query_of(target);
    if (query.find("type=dwarfshop") == std::string_view::npos ||
        query.find("action=getRecipes") == std::string_view::npos)
    {
        return;
    }
    // The 32-bit bound is what lets the cast below narrow the category without loss.
    const auto category = unsigned_field(query, "categoryId", std::numeric_limits<std::uint32_t>::max());
    if (!category)
    {
        return;
    }
    // A reply that cannot be parsed changes nothing: recipes, codes and cooldown stay, and a
    // parked start waits for a later reply.
    auto recipes = ruzad_ived::plugins::craft::recipes::parse_recipes_reply(reply);
    if (!recipes)
    {
        return;
    }
    rc::learn_dwarf_recipes(
        *locks::lock_named(ports.craft->recorder, CRAFT_RECORDER_SLOT),
        static_cast<std::uint32_t>(*category),
        recipes->recipes);
    // The state is updated before the dispatch, so whoever receives the start can already read
    // this reply's codes and cooldown.
    slots::update_dwarf_shop_state(ports.craft->dwarf_shop, recipes->actions, saturated_seconds(recipes->time_left));
    dispatch_pending_craft_start(*ports.craft);
}

void note_dwarf_craft_reply(const CraftPorts& ports, std::string_view reply)
{
    auto read = ruzad_ived::page::mtower::parse_time_left_reply(reply);
    if (!read)
    {
        return;
    }
    slots::update_dwarf_shop_state(ports.craft->dwarf_shop, read->fields, read->time_left);
    dispatch_pending_craft_start(*ports.craft);
}

void maybe_auto_start_craft(const CraftPorts& ports, const rc::RecordedCraft& craft)
{
    CraftRecord& record = *ports.craft;
    // Kept in a local so that a plan pointer obtained from this copy stays valid for the log line.
    const cs::CraftStatePayload state = read_craft_state(record);
    if (const cs::CraftPlan* paused = cs::paused_sequence(state))
    {
        common::log::debug(LOG_TARGET, "craft: sequence «{}» is paused — the hand craft starts no loop", paused->name);
        return;
    }
    // Calling an empty std::function would throw; ports without switches fall back to the
    // defaults, where nothing is armed.
    const CraftSwitches switches = ports.switches ? ports.switches() : CraftSwitches{};
    std::optional<rc::PendingStart> start;
    if (std::holds_alternative<rc::WorkshopCraft>(craft) && switches.auto_craft_all)
    {
        std::vector<rc::ResPair> selection = locks::lock_named(record.recorder, CRAFT_RECORDER_SLOT)->selection;
        if (!selection.empty())
        {
            common::log::info(
                LOG_TARGET,
                "craft: «Скрафтить всё доступное» armed — auto-starting over {} resource(s)",
                selection.size());
            start = rc::CraftAllStart{.selection = std::move(selection)};
        }
        else
        {
            common::log::debug(
                LOG_TARGET,
                "craft: «Скрафтить всё доступное» armed but no resource selection was captured — not starting");
        }
    }
    // Also reached when craft-all was armed without a selection. With both switches on, a workshop
    // craft with 3 selected resources parks a CraftAllStart and one with none a RepeatStart; a
    // dwarf craft can only repeat.
    if (!start && switches.auto_repeat)
    {
        common::log::info(LOG_TARGET, "craft: «Повторять крафт» armed — auto-starting «{}»", rc::craft_name(craft));
        start = rc::RepeatStart{.craft = craft};
    }
    // The slot holds one start, so a new one overwrites an undelivered one. With nothing to start,
    // the slot is left as it is.
    if (start)
    {
        *locks::lock_named(record.pending_start, CRAFT_PENDING_START_SLOT) = std::move(*start);
    }
}

void dispatch_pending_craft_start(CraftRecord& craft)
{
    // Taking and clearing happen under one lock, so two replies handled at once cannot both send
    // the same start.
    auto start = std::exchange(*locks::lock_named(craft.pending_start, CRAFT_PENDING_START_SLOT), std::nullopt);
    if (!start)
    {
        return;
    }
    // The start has already left the slot, so a failed send drops it with a warning.
    auto sent = rozuz_ovezoz::events::event_sender::try_send_event(craft.events.sender, rc::start_message(*start));
    if (!sent)
    {
        common::log::warn(LOG_TARGET, "craft: auto-start dispatch failed: {}", sent.error());
    }
}

void emit_craft_recording(CraftRecord& craft, rozuz_ovezoz::events::event_sink::EventSink& sink)
{
    std::optional<rc::RecordedCraft> recorded;
    std::vector<rc::ResPair> selection;
    {
        // Both fields are copied under one guard, so the event shows a craft and a selection that
        // were held together.
        auto recorder = locks::lock_named(craft.recorder, CRAFT_RECORDER_SLOT);
        recorded = recorder->recorded;
        selection = recorder->selection;
    }
    // Parentheses matter here: with braces nlohmann::json may take the value as an initializer
    // list and wrap it in an array.
    rozuz_ovezoz::events::event_sink::emit_event_owned(
        sink,
        RECORDING_EVENT,
        json(rc::recording_json(recorded, selection)));
}

void reset_craft_recorder(CraftRecord& craft, rozuz_ovezoz::events::event_sink::EventSink& sink)
{
    rc::reset_recorder(*locks::lock_named(craft.recorder, CRAFT_RECORDER_SLOT));
    *locks::lock_named(craft.pending_start, CRAFT_PENDING_START_SLOT) = std::nullopt;
    // Emitted last because it reads the recorder again and has to find it emptied.
    emit_craft_recording(craft, sink);
}

cs::CraftStatePayload read_craft_state(const CraftRecord& craft)
{
    // value_or copies the payload while the temporary read guard still lives, so the caller gets a
    // copy of its own.
    return locks::read_named(craft.state, CRAFT_STATE_SLOT)->value_or(cs::CraftStatePayload{});
}

void publish_craft_state(CraftRecord& craft, const cs::CraftStatePayload& payload)
{
    *locks::write_named(craft.state, CRAFT_STATE_SLOT) = payload;
}

void announce_craft_state(
    CraftRecord& craft,
    rozuz_ovezoz::events::event_sink::EventSink& sink,
    const cs::CraftStatePayload& payload)
{
    // Published before the event goes out, so a listener that reads the state on hearing it does
    // not find the previous one.
    publish_craft_state(craft, payload);
    rozuz_ovezoz::events::event_sink::emit_event_owned(sink, STATE_EVENT, json(cs::craft_state_to_json(payload)));
}

} // namespace rozuz_ovezoz::plugins::craft
