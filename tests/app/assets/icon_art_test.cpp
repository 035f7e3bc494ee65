/*
 * Checks that one icon can be drawn at different sizes without changing its look. The images are
 * flat byte arrays, row by row, with four bytes a pixel and alpha last, and the tests compare them
 * pixel by pixel. A size out of range gives an empty image.
 */
#include "app/assets/icon_art.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/context/context.hpp"

namespace icon_art_test
{

namespace
{

using namespace keldmark_lib;

TEST(IconArt, draws_the_window_icon_at_32_and_refuses_sizes_out_of_range)
{
    const auto window = context::draw_icon();
    const auto drawn = assets::icon_art::draw(context::ICON_SIZE);
    ASSERT_EQ(drawn.size(), window.size());
    // The sizes are asserted equal first, because this form of std::equal trusts the second range
    // to be as long as the first.
    EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), window.begin()));
    for (const int size : {0, -1, assets::icon_art::MAX_SIZE + 1})
    {
        EXPECT_TRUE(assets::icon_art::draw(size).empty()) << size;
    }
    EXPECT_EQ(assets::icon_art::draw(1).size(), 4U);
    EXPECT_EQ(
        assets::icon_art::draw(assets::icon_art::MAX_SIZE).size(),
        std::size_t{assets::icon_art::MAX_SIZE} * assets::icon_art::MAX_SIZE * 4);
}

TEST(IconArt, draws_the_same_shape_larger_with_edges_one_pixel_soft)
{
    const auto small = assets::icon_art::draw(32);
    const auto large = assets::icon_art::draw(128);
    ASSERT_EQ(large.size(), 128U * 128 * 4);
    // Points at the first of a pixel's four bytes. For x 10 and y 12 at size 32 the offset is (12
    // * 32 + 10) * 4 = 1576.
    const auto at = [](const std::vector<std::uint8_t>& image, int size, int x, int y) {
        return &image[(static_cast<std::size_t>(y) * size + x) * 4];
    };
    // Away from the edges each pixel of the small icon is the colour of the
    // large one's matching 4 × 4 block.
    for (const auto& [x, y] : {std::pair{10, 12}, {16, 16}, {28, 16}, {4, 28}, {20, 9}})
    {
        for (int c = 0; c < 4; ++c)
        {
            // The + 2 picks a pixel in the middle of the matching block, so small (10, 12) is
            // compared with large (42, 50). A difference of up to 24 in a channel is accepted.
            EXPECT_LE(std::abs(at(small, 32, x, y)[c] - at(large, 128, x * 4 + 2, y * 4 + 2)[c]), 24)
                << "pixel " << x << "," << y << " channel " << c;
        }
    }
    EXPECT_EQ(at(large, 128, 0, 0)[3], 0) << "the rounded corner is transparent";
    EXPECT_EQ(at(large, 128, 64, 64)[3], 255);
    // The square's straight edge is softened over one pixel, not four.
    int partial = 0;
    // Walks in from the left edge at half height and counts pixels that are neither empty nor
    // solid. An edge merely scaled up by four would give more than one.
    for (int x = 0; x < 8; ++x)
    {
        const auto alpha = at(large, 128, x, 64)[3];
        partial += alpha > 0 && alpha < 255 ? 1 : 0;
    }
    EXPECT_LE(partial, 1);
}

} // namespace

} // namespace icon_art_test
