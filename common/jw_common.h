#pragma once

// The editor kit's public header.

#include "jw_art.h"
