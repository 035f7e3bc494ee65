#include "rozuz_ovezoz/proxy/rewrite.hpp"

#include <vector>

#include "rozuz_ovezoz/proxy/injected.hpp"
#include "rozuz_ovezoz/proxy/scan.hpp"

namespace rozuz_ovezoz::proxy::rewrite
{

namespace
{

// A host name as it may stand inside a quoted script string; anything else
// (a quote, a backslash, a byte above 127) leaves the script's rule unused.
std::string script_host(std::string_view host)
{
    for (const char c : host)
    {
        const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '-' || c == ':' || c == '_' || c == '[' || c == ']';
        if (!fits)
        {
            return {};
        }
    }
    return std::string(host);
}

std::string fill_hosts(std::string_view text, const links::RewriteHosts& hosts)
{
    std::string out(text);
    out = scan::replace_all(std::move(out), "__KD_FORUM_HOST__", script_host(hosts.forum));
    out = scan::replace_all(std::move(out), "__KD_WIKI_HOST__", script_host(hosts.wiki));
    out = scan::replace_all(std::move(out), "__KD_MAIN_HOST__", script_host(hosts.main));
    return out;
}

bool is_input_follower(char c)
{
    return scan::is_tag_gap(c) || c == '/' || c == '>';
}

std::string autofill_off(std::string body)
{
    constexpr std::string_view attribute = " autocomplete=off";
    const std::string_view in(body);
    // Where the attribute goes, found first so the page is copied once.
    std::vector<std::size_t> inserts;
    for (std::size_t lt = in.find('<'); lt != std::string_view::npos; lt = in.find('<', lt + 1))
    {
        const std::size_t after = lt + 6;
        if (after < in.size() && scan::equals_ascii_nocase_at(in, lt + 1, "input") && is_input_follower(in[after]))
        {
            inserts.push_back(after);
        }
    }
    if (inserts.empty())
    {
        return body;
    }
    std::string out;
    out.reserve(in.size() + inserts.size() * attribute.size());
    std::size_t copied = 0;
    for (const std::size_t at : inserts)
    {
        out.append(in.substr(copied, at - copied));
        out.append(attribute);
        copied = at;
    }
    out.append(in.substr(copied));
    return out;
}

} // namespace

std::string script_element(std::string_view text)
{
    std::string element;
    element.reserve(text.size() + 17);
    element.append("<script>").append(text).append("</script>");
    return element;
}

std::shared_ptr<const PageRewriter> make_page_rewriter(links::RewriteHosts hosts)
{
    auto rewriter = std::make_shared<PageRewriter>();
    const std::string drag_and_menu = script_element(injected::NO_DRAG_JS) + script_element(injected::NO_MENU_JS);
    rewriter->game_shim_block = script_element(fill_hosts(injected::SHIM_JS, hosts)) + drag_and_menu;
    rewriter->shared_shim_block = script_element(fill_hosts(injected::FORUM_SHIM_JS, hosts)) + drag_and_menu;
    rewriter->links = links::make_link_config(std::move(hosts));
    return rewriter;
}

std::string rewrite_game_page(std::string body, std::string_view path, const PageRewriter& rewriter)
{
    const links::LinkConfig& config = *rewriter.links;
    const std::string_view route = path.substr(0, path.find('?'));

    body = links::rewrite_links(std::move(body), config.game, config);
    body = autofill_off(std::move(body));
    body = scan::replace_all(std::move(body), "name=code size=4", "name=code size=6");
    if (route.ends_with("/js/items.js"))
    {
        body = scan::replace_all(std::move(body), "maxlength=2", "maxlength=4");
    }
    if (route.ends_with(".js"))
    {
        for (const std::string* host : {&config.hosts.counter_a, &config.hosts.counter_b})
        {
            if (!host->empty())
            {
                body = scan::replace_all(std::move(body), "src=\"//" + *host + "/", "hidden data-kd-counter=\"");
            }
        }
    }

    bool shims = false;
    if (const auto head = scan::after_open_tag(body, "head"))
    {
        // Relative links of a replayed or engine-fetched page resolve against
        // its real game path.
        const std::string base = "<base href=\"" + config.hosts.local_origin +
                                 std::string(route.empty() ? std::string_view("/") : route) + "\">";
        body = scan::splice(std::move(body), *head, base);
        shims = true;
    }
    for (std::size_t pos = body.find("</"); !shims && pos != std::string::npos; pos = body.find("</", pos + 1))
    {
        shims = scan::closing_tag_at(body, pos, "head");
    }
    if (!shims)
    {
        shims = scan::after_open_tag(body, "html").has_value();
    }
    if (!shims)
    {
        return body;
    }
    const std::size_t start = scan::after_doctype(body);
    return scan::splice(std::move(body), start, rewriter.game_shim_block);
}

std::string inject_shared_shims(std::string body, const PageRewriter& rewriter)
{
    for (const std::string_view tag : {"html", "head", "body"})
    {
        if (scan::after_open_tag(body, tag))
        {
            const std::size_t start = scan::after_doctype(body);
            return scan::splice(std::move(body), start, rewriter.shared_shim_block);
        }
    }
    return body;
}

} // namespace rozuz_ovezoz::proxy::rewrite
