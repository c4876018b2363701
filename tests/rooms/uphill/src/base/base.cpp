#include "base/base.h"

#include "base/inner/inner.h"
#include "top/top.h"

int base_value() { return top_value() + inner_value(); }
