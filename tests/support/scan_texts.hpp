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

#include "common/cpu.hpp"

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

// The places `scan(text, vectors)` finds at each block width against the
// ones it finds reading one byte at a time. (Without AVX2 the widest is SSE2
// again.)
template <typename Scan>
void expect_widths_agree(std::string_view text, Scan&& scan)
{
    using common::cpu::Vectors;
    const auto places = scan(text, Vectors::None);
    for (const Vectors vectors : {Vectors::Sse2, Vectors::Avx2})
    {
        ASSERT_EQ(scan(text, vectors), places) << "width " << static_cast<int>(vectors) << " in \"" << text << "\"";
    }
}

// A piece of text for a scan, and how many places it holds among blanks.
struct ScanPiece
{
    std::string_view text;
    std::size_t places;
};

// Each of `pieces` at every place of texts up to three wide blocks long
// (`each_placement`) among each of the `fillers`: `agree(text)` holds the
// block widths to one another, and among blanks `count(text)` finds the
// piece's own places.
template <typename Agree, typename Count>
void expect_pieces_at_every_place(
    std::span<const ScanPiece> pieces,
    std::initializer_list<char> fillers,
    Agree&& agree,
    Count&& count)
{
    for (const auto& [piece, places] : pieces)
    {
        each_placement(piece, fillers, 100, [&](const std::string& text, char filler) {
            agree(text);
            if (filler == ' ')
            {
                ASSERT_EQ(count(text), places) << "\"" << text << "\"";
            }
        });
        if (::testing::Test::HasFailure())
        {
            return;
        }
    }
}

} // namespace test_support
