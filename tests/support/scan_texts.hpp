#pragma once

// Texts for the suites that hold the block widths of a byte scan to one
// another. Each stops at the test's first failure, so that a broken scan
// prints one text, not thousands.

#include <cstddef>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace test_support
{

// Calls `each(text, filler)` with `piece` at every place of texts of each
// of the `fillers`, from the piece's own length up to `longest` bytes: at the
// very start, across the seams of the blocks of sixteen and thirty-two, and
// in the last bytes after the whole blocks.
template <typename Each>
void each_placement(std::string_view piece, std::initializer_list<char> fillers, std::size_t longest, Each&& each)
{
    for (const char filler : fillers)
    {
        for (std::size_t size = piece.size(); size <= longest; ++size)
        {
            for (std::size_t at = 0; at + piece.size() <= size; ++at)
            {
                std::string text(size, filler);
                text.replace(at, piece.size(), piece);
                each(text, filler);
                if (::testing::Test::HasFailure())
                {
                    return;
                }
            }
        }
    }
}

// Calls `each(text)` with `rounds` texts of up to sixty `parts` glued
// together, picked at random from a fixed seed, so that a block often holds
// several places at once.
template <typename Each>
void each_glued_text(std::span<const std::string_view> parts, int rounds, Each&& each)
{
    std::mt19937 random(20261229);
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    std::uniform_int_distribution<int> count(0, 60);
    for (int round = 0; round < rounds; ++round)
    {
        std::string text;
        for (int i = count(random); i > 0; --i)
        {
            text += parts[pick(random)];
        }
        each(text);
        if (::testing::Test::HasFailure())
        {
            return;
        }
    }
}

} // namespace test_support
