#include "rozuz_ovezoz/proxy/rewrite.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <fmt/format.h>

#include "common/cpu.hpp"
#include "rozuz_ovezoz/proxy/injected.hpp"
#include "rozuz_ovezoz/proxy/rewrite_internal.hpp"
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

// Room for what the pipeline splices into a served document after its
// rewrite (hotkeys, banner style, palette), so those splices move bytes
// within the buffer instead of copying the page into a larger one.
constexpr std::size_t ADDITIONS_HEADROOM = 16 * 1024;

bool is_input_follower(char c)
{
    return scan::is_tag_gap(c) || c == '/' || c == '>';
}

constexpr std::string_view INPUT_TAG = "<input";

// The four bytes at `at` as one word, in the processor's order.
std::uint32_t word_at(const char* at)
{
    std::uint32_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Whether `body` holds "<input" (any case) at `lt`, whose "<" is known, and a
// tag gap, "/" or ">" after it; the body holds that byte. Bit 0x20 set in a
// byte lowers an ASCII capital and makes no other byte a lower-case letter,
// so the name takes one load of four bytes and one byte more.
bool input_tag_at(std::string_view body, std::size_t lt)
{
    const char* const at = body.data() + lt;
    return (word_at(at + 1) | 0x20202020U) == word_at("inpu") && (at[5] | 0x20) == 't' && is_input_follower(at[6]);
}

// Right after each input tag among the `candidates`, bits of the places
// from `lt`, ascending. Inline in the scan's loops, which call it at every
// block.
[[gnu::always_inline]] inline void add_input_tags(
    std::string_view body,
    std::size_t lt,
    unsigned candidates,
    std::vector<std::size_t>& places)
{
    for (; candidates != 0; candidates &= candidates - 1)
    {
        const std::size_t at = lt + static_cast<std::size_t>(std::countr_zero(candidates));
        if (input_tag_at(body, at))
        {
            places.push_back(at + INPUT_TAG.size());
        }
    }
}

#if defined(__x86_64__)
// The blocks of thirty-two while the body holds one and an input tag's name
// after it; where the next block starts.
__attribute__((target("avx2"))) std::size_t input_blocks_avx2(std::string_view body, std::vector<std::size_t>& places)
{
    std::size_t lt = 0;
    for (; lt + 32 + INPUT_TAG.size() <= body.size(); lt += 32)
    {
        add_input_tags(body, lt, scan::tag_candidate_bits_avx2(body.data() + lt, 'p'), places);
    }
    return lt;
}
#endif

// Right after every "<input" that a tag gap, "/" or ">" follows: the
// attribute goes first in the tag. Blocks of thirty-two or sixteen places
// are tried at a time, as `vectors` allows, on their "<" and their "p" in
// either case: a page holds an input tag in most rows of a table.
std::vector<std::size_t> autofill_places_by(std::string_view body, common::cpu::Vectors vectors)
{
    std::vector<std::size_t> places;
    // About one field in a row of a table; a page with more grows the list.
    places.reserve(body.size() / 128);
    std::size_t lt = 0;
#if defined(__x86_64__)
    if (vectors == common::cpu::Vectors::Avx2 && common::cpu::has_avx2())
    {
        lt = input_blocks_avx2(body, places);
    }
#endif
#if defined(__SSE2__)
    if (vectors != common::cpu::Vectors::None)
    {
        for (; lt + 16 + INPUT_TAG.size() <= body.size(); lt += 16)
        {
            add_input_tags(body, lt, scan::tag_candidate_bits_sse2(body.data() + lt, 'p'), places);
        }
    }
#endif
    for (; lt + INPUT_TAG.size() < body.size(); ++lt)
    {
        if (body[lt] == '<' && input_tag_at(body, lt))
        {
            places.push_back(lt + INPUT_TAG.size());
        }
    }
    return places;
}

std::vector<std::size_t> autofill_places(std::string_view body)
{
    return autofill_places_by(body, common::cpu::widest_vectors());
}

// The link passes, then autofill off, the wider captcha code field, the item
// quantity fields of the items script and the counter images of scripts.
std::vector<rule_chain::Step> game_page_steps(const links::LinkConfig& config)
{
    std::vector<rule_chain::Step> steps = links::link_steps(config.game, config);
    steps.push_back(rule_chain::insert_step(" autocomplete=off", autofill_places));
    // The link passes insert an address at the start of attribute values,
    // after an "=" or a quote: that makes or breaks no "<input" and changes
    // no byte after one.
    steps.back().sees_through_inserts = true;
    steps.push_back(rule_chain::replace_step("name=code size=4", "name=code size=6"));
    steps.push_back(rule_chain::replace_step("maxlength=2", "maxlength=4"));
    steps.back().route_suffix = "/js/items.js";
    for (const std::string* host : {&config.hosts.counter_a, &config.hosts.counter_b})
    {
        if (!host->empty())
        {
            steps.push_back(rule_chain::replace_step("src=\"//" + *host + "/", "hidden data-kd-counter=\""));
            steps.back().route_suffix = ".js";
        }
    }
    return steps;
}

// Relative links of a replayed or engine-fetched page resolve against its
// real game path.
std::string base_reference(std::string_view route, const links::LinkConfig& config)
{
    return "<base href=\"" + config.hosts.local_origin + std::string(route.empty() ? std::string_view("/") : route) +
           "\">";
}

// The base reference and the shims after the passes of a game page.
std::string add_base_and_shims(std::string body, std::string_view route, const PageRewriter& rewriter)
{
    if (const auto head = scan::after_open_tag(body, "head"))
    {
        const std::string base = base_reference(route, *rewriter.links);
        // The doctype closes at or before the head tag does, so the shims go
        // first; both are written in one copy of the page.
        const std::size_t start = scan::after_doctype(body);
        std::string out;
        out.reserve(body.size() + base.size() + rewriter.game_shim_block.size() + ADDITIONS_HEADROOM);
        out.append(body, 0, start).append(rewriter.game_shim_block);
        out.append(body, start, *head - start).append(base).append(body, *head);
        return out;
    }
    bool shims = false;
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

// How far into a page its head tag is looked for before the passes: a page
// whose head tag opens this early has the passes write it with room for the
// base reference and the shims before it.
constexpr std::size_t HEAD_LOOKAHEAD = 16 * 1024;

// `first`: where the rewriter's own chain finds its replacement texts in the
// page, when the caller found them already (empty: not yet).
std::string game_page_passes(
    std::string_view page,
    std::string_view route,
    const PageRewriter& rewriter,
    rule_chain::Room room,
    std::vector<std::size_t> first = {})
{
    if (rewriter.game_page)
    {
        return rewriter.game_page->apply_view(page, route, room, std::move(first));
    }
    return rule_chain::Chain(game_page_steps(*rewriter.links)).apply_view(page, route, room);
}

// Whether the passes should leave room for the base reference and the shims.
bool head_opens_early(std::string_view page)
{
    return scan::after_open_tag(page.substr(0, HEAD_LOOKAHEAD), "head").has_value();
}

// The passes, the base reference and the shims of a page with an early
// head tag, in one copy of it: the passes leave room for the two before
// the page, and only the bytes before the head tag move back into it.
std::string rewrite_with_head(
    std::string_view page,
    std::string_view route,
    const PageRewriter& rewriter,
    std::vector<std::size_t> first = {})
{
    const std::string base = base_reference(route, *rewriter.links);
    const std::string_view shims = rewriter.game_shim_block;
    const std::size_t room = shims.size() + base.size();
    std::string body =
        game_page_passes(page, route, rewriter, {.front = room, .back = ADDITIONS_HEADROOM}, std::move(first));
    const std::string_view written = std::string_view(body).substr(room);
    const auto head = scan::after_open_tag(written, "head");
    if (!head)
    {
        body.erase(0, room);
        return add_base_and_shims(std::move(body), route, rewriter);
    }
    // The doctype closes at or before the head tag does, so the shims go
    // first. Each piece moves back over room that nothing still to move
    // stands in.
    const std::size_t start = scan::after_doctype(written);
    char* data = body.data();
    std::memmove(data, data + room, start);
    scan::put(data + start, shims);
    std::memmove(data + start + shims.size(), data + room + start, *head - start);
    scan::put(data + *head + shims.size(), base);
    return body;
}

} // namespace

std::string script_element(std::string_view text)
{
    std::string element;
    element.reserve(text.size() + 17);
    element.append("<script>").append(text).append("</script>");
    return element;
}

namespace
{

bool writes_ascii(const PageRewriter& rewriter)
{
    const auto& steps = rewriter.game_page->steps();
    return scan::is_ascii(rewriter.game_shim_block) && scan::is_ascii(base_reference({}, *rewriter.links)) &&
           std::ranges::all_of(steps, [](const rule_chain::Step& step) { return scan::is_ascii(step.replacement); });
}

} // namespace

std::shared_ptr<const PageRewriter> make_page_rewriter(links::RewriteHosts hosts)
{
    auto rewriter = std::make_shared<PageRewriter>();
    const std::string drag_and_menu = script_element(injected::NO_DRAG_JS) + script_element(injected::NO_MENU_JS);
    // One file for every page instead of 7 KB written into each; the digest
    // in its name stands for its text, hosts filled in.
    for (const std::string& text :
         {fill_hosts(injected::SHIM_JS, hosts), std::string(injected::NO_DRAG_JS), std::string(injected::NO_MENU_JS)})
    {
        rewriter->game_shim_script.append("try{").append(text).append("\n}catch(e){}\n");
    }
    rewriter->game_shim_path =
        fmt::format("/__kd/shims-{:016x}.js", std::hash<std::string_view>{}(rewriter->game_shim_script));
    rewriter->game_shim_block = "<script src=\"" + hosts.local_origin + rewriter->game_shim_path + "\"></script>";
    rewriter->shared_shim_block = script_element(fill_hosts(injected::FORUM_SHIM_JS, hosts)) + drag_and_menu;
    rewriter->links = links::make_link_config(std::move(hosts));
    rewriter->game_page = std::make_shared<const rule_chain::Chain>(game_page_steps(*rewriter->links));
    rewriter->writes_ascii = writes_ascii(*rewriter);
    return rewriter;
}

std::string rewrite_game_page(std::string body, std::string_view path, const PageRewriter& rewriter)
{
    const std::string_view route = path.substr(0, path.find('?'));
    if (head_opens_early(body))
    {
        return rewrite_with_head(body, route, rewriter);
    }
    body = rewriter.game_page ? rewriter.game_page->apply(std::move(body), route)
                              : rule_chain::Chain(game_page_steps(*rewriter.links)).apply(std::move(body), route);
    return add_base_and_shims(std::move(body), route, rewriter);
}

std::string rewrite_kept_game_page(
    std::string_view page,
    std::string_view path,
    const PageRewriter& rewriter,
    std::vector<std::size_t> first)
{
    const std::string_view route = path.substr(0, path.find('?'));
    if (head_opens_early(page))
    {
        return rewrite_with_head(page, route, rewriter, std::move(first));
    }
    std::string body = game_page_passes(page, route, rewriter, {}, std::move(first));
    return add_base_and_shims(std::move(body), route, rewriter);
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

namespace detail
{

std::vector<std::size_t> autofill_places(std::string_view body, common::cpu::Vectors vectors)
{
    return autofill_places_by(body, vectors);
}

} // namespace detail

} // namespace rozuz_ovezoz::proxy::rewrite
