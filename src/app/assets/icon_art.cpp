#include "app/assets/icon_art.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace keldmark_lib::assets::icon_art
{

namespace
{

// The shape is laid out on a 32-unit square.
constexpr double UNITS = 32.0;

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

// Coverage of a shape whose edge lies at `distance` 0 (in pixels), softened
// over one pixel whatever the size.
double coverage(double distance)
{
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

} // namespace

std::vector<std::uint8_t> draw(int size)
{
    if (size < 1 || size > MAX_SIZE)
    {
        return {};
    }
    // A gold K on a rounded night-blue square.
    constexpr double radius = 7.0;
    constexpr double half_stroke = 2.0;
    const Point stem_top{10.5, 7.5};
    const Point stem_bottom{10.5, 24.5};
    const Point joint{11.5, 16.5};
    const Point arm_top{22.5, 7.5};
    const Point leg_bottom{22.5, 24.5};
    const double scale = size / UNITS; // pixels per unit
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const Point p{(x + 0.5) / scale, (y + 0.5) / scale};
            // Distance outside the rounded square.
            const double qx = std::max(std::abs(p.x - 16.0) - (16.0 - radius), 0.0);
            const double qy = std::max(std::abs(p.y - 16.0) - (16.0 - radius), 0.0);
            const double square = coverage((std::hypot(qx, qy) - radius) * scale);
            const double letter = std::max(
                {coverage((distance_to_segment(p, stem_top, stem_bottom) - half_stroke) * scale),
                 coverage((distance_to_segment(p, joint, arm_top) - half_stroke) * scale),
                 coverage((distance_to_segment(p, joint, leg_bottom) - half_stroke) * scale)});
            const double shade = 1.0 - 0.25 * (p.y / UNITS);
            const double r = (0x17 * shade) * (1 - letter) + 0xf2 * letter;
            const double g = (0x32 * shade) * (1 - letter) + 0xb8 * letter;
            const double b = (0x4a * shade) * (1 - letter) + 0x4b * letter;
            auto* pixel =
                &pixels
                    [(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)) * 4];
            pixel[0] = static_cast<std::uint8_t>(std::lround(r));
            pixel[1] = static_cast<std::uint8_t>(std::lround(g));
            pixel[2] = static_cast<std::uint8_t>(std::lround(b));
            pixel[3] = static_cast<std::uint8_t>(std::lround(255 * square));
        }
    }
    return pixels;
}

} // namespace keldmark_lib::assets::icon_art
