#include "ruzad_ived/ruzad_ived.hpp"
