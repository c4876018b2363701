#pragma once

#include "host/service_registry.h"

namespace lrv::host {

// "fs": exists, mkdir, read_text_file, remove, write_text_file on paths the
// call's scope admits ({path, options?}; write_text_file also {data}). Any
// path outside the scope fails with "forbidden path: {path}" before anything
// is touched. read_text_file with options {maxBytes} answers null for a file
// longer than that; exists with options {stat: true} answers null for no entry, else {size, mtimeMs}.
HostService make_fs_service();

}  // namespace lrv::host
