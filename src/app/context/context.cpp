#include "app/context/context.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/assets/icon_art.hpp"
#include "app/shell/version.hpp"
#include "platform/webview/webview.hpp"

namespace keldmark_lib::context
{

Icon draw_icon()
{
    const auto pixels = assets::icon_art::draw(ICON_SIZE);
    Icon icon{};
    std::copy(pixels.begin(), pixels.end(), icon.begin());
    return icon;
}

AppContext generate_context()
{
    const auto sources = window::csp::sources_for(platform::webview::Origins{
        .front_end = fmt::format("{}://{}", platform::webview::SCHEME, platform::webview::FRONT_END_HOST),
        .content = fmt::format("{}://{}", platform::webview::SCHEME, platform::webview::CONTENT_HOST),
    });
    return AppContext{
        .config =
            AppConfig{
                .product_name = "Keldmark",
                .version = std::string(shell::version::VERSION),
                .identifier = "com.vantolpe.keldmark",
                .front_end_location = "../build",
                .development_url = "http://localhost:1420/",
                .bundle_icons =
                    {"icons/32x32.png",
                     "icons/128x128.png",
                     "icons/128x128@2x.png",
                     "icons/icon.icns",
                     "icons/icon.ico"},
                .release_policy = window::csp::release_policy(sources),
                .development_policy = window::csp::development_policy(sources),
            },
        .assets = &assets::app_assets::embedded_assets(),
        .default_window_icon = draw_icon(),
        .package =
            PackageInfo{
                .name = "Keldmark",
                .version = SemanticVersion{.major = 1, .minor = 1, .patch = 9},
                .internal_name = "keldmark",
                .authors = "you",
                .description = "A desktop application",
            },
    };
}

} // namespace keldmark_lib::context
