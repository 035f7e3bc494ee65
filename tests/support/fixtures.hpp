#pragma once

// Fixture files under tests/fixtures, read as raw bytes (game pages are
// windows-1251 and must reach the readers untouched).

#include <filesystem>
#include <string>

namespace test_support
{

[[nodiscard]] std::filesystem::path fixture_path(const std::string& relative);

// A file of the checkout, by its path from the checkout's root.
[[nodiscard]] std::filesystem::path source_path(const std::string& relative);

// Fails the calling test (and returns "") when the file cannot be read.
[[nodiscard]] std::string load_fixture(const std::string& relative);

} // namespace test_support
