// A game page through the proxy's rewrite, as it passes to the window. The
// first line is the page's path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/proxy/links.hpp"
#include "rozuz_ovezoz/proxy/rewrite.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace proxy = rozuz_ovezoz::proxy;
    static const auto rewriter =
        proxy::rewrite::make_page_rewriter(proxy::links::rewrite_hosts({}, "vivovir://game.localhost"));
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view path =
        newline == std::string_view::npos ? std::string_view("/main.php") : input.substr(0, newline);
    std::string body(newline == std::string_view::npos ? input : input.substr(newline + 1));
    (void)proxy::rewrite::rewrite_game_page(body, path, *rewriter);
    (void)proxy::rewrite::inject_shared_shims(std::move(body), *rewriter);
    return 0;
}
