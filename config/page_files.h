#pragma once

#include "config/packed_files.h"

namespace lrv::config {

// The built page, packed at build time (generated).
const PackedFiles& packed_page_files();

}  // namespace lrv::config
