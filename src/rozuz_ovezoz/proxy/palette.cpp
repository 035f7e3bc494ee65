/*
 * Builds one block of two style elements and a script, and splices it into a page at the place
 * scan::head_or_body_close finds. The fixed stylesheet and script are shrunk once per process and
 * shared; only the variables rule differs between blocks.
 */
#include "rozuz_ovezoz/proxy/palette.hpp"

#include "rozuz_ovezoz/proxy/injected.hpp"
#include "rozuz_ovezoz/proxy/scan.hpp"

namespace rozuz_ovezoz::proxy::palette
{

namespace
{

struct Texts
{
    std::string css;
    std::string script;
};

const Texts& texts()
{
    static const Texts once{
        .css = minify_asset_text(injected::GAME_DARK_CSS),
        .script = "<script>" + minify_asset_text(injected::GAME_PALETTE_JS) + "</script>"};
    return once;
}

std::string_view trim(std::string_view line)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!line.empty() && blank(line.front()))
    {
        line.remove_prefix(1);
    }
    while (!line.empty() && blank(line.back()))
    {
        line.remove_suffix(1);
    }
    return line;
}

} // namespace

std::string minify_asset_text(std::string_view text)
{
    std::string bare;
    bare.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
    {
        const std::size_t open = text.find("/*", pos);
        if (open == std::string_view::npos)
        {
            bare.append(text.substr(pos));
            break;
        }
        bare.append(text.substr(pos, open - pos));
        const std::size_t close = text.find("*/", open + 2);
        if (close == std::string_view::npos)
        {
            break;
        }
        pos = close + 2;
    }
    std::string out;
    out.reserve(bare.size());
    std::string_view rest(bare);
    while (!rest.empty())
    {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.empty() || line.starts_with("//"))
        {
            continue;
        }
        if (!out.empty())
        {
            out.push_back('\n');
        }
        out.append(line);
    }
    return out;
}

// An empty rule sets media to "not all", which matches nothing, so the fixed styles are present
// but inactive. The 80 spare bytes cover the markup, at most 73.
SharedBlock build_game_palette_block(std::string_view vars_rule)
{
    const Texts& fixed = texts();
    std::string block;
    block.reserve(vars_rule.size() + fixed.css.size() + fixed.script.size() + 80);
    block.append("<style id=\"kd-gp-vars\">").append(vars_rule).append("</style>");
    block.append("<style id=\"kd-gp\" media=\"").append(vars_rule.empty() ? "not all" : "all").append("\">");
    block.append(fixed.css).append("</style>");
    block.append(fixed.script);
    return std::make_shared<const std::string>(std::move(block));
}

SharedBlock default_game_palette_block()
{
    static const SharedBlock off = build_game_palette_block("");
    return off;
}

// A page without such a place is returned unchanged.
std::string apply_game_palette(std::string body, const std::string& block)
{
    const auto at = scan::head_or_body_close(body);
    if (!at)
    {
        return body;
    }
    return scan::splice(std::move(body), *at, block);
}

} // namespace rozuz_ovezoz::proxy::palette
