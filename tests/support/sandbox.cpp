/*
 * Creates a uniquely named directory under the system's temporary path and removes it with its
 * contents on destruction; write() and read() resolve their paths against it.
 */
#include "support/sandbox.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support
{

Sandbox::Sandbox()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "keldmark-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("sandbox: mkdtemp failed");
    }
    root_ = pattern;
}

Sandbox::~Sandbox()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void Sandbox::write(const std::string& relative, const std::string& bytes) const
{
    auto target = root_ / relative;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Sandbox::read(const std::string& relative) const
{
    std::ifstream in(root_ / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace test_support
