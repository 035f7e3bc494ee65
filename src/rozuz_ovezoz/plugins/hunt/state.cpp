/*
 * Writes the hunt's status as debug text and JSON, and carries its events to JSON and back. Events
 * without data travel as a bare string, the others as an object whose single key names the event.
 * The reader is strict: a missing field or a wrong type gives none, never a half-filled event. The
 * status tables are indexed by the variant's position, so they depend on the order of its
 * alternatives.
 */
#include "rozuz_ovezoz/plugins/hunt/state.hpp"

#include <fmt/format.h>

#include "common/debug_text.hpp"

namespace rozuz_ovezoz::plugins::hunt
{

namespace
{

std::string reason_debug(const status::VerifyReason& reason)
{
    if (const auto* retry = std::get_if<status::reason::Retry>(&reason))
    {
        return fmt::format("Retry {{ retries: {} }}", retry->retries);
    }
    // Whatever is neither `Retry` nor `Enable` comes out as "Recovery", so a further reason would
    // need a branch of its own.
    return std::holds_alternative<status::reason::Enable>(reason) ? "Enable" : "Recovery";
}

} // namespace

std::string status_debug(const HuntStatus& value)
{
    if (const auto* deferred = std::get_if<status::Deferred>(&value))
    {
        return fmt::format("Deferred {{ not_before_ms: {}, retries: {} }}", deferred->not_before_ms, deferred->retries);
    }
    if (const auto* verifying = std::get_if<status::Verifying>(&value))
    {
        // Doubled braces print as one, so a retry reason with 2 retries gives "Verifying { reason:
        // Retry { retries: 2 } }".
        return fmt::format("Verifying {{ reason: {} }}", reason_debug(verifying->reason));
    }
    if (const auto* equipping = std::get_if<status::Equipping>(&value))
    {
        return fmt::format(
            "Equipping {{ candidates: {}, retries: {} }}",
            common::debug_text::value(equipping->candidates),
            equipping->retries);
    }
    // The three alternatives with data have returned by now. The index fits only while the four
    // plain ones come first in `HuntStatus`, in this order; an alternative added without its own
    // branch or name would read past the array.
    constexpr std::string_view plain[] = {"Off", "Ready", "NoKnife", "Stalled"};
    return std::string(plain[value.index()]);
}

nlohmann::ordered_json hunt_state_json(const HuntStatus& value)
{
    // One tag per alternative, in the variant's order; keep both in step.
    constexpr std::string_view tags[] = {"off", "ready", "no_knife", "stalled", "deferred", "verifying", "equipping"};
    nlohmann::ordered_json out;
    out["status"] = tags[value.index()];
    // `Verifying` adds nothing of its own: its reason shows only in `status_debug`.
    if (const auto* deferred = std::get_if<status::Deferred>(&value))
    {
        out["not_before_ms"] = deferred->not_before_ms;
        out["retries"] = deferred->retries;
    }
    else if (const auto* equipping = std::get_if<status::Equipping>(&value))
    {
        out["candidates"] = equipping->candidates;
        out["retries"] = equipping->retries;
    }
    out["enabled"] = hunt_enabled(value);
    return out;
}

nlohmann::json hunt_event_json(const HuntEvent& value)
{
    using nlohmann::json;
    if (const auto* config = std::get_if<event::Config>(&value))
    {
        const auto& settings = config->settings;
        return json{
            {"Config",
             {
                 {"knives", settings.knives},
                 {"auto_hunt", settings.auto_hunt},
                 {"auto_equip_knife", settings.auto_equip_knife},
                 {"show_results_in_chat", settings.show_results_in_chat},
                 {"stop_on_overweight", settings.stop_on_overweight},
             }}};
    }
    if (const auto* worn = std::get_if<event::WornObserved>(&value))
    {
        return json{{"WornObserved", worn->names}};
    }
    if (const auto* answer = std::get_if<event::CarveAnswer>(&value))
    {
        // A null "worn" means the items were not shown, which differs from an empty list, where
        // nothing was worn.
        return json{{"CarveAnswer", {{"hash", answer->hash}, {"worn", answer->worn ? json(*answer->worn) : json()}}}};
    }
    // The last case stands for whatever is left, so a new event needs its branch above this line.
    return std::holds_alternative<event::Recheck>(value) ? json("Recheck") : json("Carved");
}

namespace
{

// All or nothing: one element that is not a string rejects the whole list. An empty array is valid
// and gives an empty list.
std::optional<std::vector<std::string>> names_of(const nlohmann::json& value)
{
    if (!value.is_array())
    {
        return std::nullopt;
    }
    std::vector<std::string> out;
    for (const auto& name : value)
    {
        if (!name.is_string())
        {
            return std::nullopt;
        }
        out.push_back(name.get<std::string>());
    }
    return out;
}

bool flag(const nlohmann::json& object, std::string_view key, bool& out)
{
    // Only a real JSON boolean passes, not 0 or 1; on failure `out` keeps its value.
    auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
    {
        return false;
    }
    out = it->get<bool>();
    return true;
}

} // namespace

std::optional<HuntEvent> read_hunt_event(const nlohmann::json& message)
{
    if (message.is_string())
    {
        if (message == "Recheck")
        {
            return event::Recheck{};
        }
        if (message == "Carved")
        {
            return event::Carved{};
        }
        return std::nullopt;
    }
    // Exactly one key, so `begin()` is valid and the tag is unambiguous; an empty object fails
    // here too.
    if (!message.is_object() || message.size() != 1)
    {
        return std::nullopt;
    }
    const auto first = message.begin();
    const std::string& tag = first.key();
    const nlohmann::json& body = first.value();
    if (tag == "Config" && body.is_object())
    {
        event::Config config{.settings = {}};
        auto knives = body.find("knives");
        auto names = knives == body.end() ? std::nullopt : names_of(*knives);
        auto& settings = config.settings;
        // The flags are written straight into `settings`, but `config` is returned only when all
        // five fields were good. Extra keys are ignored.
        if (!names || !flag(body, "auto_hunt", settings.auto_hunt) ||
            !flag(body, "auto_equip_knife", settings.auto_equip_knife) ||
            !flag(body, "show_results_in_chat", settings.show_results_in_chat) ||
            !flag(body, "stop_on_overweight", settings.stop_on_overweight))
        {
            return std::nullopt;
        }
        settings.knives = std::move(*names);
        return config;
    }
    if (tag == "WornObserved")
    {
        if (auto names = names_of(body))
        {
            return event::WornObserved{std::move(*names)};
        }
        return std::nullopt;
    }
    if (tag == "CarveAnswer" && body.is_object())
    {
        auto hash = body.find("hash");
        auto worn = body.find("worn");
        // "worn" must be present even when it is null. The hash must be an unsigned integer, as it
        // may use all 64 bits; negative or fractional numbers are refused.
        if (hash == body.end() || !hash->is_number_unsigned() || worn == body.end())
        {
            return std::nullopt;
        }
        event::CarveAnswer out{.hash = hash->get<std::uint64_t>(), .worn = std::nullopt};
        if (!worn->is_null())
        {
            // Anything but null must be a proper list of names; a bad one rejects the message
            // instead of passing for "not shown".
            out.worn = names_of(*worn);
            if (!out.worn)
            {
                return std::nullopt;
            }
        }
        return out;
    }
    return std::nullopt;
}

HuntStatus read_hunt_status(const HuntState& state)
{
    // The lock lasts until the end of this statement, so the copy is made under it and the caller
    // gets a value that later changes don't touch.
    return *locks::read_named(state.state, STATE_SLOT);
}

} // namespace rozuz_ovezoz::plugins::hunt
