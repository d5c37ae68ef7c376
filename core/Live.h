#pragma once

// Live sharing's sessions and the hub that routes streams to them.
#include "core/LiveHub.h"
#include "core/LiveSession.h"
