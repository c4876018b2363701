#pragma once

#include "base/base.h"

inline int inner_value() { return base_value() + 1; }
