#include "rozuz_ovezoz/proxy/links.hpp"

#include <vector>

#include "rozuz_ovezoz/proxy/scan.hpp"

namespace rozuz_ovezoz::proxy::links
{

namespace
{

bool is_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::vector<TextPair> host_forms(const std::string& host, const std::string& local, const std::string& local_relative)
{
    return {{"https://" + host, local}, {"http://" + host, local}, {"//" + host, local_relative}};
}

// Where a root-relative value starts, when the "=" at `eq` closes one of the
// URL attribute names.
std::optional<std::size_t> root_relative_value(std::string_view body, std::size_t eq)
{
    for (const std::string_view name : {"src", "href", "action", "background"})
    {
        if (eq < name.size() || !scan::equals_ascii_nocase_at(body, eq - name.size(), name))
        {
            continue;
        }
        const std::size_t start = eq - name.size();
        if (start > 0 && is_alnum(body[start - 1]))
        {
            continue;
        }
        std::size_t value = eq + 1;
        if (value < body.size() && (body[value] == '"' || body[value] == '\''))
        {
            ++value;
        }
        if (value < body.size() && body[value] == '/' && (value + 1 >= body.size() || body[value + 1] != '/'))
        {
            return value;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string prefix_root_relative(std::string body, std::string_view prefix)
{
    const std::string_view in(body);
    // Where the prefix goes, found first so the page is copied once.
    std::vector<std::size_t> values;
    for (std::size_t eq = in.find('='); eq != std::string_view::npos; eq = in.find('=', eq + 1))
    {
        if (const auto value = root_relative_value(in, eq))
        {
            values.push_back(*value);
        }
    }
    if (values.empty())
    {
        return body;
    }
    std::string out;
    out.reserve(in.size() + values.size() * prefix.size());
    std::size_t copied = 0;
    for (const std::size_t at : values)
    {
        out.append(in.substr(copied, at - copied));
        out.append(prefix);
        copied = at;
    }
    out.append(in.substr(copied));
    return out;
}

} // namespace

RewriteHosts rewrite_hosts(const upstream::GameHosts& hosts, std::string local_origin)
{
    return {
        .local_origin = std::move(local_origin),
        .main = hosts.main,
        .image = hosts.image,
        .forum = hosts.forum,
        .wiki = hosts.wiki,
        .counter_a = hosts.counter_a,
        .counter_b = hosts.counter_b};
}

std::shared_ptr<const LinkConfig> make_link_config(RewriteHosts hosts)
{
    auto config = std::make_shared<LinkConfig>();
    const std::string& origin = hosts.local_origin;
    config->local_relative = link_rules::scheme_relative(origin);
    const std::string& relative = config->local_relative;

    config->image_table = host_forms(hosts.image, origin + "/__img", relative + "/__img");

    config->game.replacements = host_forms(hosts.main, origin, relative);
    for (const char* name : {"confirm", "alert", "prompt", "DeleteTrue", "say_to", "say_private"})
    {
        config->game.replacements.emplace_back(std::string("top.") + name, std::string("window.") + name);
    }
    config->game.replacements.emplace_back("parent.frames", "window.__kdframes");
    config->game.replacements.emplace_back("top.frames", "window.__kdframes");
    // Referral links to the game's front page keep naming the real host.
    config->game.protected_texts = {{"//" + hosts.main + "/?r=", "//kd-referral-shield/?r="}};
    config->game.chat_links = true;

    const std::string forum_local = origin + "/__forum";
    const std::string forum_relative = relative + "/__forum";
    for (const auto& [form, local] : std::vector<TextPair>{
             {"https://" + hosts.forum, forum_local},
             {"http://" + hosts.forum, forum_local},
             {"//" + hosts.forum, forum_relative}})
    {
        config->forum.replacements.emplace_back("\"" + form, "\"" + local);
        config->forum.replacements.emplace_back("'" + form, "'" + local);
    }
    config->forum.local_prefix = "/__forum";
    config->wiki.local_prefix = "/__wiki";

    config->local_image_prefixes = {origin + "/__img"};
    if (relative + "/__img" != config->local_image_prefixes.front())
    {
        config->local_image_prefixes.push_back(relative + "/__img");
    }
    config->wiki_rules = link_rules::wiki_rewrite_rules(origin, hosts.wiki);
    config->chat_rules = link_rules::chat_link_rules(origin);
    config->hosts = std::move(hosts);
    return config;
}

std::string rewrite_links(std::string body, const LinkProfile& profile, const LinkConfig& config)
{
    std::vector<const TextPair*> shielded;
    for (const auto& pair : profile.protected_texts)
    {
        if (body.find(pair.first) != std::string::npos)
        {
            body = scan::replace_all(std::move(body), pair.first, pair.second);
            shielded.push_back(&pair);
        }
    }
    for (const auto& [text, replacement] : config.image_table)
    {
        body = scan::replace_all(std::move(body), text, replacement);
    }
    for (const auto& [text, replacement] : profile.replacements)
    {
        body = scan::replace_all(std::move(body), text, replacement);
    }
    body = prefix_root_relative(std::move(body), config.hosts.local_origin + profile.local_prefix);
    if (profile.chat_links)
    {
        for (const auto& rule : config.chat_rules)
        {
            body = scan::replace_all(std::move(body), rule.text, rule.replacement, '/');
        }
    }
    for (const TextPair* pair : shielded)
    {
        body = scan::replace_all(std::move(body), pair->second, pair->first);
    }
    return body;
}

std::string rewrite_wiki_page(std::string body, const LinkConfig& config)
{
    for (const auto& rule : config.wiki_rules)
    {
        body = scan::replace_all(std::move(body), rule.text, rule.replacement, rule.skip);
    }
    return rewrite_links(std::move(body), config.wiki, config);
}

std::optional<std::size_t> find_attribute_value(std::string_view tag, std::string_view name)
{
    for (std::size_t eq = tag.find('='); eq != std::string_view::npos; eq = tag.find('=', eq + 1))
    {
        if (eq < name.size() || !scan::equals_ascii_nocase_at(tag, eq - name.size(), name))
        {
            continue;
        }
        const std::size_t start = eq - name.size();
        if (start > 0)
        {
            const char before = tag[start - 1];
            if (!scan::is_tag_gap(before) && before != '"' && before != '\'')
            {
                continue;
            }
        }
        std::size_t value = eq + 1;
        if (value < tag.size() && (tag[value] == '"' || tag[value] == '\''))
        {
            ++value;
        }
        return value;
    }
    return std::nullopt;
}

std::string add_lazy_loading(std::string body, const LinkConfig& config)
{
    bool mentioned = false;
    for (const auto& prefix : config.local_image_prefixes)
    {
        mentioned = mentioned || body.find(prefix) != std::string::npos;
    }
    if (!mentioned)
    {
        return body;
    }
    const std::string_view in(body);
    std::string out;
    std::size_t copied = 0;
    bool changed = false;
    for (std::size_t lt = in.find('<'); lt != std::string_view::npos; lt = in.find('<', lt + 1))
    {
        if (!scan::equals_ascii_nocase_at(in, lt + 1, "img") || lt + 4 >= in.size() || !scan::is_tag_gap(in[lt + 4]))
        {
            continue;
        }
        const std::size_t tag_start = lt + 4;
        const std::size_t close = in.find('>', tag_start);
        const std::string_view tag =
            in.substr(tag_start, close == std::string_view::npos ? std::string_view::npos : close - tag_start);
        const auto src = find_attribute_value(tag, "src");
        if (!src)
        {
            continue;
        }
        const std::string_view value = tag.substr(*src);
        bool local = false;
        for (const auto& prefix : config.local_image_prefixes)
        {
            local = local || value.starts_with(prefix);
        }
        if (!local || find_attribute_value(tag, "loading"))
        {
            continue;
        }
        if (!changed)
        {
            out.reserve(in.size() + 1024);
            changed = true;
        }
        out.append(in.substr(copied, tag_start - copied));
        out.append(" loading=lazy");
        copied = tag_start;
    }
    if (!changed)
    {
        return body;
    }
    out.append(in.substr(copied));
    return out;
}

} // namespace rozuz_ovezoz::proxy::links
