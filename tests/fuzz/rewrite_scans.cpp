// The rewrite's two place scans, the root-relative values and the input
// tags, and the lazy-loading scan of local images, at each block width they
// take: every width must find the places that the one by one reading finds,
// in the same order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/cpu.hpp"
#include "rozuz_ovezoz/proxy/links_internal.hpp"
#include "rozuz_ovezoz/proxy/rewrite_internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace proxy = rozuz_ovezoz::proxy;
    using common::cpu::Vectors;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto equals = proxy::links::detail::slash_value_equals(body, Vectors::None);
    const auto values = proxy::links::detail::root_relative_places(body, Vectors::None);
    const auto tags = proxy::rewrite::detail::autofill_places(body, Vectors::None);
    static const auto config =
        proxy::links::make_link_config(proxy::links::rewrite_hosts({}, "vivovir://game.localhost"));
    const auto images = proxy::links::detail::lazy_loading_places(body, *config, Vectors::None);
    for (const Vectors vectors : {Vectors::Sse2, Vectors::Avx2})
    {
        if (proxy::links::detail::slash_value_equals(body, vectors) != equals ||
            proxy::links::detail::root_relative_places(body, vectors) != values ||
            proxy::rewrite::detail::autofill_places(body, vectors) != tags ||
            proxy::links::detail::lazy_loading_places(body, *config, vectors) != images)
        {
            std::abort();
        }
    }
    return 0;
}
