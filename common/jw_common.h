#pragma once

// The editor kit's public header.

#include "jw_art.h"
#include "jw_look.h"
#include "jw_editor.h"
#include "jw_knob.h"
#include "jw_periphery.h"
