// A game page through the proxy's rewrite, as it passes to the window. The
// first line is the page's path. Each rewrite must give what the sequential
// reference gives, byte for byte, and so must the lazy-loading pass on the
// page and on its rewrite.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/proxy/links.hpp"
#include "rozuz_ovezoz/proxy/rewrite.hpp"
#include "support/rewrite_reference.hpp"

namespace
{

void same(const std::string& chained, const std::string& sequential)
{
    if (chained != sequential)
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace proxy = rozuz_ovezoz::proxy;
    namespace reference = test_support::rewrite_reference;
    static const auto rewriter =
        proxy::rewrite::make_page_rewriter(proxy::links::rewrite_hosts({}, "vivovir://game.localhost"));
    const proxy::links::LinkConfig& config = *rewriter->links;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view path =
        newline == std::string_view::npos ? std::string_view("/main.php") : input.substr(0, newline);
    std::string body(newline == std::string_view::npos ? input : input.substr(newline + 1));
    const std::string expected = reference::reference_rewrite_game_page(body, path, *rewriter);
    same(proxy::rewrite::rewrite_game_page(body, path, *rewriter), expected);
    same(proxy::rewrite::rewrite_kept_game_page(body, path, *rewriter), expected);
    same(proxy::links::add_lazy_loading(body, config), reference::reference_add_lazy_loading(body, config));
    same(proxy::links::add_lazy_loading(expected, config), reference::reference_add_lazy_loading(expected, config));
    same(
        proxy::links::rewrite_links(body, config.forum, config),
        reference::reference_rewrite_links(body, config.forum, config));
    same(proxy::links::rewrite_wiki_page(body, config), reference::reference_rewrite_wiki_page(body, config));
    (void)proxy::rewrite::inject_shared_shims(std::move(body), *rewriter);
    return 0;
}
