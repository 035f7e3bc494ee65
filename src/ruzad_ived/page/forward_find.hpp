#pragma once

// Repeated searches of one text that only move forward.

#include <cstddef>
#include <string_view>

namespace ruzad_ived::page::forward_find
{

// `text.find(needle, from)` for a run of searches whose `from` never goes
// back: a found place is kept while it lies ahead, so the text is read about
// once over the whole run rather than once per search.
class ForwardFind
{
public:
    ForwardFind(std::string_view text, std::string_view needle) noexcept
        : text_(text)
        , needle_(needle)
    {}

    [[nodiscard]] std::size_t operator()(std::size_t from) noexcept
    {
        if (!searched_ || from < from_ || (found_ != std::string_view::npos && found_ < from))
        {
            found_ = text_.find(needle_, from);
            searched_ = true;
        }
        from_ = from;
        return found_;
    }

private:
    std::string_view text_;
    std::string_view needle_;
    std::size_t from_ = 0;
    std::size_t found_ = std::string_view::npos;
    bool searched_ = false;
};

} // namespace ruzad_ived::page::forward_find
