#include "rozuz_ovezoz/rozuz_ovezoz.hpp"
