#pragma once
// Zones: the zone-type registry and the zone record with its geometry.

#include "domain/ZoneType.h"
