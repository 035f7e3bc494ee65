/*
 * Carries out the player's manual care actions, which are drinking a bliss item, using a
 * consumable set and healing a player, and reports or resumes the doctor's automatic healing. Each
 * manual action hands the engine a message with a reply channel and turns the outcome that comes
 * back into a JSON object whose `kind` names the case. Checked arguments are read twice: by the
 * declaration's check for the refusal text, then by the handler, which uses the result untested. A
 * check must therefore refuse whatever its handler cannot read.
 */
#include "app/commands/upkeep.hpp"

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/declared.hpp"
#include "app/commands/engine_state.hpp"
#include "common/log.hpp"
#include "common/record_reader.hpp"
#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/plugins/bliss/actions/kinds.hpp"
#include "rozuz_ovezoz/plugins/doctor/status.hpp"
#include "rozuz_ovezoz/plugins/movement/busy.hpp"
#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/plugins/player_actions/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy/readiness.hpp"
#include "rozuz_ovezoz/proxy_state/request_window.hpp"
#include "rozuz_ovezoz/records/services.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/bliss/items.hpp"
#include "ruzad_ived/plugins/consumable_sets/settings/consumable_sets.hpp"
#include "ruzad_ived/plugins/doctor/auto_heal.hpp"

namespace keldmark_lib::commands::upkeep
{

namespace
{

using command::Answer;
using nlohmann::ordered_json;
namespace bliss_kinds = rozuz_ovezoz::plugins::bliss::kinds;
namespace player_actions_kinds = rozuz_ovezoz::plugins::player_actions::kinds;
namespace bliss_items = ruzad_ived::plugins::bliss::items;

constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::engine";
constexpr std::string_view BLISS_LABEL = "bliss";

// The base of the outcome answers. `kind` is inserted first and so stays the first key, with the
// fields of the case after it.
ordered_json kind_only(std::string_view kind)
{
    ordered_json out;
    out["kind"] = kind;
    return out;
}

// For an action that never delivered an outcome. The reason goes to the log alone; the front end
// sees the same "failed" as for a use that was tried and failed.
ordered_json bliss_failed(const std::string& why)
{
    common::log::warn(LOG_TARGET, "bliss: use action dropped before reply: {}", why);
    return kind_only("failed");
}

// Tests three of the outcomes in turn and takes the rest for BlissFailed. A further alternative
// needs its own branch, since the std::get at the end throws on anything else.
ordered_json bliss_answer(const bliss_kinds::BlissOutcome& outcome, bool keep_last_potion)
{
    if (const auto* drank = std::get_if<bliss_kinds::BlissDrank>(&outcome))
    {
        auto out = kind_only("drank");
        out["name"] = bliss_items::bliss_item_display_name(drank->item);
        return out;
    }
    if (std::holds_alternative<bliss_kinds::BlissMissing>(outcome))
    {
        auto out = kind_only("missing");
        // `note` is sent either way, as an empty string if the last potion is not being kept.
        out["note"] = keep_last_potion ? KEEP_LAST_POTION_NOTE : std::string_view();
        return out;
    }
    if (const auto* refused = std::get_if<bliss_kinds::BlissRefused>(&outcome))
    {
        auto out = kind_only("refused");
        out["reason"] = refused->text;
        return out;
    }
    common::log::warn(LOG_TARGET, "bliss: use failed: {}", std::get<bliss_kinds::BlissFailed>(outcome).text);
    return kind_only("failed");
}

// A block is an ordinary answer and not an error. The page is tested first, then movement, and
// both before anything is queued, so a blocked request leaves no action behind.
Answer use_bliss_now(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    if (rozuz_ovezoz::proxy::readiness::page_blocks_action(*ports.proxy_state, *ports.modifiers))
    {
        auto out = kind_only("blocked");
        out["block"] = "unavailable";
        return out;
    }
    const bool cooldown = rozuz_ovezoz::plugins::movement::map_cooldown_active(
                              *ports.movement,
                              rozuz_ovezoz::proxy_state::request_window::unix_now_ms())
                              .has_value();
    // A running map cooldown and a busy movement are reported alike, as "busy".
    if (cooldown || rozuz_ovezoz::plugins::movement::busy::movement_is_busy(*ports.movement))
    {
        auto out = kind_only("blocked");
        out["block"] = "busy";
        return out;
    }
    // Read anew on each call, so the order of items and the last-potion rule follow the settings
    // in force now.
    const auto effective =
        rozuz_ovezoz::settings::effective_plugin_settings(*ports.settings_data, *ports.player_settings);
    const auto settings = bliss_items::read_bliss_settings(&effective.plugins);
    const bliss_kinds::BlissChoice choice{.kind = bliss_kinds::BlissChoice::Kind::Blazh, .order = settings.order};

    auto got = engine_state::queue_and_wait<bliss_kinds::BlissOutcome>(ports, BLISS_LABEL, [&](auto reply) {
        return bliss_kinds::UseBliss{.choice = choice, .reply = std::move(reply)};
    });
    // No outcome arrived at all, which differs from an outcome that says the use failed;
    // bliss_answer handles the latter.
    if (!got)
    {
        return bliss_failed(std::move(got.error()));
    }
    return bliss_answer(*got, settings.keep_last_bliss_potion);
}

// The `items` argument: an array of records read in order; the first that
// does not read fails the whole argument.
std::expected<std::vector<player_actions_kinds::ConsumableSetItem>, std::string> read_set_items(
    const nlohmann::json& value)
{
    if (!value.is_array())
    {
        return std::unexpected(std::string("expected a sequence"));
    }
    // An empty array is valid and gives an empty vector; use_consumable_set deals with that case.
    std::vector<player_actions_kinds::ConsumableSetItem> out;
    out.reserve(value.size());
    for (const auto& element : value)
    {
        auto item = ruzad_ived::plugins::consumable_sets::settings::consumable_sets::read_set_item(element);
        if (!item)
        {
            // Adds the expected shape to the reader's own text, so the refusal tells both what was
            // wrong and what was wanted.
            return std::unexpected(item.error() + ", expected struct ConsumableSetItem with 2 elements");
        }
        out.push_back({.item = std::move(item->item), .count = item->count});
    }
    return out;
}

// Reads the whole argument just to learn whether it reads; the vector is thrown away and the
// handler builds its own.
std::string set_items_refusal(const nlohmann::json& value)
{
    auto items = read_set_items(value);
    return items ? std::string() : std::move(items.error());
}

// Starts from an explicit array, so an empty list is sent as [] and not as null.
ordered_json id_list(const std::vector<std::string>& ids)
{
    ordered_json out = ordered_json::array();
    for (const auto& id : ids)
    {
        out.push_back(id);
    }
    return out;
}

// A blocked set carries only its reason. A finished one carries all of its lists, empty ones
// included, so a reader finds the same keys whatever happened to the items.
ordered_json set_answer(const player_actions_kinds::SetUseOutcome& outcome)
{
    if (const auto* blocked = std::get_if<player_actions_kinds::SetBlocked>(&outcome))
    {
        auto out = kind_only("blocked");
        out["reason"] = blocked->reason;
        return out;
    }
    const auto& done = std::get<player_actions_kinds::SetDone>(outcome);
    auto out = kind_only("done");
    ordered_json used = ordered_json::array();
    for (const auto& entry : done.used)
    {
        ordered_json one;
        one["item"] = entry.item;
        one["count"] = entry.count;
        used.push_back(std::move(one));
    }
    out["used"] = std::move(used);
    out["outOfStock"] = id_list(done.out_of_stock);
    out["notConfirmed"] = id_list(done.not_confirmed);
    out["refused"] = id_list(done.refused);
    out["interrupted"] = id_list(done.interrupted);
    out["failed"] = id_list(done.failed);
    return out;
}

Answer use_consumable_set(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    // Read again once the declaration took it, so it holds.
    auto items = *read_set_items(*call.value("items"));
    // Nothing to use means nothing to queue: the answer is "done" with empty lists, in the same
    // shape as after a real run.
    if (items.empty())
    {
        return set_answer(player_actions_kinds::SetDone{});
    }
    return engine_state::queued_answer<player_actions_kinds::SetUseOutcome>(
        ports,
        call.name,
        [&](auto reply) {
            // Moves `items` out of the handler, so this builder yields the full set only the first
            // time it is called.
            return player_actions_kinds::UseConsumableSet{
                .items = std::move(items),
                .reply = std::move(reply),
                .reload_after = true};
        },
        set_answer);
}

// ---- Doctor ----

namespace ah = ruzad_ived::plugins::doctor::auto_heal;
namespace rr = common::record_reader;
using TraumaGrade = ruzad_ived::plugins::doctor::settings::doctor_auto_heal::TraumaGrade;

Answer get_doctor_auto_status(const declared::Call& call)
{
    return ah::auto_heal_status_json(rozuz_ovezoz::plugins::doctor::read_auto_heal_status(*call.engine->ports.doctor));
}

// A null answer means that the message was accepted by the doctor's channel, not that healing has
// already resumed. A closed channel is reported under the sender's name.
Answer resume_doctor_auto(const declared::Call& call)
{
    const auto& sender = call.engine->ports.doctor->events.sender;
    if (!sender.sender.send(nlohmann::json("Resume")))
    {
        return std::unexpected(std::string(sender.name) + " send: channel closed");
    }
    return ordered_json(nullptr);
}

// A grade's name, or an object of that one name whose value is null.
std::expected<TraumaGrade, std::string> read_trauma(const nlohmann::json& given)
{
    // "hard" and {"hard": null} give the same grade. {"hard": 1}, an object with two keys or a
    // number is refused as the wrong type, and an unknown name gets the list of valid ones.
    std::string name;
    if (given.is_string())
    {
        name = given.get<std::string>();
    }
    else if (given.is_object() && given.size() == 1 && given.begin().value().is_null())
    {
        name = given.begin().key();
    }
    else
    {
        return std::unexpected(rr::invalid_type(given, "string or map").message);
    }
    if (const auto grade = ah::trauma_of_key(name))
    {
        return *grade;
    }
    // Used for the error text only; keep it in step with the names trauma_of_key accepts.
    constexpr std::string_view NAMES[] = {"light", "medium", "hard", "battle"};
    return std::unexpected(rr::unknown_variant(name, NAMES).message);
}

std::string trauma_refusal(const nlohmann::json& value)
{
    auto trauma = read_trauma(value);
    return trauma ? std::string() : std::move(trauma.error());
}

std::string price_refusal(const nlohmann::json& value)
{
    auto price = rr::read_integer<std::uint32_t>(value);
    return price ? std::string() : std::move(price.error().message);
}

ordered_json heal_answer(const player_actions_kinds::HealOutcome& outcome)
{
    // Picked by the position of the alternative in HealOutcome: index 0 gives "requestSent", index
    // 4 "outOfStock". The order must follow the variant, and a new alternative needs a name at its
    // own place, or the lookup runs past the end or names the wrong case.
    constexpr std::string_view KINDS[] =
        {"requestSent", "healed", "noTrauma", "inBattle", "outOfStock", "blocked", "failed", "unknown"};
    auto out = kind_only(KINDS[outcome.index()]);
    if (const auto* stock = std::get_if<player_actions_kinds::HealOutOfStock>(&outcome))
    {
        // Indexed by the enum's number in the same way: 0 is "missing", 2 is "onlyCrafted".
        constexpr std::string_view REASONS[] = {"missing", "unusable", "onlyCrafted"};
        out["reason"] = REASONS[static_cast<std::size_t>(stock->reason)];
    }
    else if (const auto* blocked = std::get_if<player_actions_kinds::HealBlocked>(&outcome))
    {
        out["reason"] = blocked->reason;
    }
    else if (const auto* failed = std::get_if<player_actions_kinds::HealFailed>(&outcome))
    {
        out["reason"] = failed->reason;
    }
    return out;
}

Answer heal_player(const declared::Call& call)
{
    auto& ports = call.engine->ports;
    // Trimmed before the test, so a nick of spaces alone is refused as empty, and " Ann " heals
    // "Ann".
    const std::string target(ruzad_ived::page::text::trim(call.text("targetNick")));
    if (target.empty())
    {
        return std::unexpected(std::string("не указан игрок"));
    }
    const auto trauma = *read_trauma(*call.value("trauma"));
    // price_refusal has already held the number to 32 unsigned bits, so the cast loses nothing, up
    // to 4294967295.
    const auto price = static_cast<std::uint32_t>(call.integer("price"));
    return engine_state::queued_answer<player_actions_kinds::HealOutcome>(
        ports,
        call.name,
        [&](auto reply) {
            return player_actions_kinds::DoctorHeal{
                .target_nick = target,
                .reply = std::move(reply),
                .price = price,
                .trauma = trauma};
        },
        heal_answer);
}

using declared::Arg;
using declared::Needs;
using declared::Type;

// The check and the handler both use read_set_items, so what passes here also reads there.
constexpr Arg SET_ARGS[] = {
    {.key = "items", .type = Type::Any, .check = set_items_refusal, .missing = "missing field `items`"}};
constexpr Arg HEAL_ARGS[] = {
    {.key = "targetNick", .type = Type::Text},
    {.key = "trauma", .type = Type::Value, .check = trauma_refusal},
    {.key = "price", .type = Type::Value, .check = price_refusal},
};

// The three commands that act for the player are declared as manual actions; reading the doctor's
// status and resuming it ask for the engine alone.
constexpr declared::Command COMMANDS[] = {
    {"use_bliss_now", Needs::ManualAction, {}, use_bliss_now},
    {"use_consumable_set", Needs::ManualAction, SET_ARGS, use_consumable_set},
    {"get_doctor_auto_status", Needs::Engine, {}, get_doctor_auto_status},
    {"resume_doctor_auto", Needs::Engine, {}, resume_doctor_auto},
    {"heal_player", Needs::ManualAction, HEAL_ARGS, heal_player},
};

} // namespace

std::span<const declared::Command> upkeep_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::upkeep
