#pragma once

// A temporary folder for one test, removed with everything in it afterwards.

#include <filesystem>
#include <string>

namespace test_support
{

class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const
    {
        return root_;
    }

    [[nodiscard]] std::filesystem::path path(const std::string& relative) const
    {
        return root_ / relative;
    }

    // Writes bytes to a file below the root, creating its folders.
    void write(const std::string& relative, const std::string& bytes) const;
    [[nodiscard]] std::string read(const std::string& relative) const;

private:
    std::filesystem::path root_;
};

} // namespace test_support
