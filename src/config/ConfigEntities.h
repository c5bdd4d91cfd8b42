#pragma once
// The entities of the configuration record, addressed by id: streams, devices and device
// maps; channels and the selection; the contents of a channel; camera groups and mosaic
// channels.

#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigGroup.h"
#include "config/ConfigStream.h"
