#pragma once

// Building the upstream client: the builders live with the proxy state, which
// builds and replaces the client, and keep their `upstream::` names there.

#include "rozuz_ovezoz/proxy_state/client_builder.hpp"
