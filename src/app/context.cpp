#include "app/context.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/version.hpp"
#include "platform/webview/webview.hpp"

namespace keldmark_lib::context
{

namespace
{

struct Point
{
    double x;
    double y;
};

double distance_to_segment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Coverage of a shape whose edge lies at `distance` 0, softened over one pixel.
double coverage(double distance)
{
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

} // namespace

Icon draw_icon()
{
    // A gold K on a rounded night-blue square.
    Icon icon{};
    constexpr double radius = 7.0;
    constexpr double half_stroke = 2.0;
    const Point stem_top{10.5, 7.5};
    const Point stem_bottom{10.5, 24.5};
    const Point joint{11.5, 16.5};
    const Point arm_top{22.5, 7.5};
    const Point leg_bottom{22.5, 24.5};
    for (int y = 0; y < ICON_SIZE; ++y)
    {
        for (int x = 0; x < ICON_SIZE; ++x)
        {
            const Point p{x + 0.5, y + 0.5};
            // Distance outside the rounded square.
            const double qx = std::max(std::abs(p.x - 16.0) - (16.0 - radius), 0.0);
            const double qy = std::max(std::abs(p.y - 16.0) - (16.0 - radius), 0.0);
            const double square = coverage(std::hypot(qx, qy) - radius);
            const double letter = std::max(
                {coverage(distance_to_segment(p, stem_top, stem_bottom) - half_stroke),
                 coverage(distance_to_segment(p, joint, arm_top) - half_stroke),
                 coverage(distance_to_segment(p, joint, leg_bottom) - half_stroke)});
            const double shade = 1.0 - 0.25 * (p.y / ICON_SIZE);
            const double r = (0x17 * shade) * (1 - letter) + 0xf2 * letter;
            const double g = (0x32 * shade) * (1 - letter) + 0xb8 * letter;
            const double b = (0x4a * shade) * (1 - letter) + 0x4b * letter;
            auto* pixel = &icon[static_cast<std::size_t>(y * ICON_SIZE + x) * 4];
            pixel[0] = static_cast<std::uint8_t>(std::lround(r));
            pixel[1] = static_cast<std::uint8_t>(std::lround(g));
            pixel[2] = static_cast<std::uint8_t>(std::lround(b));
            pixel[3] = static_cast<std::uint8_t>(std::lround(255 * square));
        }
    }
    return icon;
}

AppContext generate_context()
{
    const auto sources = csp::sources_for(platform::webview::Origins{
        .front_end = fmt::format("{}://{}", platform::webview::SCHEME, platform::webview::FRONT_END_HOST),
        .content = fmt::format("{}://{}", platform::webview::SCHEME, platform::webview::CONTENT_HOST),
    });
    return AppContext{
        .config =
            AppConfig{
                .product_name = "Keldmark",
                .version = std::string(version::VERSION),
                .identifier = "com.vantolpe.keldmark",
                .front_end_location = "../build",
                .development_url = "http://localhost:1420/",
                .bundle_icons =
                    {"icons/32x32.png",
                     "icons/128x128.png",
                     "icons/128x128@2x.png",
                     "icons/icon.icns",
                     "icons/icon.ico"},
                .release_policy = csp::release_policy(sources),
                .development_policy = csp::development_policy(sources),
            },
        .assets = &app_assets::embedded_assets(),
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
