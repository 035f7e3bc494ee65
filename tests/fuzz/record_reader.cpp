// The shared record reader's JSON readers on any file contents, and the
// order-keeping reader beside nlohmann's own: the same value, or both refuse.
// The repeat-marking reader takes what the lenient one takes, and where no
// name repeats it reads the strict one's value. No reader takes a text with a
// NUL in it (nlohmann's own stops there).

#include "common/record_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/ordered_read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool nul = text.find('\0') != std::string_view::npos;
    if (const auto value = common::record_reader::parse_strict(text))
    {
        (void)common::record_reader::describe_value(*value);
        if (nul)
        {
            std::abort();
        }
    }
    const auto lenient = common::record_reader::parse_lenient(text);
    if (lenient)
    {
        (void)common::record_reader::describe_value(*lenient);
        if (nul)
        {
            std::abort();
        }
    }
    const auto marked = common::record_reader::parse_marking_repeats(text);
    const auto outer = common::record_reader::parse_marking_outer_repeats(text);
    if (marked.has_value() != lenient.has_value() || outer.has_value() != lenient.has_value())
    {
        std::abort();
    }
    if (const auto strict = common::record_reader::parse_strict(text);
        strict && (*strict != *marked || *strict != *outer))
    {
        std::abort();
    }
    const auto ordered = common::ordered_read::parse(text);
    if (ordered && nul)
    {
        std::abort();
    }
    // nlohmann's own reader is quadratic in an object's members: short texts only.
    if (!nul && size < 4096)
    {
        auto own = nlohmann::ordered_json::parse(text, nullptr, false);
        if (own.is_discarded() != !ordered.has_value() || (ordered && *ordered != own))
        {
            std::abort();
        }
    }
    return 0;
}
