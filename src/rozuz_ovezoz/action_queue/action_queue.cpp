#include "rozuz_ovezoz/action_queue/action_queue.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <variant>

#include "rozuz_ovezoz/action_queue/queued_variant.hpp"

namespace rozuz_ovezoz::action_queue
{

namespace
{

// Logs and the busy texts tell kinds apart by their labels, so no two kinds
// of the variant share one.
template <std::size_t... I>
constexpr bool labels_distinct(std::index_sequence<I...>)
{
    constexpr std::array<std::string_view, sizeof...(I)> labels{
        std::variant_alternative_t<I, QueuedActionVariant>::KIND.label...};
    for (std::size_t i = 0; i < labels.size(); ++i)
    {
        for (std::size_t j = i + 1; j < labels.size(); ++j)
        {
            if (labels[i] == labels[j])
            {
                return false;
            }
        }
    }
    return true;
}

static_assert(labels_distinct(std::make_index_sequence<std::variant_size_v<QueuedActionVariant>>{}));

} // namespace

} // namespace rozuz_ovezoz::action_queue
