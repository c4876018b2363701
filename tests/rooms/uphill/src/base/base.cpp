#include "base/base.h"
#include "top/top.h"

int base_value() { return top_value(); }
