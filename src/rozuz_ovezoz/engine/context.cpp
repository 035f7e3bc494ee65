/*
 * Reads the stop token through the runtime handle, testing it for null first.
 */
#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::engine::context
{

rt::StopToken stop_token_of(const EngineContext& context)
{
    return context.runtime ? context.runtime->stop_token() : rt::StopToken{};
}

} // namespace rozuz_ovezoz::engine::context
