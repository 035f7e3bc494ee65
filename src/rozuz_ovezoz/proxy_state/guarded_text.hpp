#pragma once

// The session's secrets use the guarded text of `common`.

#include "common/guarded_text.hpp"

namespace rozuz_ovezoz::proxy_state::guarded_text
{

using common::guarded_text::GuardedText;

} // namespace rozuz_ovezoz::proxy_state::guarded_text
