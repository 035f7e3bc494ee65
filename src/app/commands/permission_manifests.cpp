#include "app/commands/permission_manifests.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/json_limits.hpp"

namespace keldmark_lib::commands::permission_manifests
{

namespace
{

using nlohmann::json;

std::expected<json, std::string> parse(std::string_view text, std::string_view what)
{
    if (auto checked = common::json_limits::check_json_text(text, MAX_DATA_BYTES, MAX_JSON_DEPTH); !checked)
    {
        return std::unexpected(fmt::format("{}: {}", what, checked.error()));
    }
    auto doc = json::parse(text, nullptr, false);
    if (doc.is_discarded())
    {
        return std::unexpected(fmt::format("{}: not a JSON document", what));
    }
    return doc;
}

std::expected<std::vector<std::string>, std::string> texts(
    const json& owner,
    std::string_view key,
    std::string_view where)
{
    std::vector<std::string> out;
    const auto found = owner.find(key);
    if (found == owner.end())
    {
        return out;
    }
    if (!found->is_array())
    {
        return std::unexpected(fmt::format("{}: `{}` is not a list", where, key));
    }
    for (const auto& item : *found)
    {
        if (!item.is_string() || item.get_ref<const std::string&>().empty())
        {
            return std::unexpected(fmt::format("{}: `{}` holds a value that is not a name", where, key));
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::expected<std::vector<json>, std::string> values(const json& owner, std::string_view key, std::string_view where)
{
    const auto found = owner.find(key);
    if (found == owner.end())
    {
        return std::vector<json>{};
    }
    if (!found->is_array())
    {
        return std::unexpected(fmt::format("{}: `{}` is not a list", where, key));
    }
    return std::vector<json>(found->begin(), found->end());
}

std::string hyphenated(std::string_view command)
{
    std::string out(command);
    std::ranges::replace(out, '_', '-');
    return out;
}

std::expected<PermissionRule, std::string> read_rule(const json& rule, const std::string& where)
{
    if (!rule.is_object())
    {
        return std::unexpected(fmt::format("{}: not an object", where));
    }
    PermissionRule out;
    auto allow = texts(rule, "allow", where);
    auto deny = texts(rule, "deny", where);
    if (!allow || !deny)
    {
        return std::unexpected(!allow ? allow.error() : deny.error());
    }
    out.allow = std::move(*allow);
    out.deny = std::move(*deny);
    if (const auto scope = rule.find("scope"); scope != rule.end())
    {
        if (!scope->is_object())
        {
            return std::unexpected(fmt::format("{}: `scope` is not an object", where));
        }
        auto allowed = values(*scope, "allow", where);
        auto denied = values(*scope, "deny", where);
        if (!allowed || !denied)
        {
            return std::unexpected(!allowed ? allowed.error() : denied.error());
        }
        out.scope = authority::ScopeValues{.allow = std::move(*allowed), .deny = std::move(*denied)};
    }
    return out;
}

std::expected<PermissionManifest, std::string> read_manifest(const json& item)
{
    if (!item.is_object() || !item.contains("key") || !item["key"].is_string() ||
        item["key"].get_ref<const std::string&>().empty())
    {
        return std::unexpected(std::string("manifests: an entry without a `key`"));
    }
    PermissionManifest out{.key = item["key"].get<std::string>(), .default_set = {}, .permissions = {}};
    const auto& where = out.key;
    auto commands = texts(item, "commands", where);
    auto defaults = texts(item, "default", where);
    if (!commands || !defaults)
    {
        return std::unexpected(!commands ? commands.error() : defaults.error());
    }
    out.default_set = std::move(*defaults);
    const auto add = [&out](std::string id, PermissionRule rule) -> std::expected<void, std::string> {
        if (!out.permissions.emplace(id, std::move(rule)).second)
        {
            return std::unexpected(fmt::format("{}: permission `{}` given twice", out.key, id));
        }
        return {};
    };
    for (const auto& command : *commands)
    {
        const auto name = hyphenated(command);
        auto allowed = add("allow-" + name, PermissionRule{.allow = {command}, .deny = {}, .scope = std::nullopt});
        auto denied = add("deny-" + name, PermissionRule{.allow = {}, .deny = {command}, .scope = std::nullopt});
        if (!allowed || !denied)
        {
            return std::unexpected(!allowed ? allowed.error() : denied.error());
        }
    }
    if (const auto extra = item.find("permissions"); extra != item.end())
    {
        if (!extra->is_object())
        {
            return std::unexpected(fmt::format("{}: `permissions` is not an object", where));
        }
        for (const auto& [id, rule] : extra->items())
        {
            auto read = read_rule(rule, fmt::format("{}:{}", where, id));
            if (!read)
            {
                return std::unexpected(std::move(read.error()));
            }
            if (auto added = add(id, std::move(*read)); !added)
            {
                return std::unexpected(std::move(added.error()));
            }
        }
    }
    return out;
}

std::expected<Capability, std::string> read_capability(const json& item)
{
    if (!item.is_object() || !item.contains("identifier") || !item["identifier"].is_string())
    {
        return std::unexpected(std::string("capabilities: an entry without an `identifier`"));
    }
    Capability out;
    out.identifier = item["identifier"].get<std::string>();
    const auto& where = out.identifier;
    auto windows = texts(item, "windows", where);
    auto webviews = texts(item, "webviews", where);
    auto permissions = texts(item, "permissions", where);
    if (!windows || !webviews || !permissions)
    {
        return std::unexpected(!windows ? windows.error() : !webviews ? webviews.error() : permissions.error());
    }
    const auto local = item.find("local");
    if (local == item.end() || !local->is_boolean())
    {
        return std::unexpected(fmt::format("{}: `local` is not true or false", where));
    }
    out.windows = std::move(*windows);
    out.webviews = std::move(*webviews);
    out.local = local->get<bool>();
    out.permissions = std::move(*permissions);
    return out;
}

// "core:path:default" is the set "default" of manifest "core:path".
struct Reference
{
    std::string_view key;
    std::string_view id;
};

std::optional<Reference> split(std::string_view reference)
{
    const auto colon = reference.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == reference.size())
    {
        return std::nullopt;
    }
    return Reference{reference.substr(0, colon), reference.substr(colon + 1)};
}

struct Granted
{
    const PermissionManifest* manifest;
    const PermissionRule* rule;
};

std::expected<void, std::string> expand(
    const Manifests& manifests,
    std::string_view reference,
    std::size_t depth,
    std::vector<Granted>& out)
{
    if (depth > MAX_SET_DEPTH)
    {
        return std::unexpected(fmt::format("`{}`: sets nested deeper than {}", reference, MAX_SET_DEPTH));
    }
    const auto parts = split(reference);
    if (!parts)
    {
        return std::unexpected(fmt::format("`{}` is no reference of the form <manifest>:<permission>", reference));
    }
    const auto manifest = manifests.find(parts->key);
    if (manifest == manifests.end())
    {
        return std::unexpected(fmt::format("`{}`: no manifest `{}`", reference, parts->key));
    }
    const auto& found = manifest->second;
    if (parts->id == "default")
    {
        for (const auto& entry : found.default_set)
        {
            // A set names its own manifest's permissions by identifier alone.
            const auto next = entry.find(':') == std::string::npos ? fmt::format("{}:{}", found.key, entry) : entry;
            if (auto expanded = expand(manifests, next, depth + 1, out); !expanded)
            {
                return expanded;
            }
        }
        return {};
    }
    const auto rule = found.permissions.find(parts->id);
    if (rule == found.permissions.end())
    {
        return std::unexpected(
            fmt::format("`{}`: manifest `{}` has no permission `{}`", reference, found.key, parts->id));
    }
    out.push_back(Granted{&found, &rule->second});
    return {};
}

std::string facility_of(std::string_view key)
{
    return std::string(key.starts_with("core:") ? key.substr(5) : key);
}

void append(std::vector<json>& to, const std::vector<json>& values)
{
    to.insert(to.end(), values.begin(), values.end());
}

} // namespace

std::expected<Manifests, std::string> read_manifests(std::string_view text)
{
    auto doc = parse(text, "manifests");
    if (!doc)
    {
        return std::unexpected(std::move(doc.error()));
    }
    const auto list = doc->find("manifests");
    if (!doc->is_object() || list == doc->end() || !list->is_array())
    {
        return std::unexpected(std::string("manifests: no list `manifests`"));
    }
    Manifests out;
    for (const auto& item : *list)
    {
        auto manifest = read_manifest(item);
        if (!manifest)
        {
            return std::unexpected(std::move(manifest.error()));
        }
        auto key = manifest->key;
        if (!out.emplace(std::move(key), std::move(*manifest)).second)
        {
            return std::unexpected(fmt::format("manifests: `{}` given twice", item["key"].get<std::string>()));
        }
    }
    return out;
}

std::expected<Capabilities, std::string> read_capabilities(std::string_view text)
{
    auto doc = parse(text, "capabilities");
    if (!doc)
    {
        return std::unexpected(std::move(doc.error()));
    }
    const auto list = doc->find("capabilities");
    if (!doc->is_object() || list == doc->end() || !list->is_array())
    {
        return std::unexpected(std::string("capabilities: no list `capabilities`"));
    }
    Capabilities out;
    for (const auto& item : *list)
    {
        auto capability = read_capability(item);
        if (!capability)
        {
            return std::unexpected(std::move(capability.error()));
        }
        out.capabilities.push_back(std::move(*capability));
    }
    auto unanswered = texts(*doc, "unanswered", "capabilities");
    if (!unanswered)
    {
        return std::unexpected(std::move(unanswered.error()));
    }
    out.unanswered = std::move(*unanswered);
    return out;
}

std::expected<authority::CommandAuthority, std::string> resolve(
    const Manifests& manifests,
    const Capabilities& capabilities)
{
    std::vector<const Capability*> ordered;
    for (const auto& capability : capabilities.capabilities)
    {
        ordered.push_back(&capability);
    }
    std::ranges::stable_sort(ordered, std::less<>{}, &Capability::identifier);

    authority::CommandAuthority out;
    std::uint32_t next_scope = 1;
    for (const auto* capability : ordered)
    {
        std::vector<Granted> granted;
        for (const auto& reference : capability->permissions)
        {
            if (auto expanded = expand(manifests, reference, 0, granted); !expanded)
            {
                return std::unexpected(fmt::format("capability `{}`: {}", capability->identifier, expanded.error()));
            }
        }
        for (const auto& [manifest, rule] : granted)
        {
            if (std::ranges::find(capabilities.unanswered, manifest->key) != capabilities.unanswered.end())
            {
                continue;
            }
            const auto facility = facility_of(manifest->key);
            std::optional<std::uint32_t> scope;
            if (rule->scope && rule->allow.empty() && rule->deny.empty())
            {
                auto& global = out.global_scopes[facility];
                append(global.allow, rule->scope->allow);
                append(global.deny, rule->scope->deny);
            }
            else if (rule->scope)
            {
                scope = next_scope++;
                out.command_scopes[*scope] = *rule->scope;
            }
            const authority::AllowEntry entry{
                .windows = capability->windows,
                .webviews = capability->webviews,
                .local = capability->local,
                .scope = scope,
            };
            for (const auto& command : rule->allow)
            {
                out.allowed[fmt::format("plugin:{}|{}", facility, command)].push_back(entry);
            }
            for (const auto& command : rule->deny)
            {
                out.denied[fmt::format("plugin:{}|{}", facility, command)].push_back(entry);
            }
        }
    }
    return out;
}

} // namespace keldmark_lib::commands::permission_manifests
