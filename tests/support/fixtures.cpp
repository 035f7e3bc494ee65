/*
 * Joins relative paths to the fixtures or source directory and reads a whole fixture as bytes.
 */
#include "support/fixtures.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace test_support
{

std::filesystem::path fixture_path(const std::string& relative)
{
    // An absolute argument replaces the base directory, as operator/ does for paths.
    return std::filesystem::path(KELDMARK_FIXTURES_DIR) / relative;
}

std::filesystem::path source_path(const std::string& relative)
{
    return std::filesystem::path(KELDMARK_SOURCE_DIR) / relative;
}

std::string load_fixture(const std::string& relative)
{
    std::ifstream in(fixture_path(relative), std::ios::binary);
    if (!in)
    {
        // ADD_FAILURE is not fatal: the test runs on with the empty string.
        ADD_FAILURE() << "cannot read fixture " << fixture_path(relative);
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace test_support
