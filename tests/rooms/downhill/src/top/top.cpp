#include <vector>

#include "base/inner/inner.h"
#include "elsewhere/not_a_room.h"
#include "top/top.h"

int top_value() { return inner_value(); }
