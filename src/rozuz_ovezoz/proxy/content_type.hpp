#pragma once

// The Content-Type readers under the proxy's names; the asset cache, below the
// proxy, reads the same values.

#include "rozuz_ovezoz/proxy/upstream_content_type.hpp"

namespace rozuz_ovezoz::proxy::content_type
{

using rozuz_ovezoz::proxy::upstream_content_type::clean_content_type;
using rozuz_ovezoz::proxy::upstream_content_type::is_html_response;
using rozuz_ovezoz::proxy::upstream_content_type::is_passthrough_content;

} // namespace rozuz_ovezoz::proxy::content_type
