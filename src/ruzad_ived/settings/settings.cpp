/*
 * Reads settings text into a SettingsRoot, writes it back, and edits its sections in memory. Text
 * passes through parse_settings_document to settings_from_value, which sorts the top-level keys
 * into version, plugins and extra; settings_to_text joins them again. SECTION_TABLE drives the
 * rest: its rows decide which sections get defaults, which belong to a character and which keys
 * are private. Names without a row are treated differently by each operation, so check that case
 * when changing one. The functions share no mutable state and change only what the caller passes
 * in.
 */
#include "ruzad_ived/settings/settings.hpp"

#include <algorithm>
#include <limits>

#include "common/log.hpp"
#include "common/record_reader.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/settings/defaults.hpp"

namespace ruzad_ived::settings
{

namespace
{

using nlohmann::json;
using Scope = SectionScope;

constexpr std::string_view NO_KEYS[1] = {""};
// C++ has no zero-length arrays, so the span covers zero elements of a one-element array.
constexpr std::span<const std::string_view> none{NO_KEYS, 0};

// The rows below keep spans into these arrays rather than copies, so the arrays must live as long
// as the table.
constexpr std::string_view TOOLBAR_KEYS[] = {"openTabs"};
constexpr std::string_view PLAYER_INFO_KEYS[] = {"favorites", "blocked", "clans"};
constexpr std::string_view BATTLE_KEYS[] = {"reportBosses"};
constexpr std::string_view MOVEMENT_KEYS[] = {"mapXmlPath"};
constexpr std::string_view RECURRING_KEYS[] = {"target", "resume"};
constexpr std::string_view NOTIFICATIONS_KEYS[] = {"customCues"};
constexpr std::string_view TELEGRAM_KEYS[] = {"token", "chatId"};
constexpr std::string_view NOTEBOOK_KEYS[] = {"text"};
constexpr std::string_view REMINDERS_KEYS[] = {"items"};
constexpr std::string_view GLOBAL_CHAT_KEYS[] = {"enabled", "prompted"};
// The sightings service's access token stays on this machine.
constexpr std::string_view CLIENT_KEYS[] = {"sightingsToken"};

// 0x0F is 1 + 2 + 4 + 8, so all four mask bits are set for both legs.
constexpr TripLegs CASTLE_TRIP_LEGS{
    .return_leg_considered = true,
    .return_mask = 0x0F,
    .return_enabled_when_missing = false,
    .outward_mask = 0x0F,
};

// For a section without a default: apply_section_defaults passes over it and never creates it.
constexpr SectionSpec row(std::string_view name, Scope scope, std::span<const std::string_view> keys)
{
    return SectionSpec{name, keys, std::nullopt, std::nullopt, scope};
}

// The default text is kept as a view, so it must outlive the table.
constexpr SectionSpec row(
    std::string_view name,
    Scope scope,
    std::span<const std::string_view> keys,
    std::string_view default_text)
{
    return SectionSpec{name, keys, default_text, std::nullopt, scope};
}

constexpr Scope Char = Scope::PerCharacter;
constexpr Scope Global = Scope::Global;

namespace d = defaults;

} // namespace

// SECTION_COUNT has to match the number of rows. One row too many does not compile, but one too
// few leaves a blank row at the end with an empty name and the scope Global. The clan_castle row
// is spelled out because row() cannot set trip legs.
const std::array<SectionSpec, SECTION_COUNT> SECTION_TABLE = {
    row("autorelogin", Char, none),
    row("toolbar", Char, TOOLBAR_KEYS),
    row("hotkeys", Char, none, d::HOTKEYS),
    row("player_info", Char, PLAYER_INFO_KEYS, d::PLAYER_INFO),
    row("battle_log", Char, none, d::BATTLE_LOG),
    row("battle", Char, BATTLE_KEYS, d::BATTLE),
    row("loadout", Char, none, d::LOADOUT),
    row("movement", Char, MOVEMENT_KEYS, d::MOVEMENT),
    row("gathering", Char, none, d::GATHERING),
    row("herbalist", Char, none),
    row("hunt", Char, none, d::HUNT),
    row("fishing", Char, none, d::FISHING),
    row("mine", Char, none, d::MINE),
    row("doctor", Char, none, d::DOCTOR),
    row("craft", Char, none, d::CRAFT),
    row("timers", Char, none, d::TIMERS),
    row("consumable_sets", Char, none, d::CONSUMABLE_SETS),
    row("bliss", Char, none, d::BLISS),
    row("digging", Char, none, d::DIGGING),
    row("loot", Char, none, d::LOOT),
    row("inventory", Char, none, d::INVENTORY),
    row("recurring", Char, RECURRING_KEYS, d::RECURRING),
    row("player_actions", Char, none, d::PLAYER_ACTIONS),
    row("location_monitor", Char, none, d::LOCATION_MONITOR),
    row("notifications", Char, NOTIFICATIONS_KEYS, d::NOTIFICATIONS),
    row("chat", Char, none, d::CHAT),
    row("slot_machine", Char, none, d::SLOT_MACHINE),
    row("dnv_market", Char, none, d::DNV_MARKET),
    row("trade", Char, none, d::TRADE),
    row("clan_treasury", Char, none, d::CLAN_TREASURY),
    row("clan_wars", Global, none, d::CLAN_WARS),
    SectionSpec{"clan_castle", none, d::CLAN_CASTLE, CASTLE_TRIP_LEGS, Char},
    row("knowledge_base", Char, none),
    row("forum", Char, none),
    row("market", Char, none, d::MARKET),
    row("post_office", Char, none, d::POST_OFFICE),
    row("telegram", Char, TELEGRAM_KEYS, d::TELEGRAM),
    row("client", Global, CLIENT_KEYS, d::CLIENT),
    row("guide", Char, none),
    row("notebook", Char, NOTEBOOK_KEYS),
    row("mine_scan", Char, none, d::MINE_SCAN),
    row("resource_exchange", Char, none, d::RESOURCE_EXCHANGE),
    row("reminders", Char, REMINDERS_KEYS, d::REMINDERS),
    row("dealer_house", Char, none, d::DEALER_HOUSE),
    row("global_chat", Char, GLOBAL_CHAT_KEYS, d::GLOBAL_CHAT),
    row("loot_prices", Global, none),
    row("city_hall", Char, none, d::CITY_HALL),
    row("souvenir_shop", Char, none, d::SOUVENIR_SHOP),
    row("game_events", Char, none, d::GAME_EVENTS),
    row("ratings", Char, none),
    row("auto_invis", Char, none, d::AUTO_INVIS),
};

// The pointer leads into the constant table, so callers may keep it. It is null for a name without
// a row.
const SectionSpec* find_section(std::string_view name)
{
    auto at = std::find_if(SECTION_TABLE.begin(), SECTION_TABLE.end(), [&](const SectionSpec& spec) {
        return spec.name == name;
    });
    return at == SECTION_TABLE.end() ? nullptr : &*at;
}

std::optional<std::string_view> section_default_text(std::string_view name)
{
    const auto* spec = find_section(name);
    // None means either an unknown section or one without a default; a caller that must tell them
    // apart needs find_section.
    return spec == nullptr ? std::nullopt : spec->default_text;
}

SettingsRoot parse_settings_text(std::string_view text)
{
    // Drops is_document, so a caller cannot tell a broken text from an empty object here. Use
    // parse_settings_document where that matters, for example before overwriting a file.
    return parse_settings_document(text).root;
}

ParsedSettings parse_settings_document(std::string_view text)
{
    auto value = common::record_reader::parse_lenient(text);
    if (!value)
    {
        common::log::warn(LOG_TARGET, "settings parse failed ({}); using defaults", value.error().message);
        return {.root = SettingsRoot{}, .is_document = false};
    }
    // Read before the value is moved into settings_from_value, as a moved-from value no longer
    // tells its type.
    const bool is_object = value->is_object();
    return {.root = settings_from_value(std::move(*value)), .is_document = is_object};
}

// Takes the value by copy or move so that sections can be moved out of it instead of being copied.
SettingsRoot settings_from_value(nlohmann::json value)
{
    if (!value.is_object())
    {
        common::log::warn(LOG_TARGET, "settings root is not an object; using defaults");
        return SettingsRoot{};
    }
    SettingsRoot root;
    auto& members = value.get_ref<json::object_t&>();
    auto version = members.find("version");
    // A value built in code may hold a non-negative integer as signed.
    if (version != members.end() && version->second.is_number_integer() &&
        (version->second.is_number_unsigned() || version->second.get<std::int64_t>() >= 0))
    {
        auto n = version->second.get<std::uint64_t>();
        if (n > std::numeric_limits<std::uint32_t>::max())
        {
            common::log::warn(LOG_TARGET, "settings version {} exceeds u32; treating as missing", n);
        }
        else
        {
            // Versions 0 and 1 are raised to 2, and 7 stays 7. A number too large for 32 bits,
            // such as 4294967296, never gets here and leaves the default 2.
            root.version = std::max<std::uint32_t>(static_cast<std::uint32_t>(n), 2);
        }
    }
    if (auto plugins = members.find("plugins"); plugins != members.end())
    {
        if (plugins->second.is_object())
        {
            root.plugins = std::move(plugins->second.get_ref<json::object_t&>());
        }
        else
        {
            common::log::warn(LOG_TARGET, "settings.plugins is not an object; ignoring it");
        }
    }
    for (auto& [key, member] : members)
    {
        // Unknown keys are kept so that they survive a load and save. Both names are skipped even
        // when their value was rejected above, so a malformed "plugins" is dropped and does not
        // end up in extra.
        if (key != "version" && key != "plugins")
        {
            root.extra.emplace(key, std::move(member));
        }
    }
    return root;
}

std::string settings_to_text(const SettingsRoot& root)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["version"] = root.version;
    // Converted from the key-ordered form, so sections stay in key order.
    out["plugins"] = nlohmann::ordered_json(json(root.plugins));
    for (const auto& [key, member] : root.extra)
    {
        // A key "version" or "plugins" in extra would overwrite the member written above.
        // settings_from_value never puts one there, and code that fills extra itself must not
        // either.
        out[key] = nlohmann::ordered_json(member);
    }
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character;
    // the default handler would throw and nothing would be saved.
    return out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void apply_section_defaults(SectionMap& plugins, std::span<const SectionSpec> table, SectionScope scope)
{
    for (const auto& spec : table)
    {
        if (spec.scope != scope || !spec.default_text)
        {
            continue;
        }
        auto defaults = common::record_reader::parse_lenient(*spec.default_text);
        // Parsing comes before the insertion, so a malformed default leaves no empty section
        // behind, and the remaining rows are still filled.
        if (!defaults)
        {
            common::log::error(
                LOG_TARGET,
                "plugin {} has malformed baked defaults ({}); skipping",
                spec.name,
                defaults.error().message);
            continue;
        }
        // An existing section is kept as it is, even when it is not an object; the merge then does
        // nothing to it.
        auto [section, inserted] = plugins.try_emplace(std::string(spec.name), json::object());
        merge_missing_keys(section->second, *defaults);
    }
}

// Target {"a":1,"b":{"x":1}} with defaults {"a":5,"b":{"x":2,"y":3}} becomes
// {"a":1,"b":{"x":1,"y":3}}. A member that is null counts as present and stays null, and arrays
// are never merged element by element.
void merge_missing_keys(nlohmann::json& target, const nlohmann::json& defaults)
{
    if (!target.is_object() || !defaults.is_object())
    {
        return;
    }
    for (const auto& [key, value] : defaults.items())
    {
        auto member = target.find(key);
        if (member == target.end())
        {
            target[key] = value;
        }
        else
        {
            merge_missing_keys(*member, value);
        }
    }
}

SettingsRoot extract_player_slice(SectionMap& plugins)
{
    SettingsRoot slice;
    // Walks the table instead of the map, so erasing a member cannot upset the loop. Global
    // sections and names without a row stay in plugins, and the slice gets the default version,
    // not the one of the source document.
    for (const auto& spec : SECTION_TABLE)
    {
        if (spec.scope != SectionScope::PerCharacter)
        {
            continue;
        }
        auto member = plugins.find(spec.name);
        if (member != plugins.end())
        {
            // The value is moved out before the erase destroys its member; the key is const inside
            // the map and has to be copied.
            slice.plugins.emplace(member->first, std::move(member->second));
            plugins.erase(member);
        }
    }
    return slice;
}

void retain_player_sections(SectionMap& plugins)
{
    std::erase_if(plugins, [](const auto& member) {
        const auto* spec = find_section(member.first);
        // Sections without a row are deleted along with the global ones, whereas
        // extract_player_slice leaves both in its source map.
        return spec == nullptr || spec->scope != SectionScope::PerCharacter;
    });
}

void strip_private_keys(SectionMap& plugins)
{
    for (auto& [name, section] : plugins)
    {
        const auto* spec = find_section(name);
        // Without a row there is no list of private keys, so an unknown section passes through
        // unchanged. Global sections are stripped as well as per-character ones.
        if (spec == nullptr || !section.is_object())
        {
            continue;
        }
        for (auto key : spec->private_keys)
        {
            section.erase(std::string(key));
        }
    }
}

nlohmann::json& section_object_mut(SectionMap& plugins, std::string_view name)
{
    auto [member, inserted] = plugins.try_emplace(std::string(name), json::object());
    if (!member->second.is_object())
    {
        // Whatever the non-object held is lost here. The name is not checked against the table, so
        // a misspelt one creates a new section.
        member->second = json::object();
    }
    return member->second;
}

bool switch_value(const nlohmann::json& section, std::string_view key, bool fallback)
{
    // Lets callers pass a section straight from a file, where it may be of any type.
    if (!section.is_object())
    {
        return fallback;
    }
    auto member = section.find(key);
    return member != section.end() && member->is_boolean() ? member->get<bool>() : fallback;
}

std::optional<std::string> non_blank_text(const std::optional<std::string>& text)
{
    if (!text)
    {
        return std::nullopt;
    }
    auto trimmed = page::text::trim(*text);
    if (trimmed.empty())
    {
        return std::nullopt;
    }
    // Copied because trimmed only points into the caller's text. Inner spaces stay: " a b " gives
    // "a b".
    return std::string(trimmed);
}

} // namespace ruzad_ived::settings
