#pragma once

// The rewrite of game documents so that they work in the client's single frame
// on the local scheme: links made local, a base reference to the real game
// path, autofill off, a wider captcha field, inert statistics counters, and
// the shim block that stands in for the game's frameset, dialogs and popups.
//
// Everything works on the raw windows-1251 bytes; nothing is decoded. A body
// that offers nothing to change comes back as the same buffer. A
// `PageRewriter` is built once per local origin and shared read-only by every
// request.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rozuz_ovezoz/proxy/links.hpp"
#include "rozuz_ovezoz/proxy/rule_chain.hpp"

namespace rozuz_ovezoz::proxy::rewrite
{

struct PageRewriter
{
    std::shared_ptr<const links::LinkConfig> links;
    // The one script element that loads `game_shim_script` from the local
    // origin, at `game_shim_path`.
    std::string game_shim_block;
    // SHIM, NO_DRAG and NO_MENU, one after the other; each runs even when one
    // before it throws.
    std::string game_shim_script;
    // "/__kd/shims-<digest>.js": the path changes with the script, so the web
    // view may keep it for as long as it likes.
    std::string game_shim_path;
    // FORUM_SHIM, NO_DRAG and NO_MENU.
    std::string shared_shim_block;
    // The passes of `rewrite_game_page` before the base reference and shims.
    std::shared_ptr<const rule_chain::Chain> game_page;
    // Whether every text that `rewrite_kept_game_page` writes into a page
    // (the passes' replacements and insertions, the shims and the base
    // reference up to its route) is ASCII: then a run of other bytes in a
    // rewritten page was in the page as it came.
    bool writes_ascii = false;
};

[[nodiscard]] std::shared_ptr<const PageRewriter> make_page_rewriter(links::RewriteHosts hosts);

// For main- and image-host answers. `path` is the effective request path
// (replay prefix stripped), with or without its query.
[[nodiscard]] std::string rewrite_game_page(std::string body, std::string_view path, const PageRewriter& rewriter);
// The same for a page the caller keeps: it is only read, and copied only
// when no pass changes it. `first`, where the caller found the game page
// texts already, is what `rewriter.game_page->needles().find_first(page)`
// gives; empty, the passes find them.
[[nodiscard]] std::string rewrite_kept_game_page(
    std::string_view page,
    std::string_view path,
    const PageRewriter& rewriter,
    std::vector<std::size_t> first = {});

// For forum and wiki pages, after their link rewrite.
[[nodiscard]] std::string inject_shared_shims(std::string body, const PageRewriter& rewriter);

// `<script>` + text + `</script>`.
[[nodiscard]] std::string script_element(std::string_view text);

} // namespace rozuz_ovezoz::proxy::rewrite
