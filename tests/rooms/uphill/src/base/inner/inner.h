#pragma once

inline int inner_value() { return 2; }
