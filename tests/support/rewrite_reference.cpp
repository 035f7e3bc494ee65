/*
 * Rewrites pages as plain strings, one full pass after another, each pass taking the body by value
 * and handing back either the same string or a rebuilt copy. The wiki and game page functions both
 * go through reference_rewrite_links, which rests on reference_replace_all and the root-relative
 * prefixing. Later passes see the text that earlier ones put in, so their order is part of the
 * result. Lazy loading is a separate entry point that the others do not call.
 */
#include "support/rewrite_reference.hpp"

#include <vector>

#include "rozuz_ovezoz/proxy/scan.hpp"

namespace test_support::rewrite_reference
{

namespace
{

namespace scan = rozuz_ovezoz::proxy::scan;
using rozuz_ovezoz::proxy::links::LinkConfig;
using rozuz_ovezoz::proxy::links::LinkProfile;
using rozuz_ovezoz::proxy::links::TextPair;

bool is_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Takes the index of an "=" and returns the index of the "/" that begins a root-relative value:
// for src="/a.png" the "=" is at 3 and the result is 5. A value starting with "//" names another
// host and gives nothing. Spaces around the "=" are not skipped, so src = "/a" gives nothing
// either.
std::optional<std::size_t> root_relative_value(std::string_view body, std::size_t eq)
{
    for (const std::string_view name : {"src", "href", "action", "background"})
    {
        if (eq < name.size() || !scan::equals_ascii_nocase_at(body, eq - name.size(), name))
        {
            continue;
        }
        const std::size_t start = eq - name.size();
        // A letter or digit before the name means a longer word: "xsrc=" is passed over, while
        // "data-src=" still counts.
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
    // Positions were collected from the untouched body, so inserted prefixes are never scanned
    // themselves. The slash stays behind the prefix: href=/a with prefix P becomes href=P/a.
    std::string out;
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

// What must follow "<input" for it to be the whole tag name; "<inputs" is kept out this way.
bool is_input_follower(char c)
{
    return scan::is_tag_gap(c) || c == '/' || c == '>';
}

std::string autofill_off(std::string body)
{
    constexpr std::string_view attribute = " autocomplete=off";
    const std::string_view in(body);
    std::vector<std::size_t> inserts;
    for (std::size_t lt = in.find('<'); lt != std::string_view::npos; lt = in.find('<', lt + 1))
    {
        // 6 is the length of "<input", so the attribute lands right after the tag name: "<input
        // name=a>" becomes "<input autocomplete=off name=a>".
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

std::string reference_replace_all(
    std::string body,
    std::string_view needle,
    std::string_view replacement,
    std::optional<char> skip)
{
    // An empty needle would match everywhere without moving on, and the loop below would not end.
    if (needle.empty() || needle.size() > body.size())
    {
        return body;
    }
    const std::string_view in(body);
    const auto next_match = [&](std::size_t from) {
        // A match refused because of `skip` resumes one character later, not a needle's length, so
        // an overlapping match is still found: needle "aa" with skip 'a' in "aaab" is refused at 0
        // and taken at 1. A match at the very end of the body has no follower and is taken.
        for (std::size_t at = in.find(needle, from); at != std::string_view::npos; at = in.find(needle, at + 1))
        {
            const std::size_t after = at + needle.size();
            if (!skip || after >= in.size() || in[after] != *skip)
            {
                return at;
            }
        }
        return std::string_view::npos;
    };
    std::string out;
    std::size_t copied = 0;
    bool changed = false;
    // The search continues behind the match in the input, so replacements are not searched again
    // and replacing "a" with "aa" ends.
    for (std::size_t at = next_match(0); at != std::string_view::npos; at = next_match(at + needle.size()))
    {
        out.append(in.substr(copied, at - copied));
        out.append(replacement);
        copied = at + needle.size();
        changed = true;
    }
    if (!changed)
    {
        return body;
    }
    out.append(in.substr(copied));
    return out;
}

std::string reference_rewrite_links(std::string body, const LinkProfile& profile, const LinkConfig& config)
{
    // Protected texts are swapped for their second form before the other passes and swapped back
    // at the end, so those passes cannot match inside them. Only pairs whose first form was found
    // are restored; otherwise a second form that the page had on its own would be changed.
    std::vector<const TextPair*> shielded;
    for (const auto& pair : profile.protected_texts)
    {
        if (body.find(pair.first) != std::string::npos)
        {
            body = reference_replace_all(std::move(body), pair.first, pair.second);
            shielded.push_back(&pair);
        }
    }
    for (const auto& [text, replacement] : config.image_table)
    {
        body = reference_replace_all(std::move(body), text, replacement);
    }
    for (const auto& [text, replacement] : profile.replacements)
    {
        body = reference_replace_all(std::move(body), text, replacement);
    }
    // Runs after the replacements, so a root-relative value that they produce gets the prefix too.
    body = prefix_root_relative(std::move(body), config.hosts.local_origin + profile.local_prefix);
    if (profile.chat_links)
    {
        for (const auto& rule : config.chat_rules)
        {
            // With '/' as `skip`, a rule's text that is directly followed by a slash stays as it
            // is.
            body = reference_replace_all(std::move(body), rule.text, rule.replacement, '/');
        }
    }
    for (const TextPair* pair : shielded)
    {
        body = reference_replace_all(std::move(body), pair->second, pair->first);
    }
    return body;
}

std::string reference_rewrite_wiki_page(std::string body, const LinkConfig& config)
{
    // These rules see the page first; the link passes then work on their output.
    for (const auto& rule : config.wiki_rules)
    {
        body = reference_replace_all(std::move(body), rule.text, rule.replacement, rule.skip);
    }
    return reference_rewrite_links(std::move(body), config.wiki, config);
}

std::string reference_rewrite_game_page(
    std::string body,
    std::string_view path,
    const rozuz_ovezoz::proxy::rewrite::PageRewriter& rewriter)
{
    const LinkConfig& config = *rewriter.links;
    // Without a "?" find gives npos and the whole path is kept; "/js/items.js?v=2" gives
    // "/js/items.js", so the suffix tests below ignore the query.
    const std::string_view route = path.substr(0, path.find('?'));

    body = reference_rewrite_links(std::move(body), config.game, config);
    body = autofill_off(std::move(body));
    body = reference_replace_all(std::move(body), "name=code size=4", "name=code size=6");
    if (route.ends_with("/js/items.js"))
    {
        body = reference_replace_all(std::move(body), "maxlength=2", "maxlength=4");
    }
    if (route.ends_with(".js"))
    {
        for (const std::string* host : {&config.hosts.counter_a, &config.hosts.counter_b})
        {
            // An empty host would leave the needle src="/// and match addresses that belong to no
            // counter.
            if (!host->empty())
            {
                // The match ends after the host's slash, so the rest of the address and its
                // closing quote close the new attribute: src="//HOST/x.js" becomes hidden
                // data-kd-counter="x.js", and the element has no src to load.
                body = reference_replace_all(std::move(body), "src=\"//" + *host + "/", "hidden data-kd-counter=\"");
            }
        }
    }

    // Set when the body looks like a document: an opening head tag, else a closing one, else an
    // opening html tag. A body with none of these is returned without the shim block, and only an
    // opening head tag brings in the base tag.
    bool shims = false;
    if (const auto head = scan::after_open_tag(body, "head"))
    {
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
    // Measured after the base tag went in, so the offset fits the body as it now stands.
    const std::size_t start = scan::after_doctype(body);
    return scan::splice(std::move(body), start, rewriter.game_shim_block);
}

std::string reference_add_lazy_loading(std::string body, const rozuz_ovezoz::proxy::links::LinkConfig& config)
{
    namespace links = rozuz_ovezoz::proxy::links;
    // A page without this text is returned unchanged, whatever prefixes the configuration lists.
    if (body.find("/__img") == std::string::npos)
    {
        return body;
    }
    const std::string_view in(body);
    std::string out;
    std::size_t copied = 0;
    bool changed = false;
    for (std::size_t lt = in.find('<'); lt != std::string_view::npos; lt = in.find('<', lt + 1))
    {
        // A tag gap must follow the name, so "<image" and a bare "<img>" are passed over.
        if (!scan::equals_ascii_nocase_at(in, lt + 1, "img") || lt + 4 >= in.size() || !scan::is_tag_gap(in[lt + 4]))
        {
            continue;
        }
        const std::size_t tag_start = lt + 4;
        const std::size_t close = in.find('>', tag_start);
        // A tag that is never closed runs to the end of the body. Offsets found in `tag` count
        // from `tag_start`, not from the body's start.
        const std::string_view tag =
            in.substr(tag_start, close == std::string_view::npos ? std::string_view::npos : close - tag_start);
        const auto src = links::find_attribute_value(tag, "src");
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
        // An image that already has a loading attribute keeps its own.
        if (!local || links::find_attribute_value(tag, "loading"))
        {
            continue;
        }
        changed = true;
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

} // namespace test_support::rewrite_reference
