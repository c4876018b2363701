# The native rooms: one library per folder, checked on every build. A room links only rooms set
# before it (configure fails otherwise), and every file of a room includes headers only of itself
# and of the rooms it links, directly or through them (the build fails otherwise).

# The room of a folder "a/b" is library lrv_a_b built from src/a/b (config/ for "config").
function(lrv_room_dir room out)
  if(room STREQUAL "config")
    set(${out} "${CMAKE_SOURCE_DIR}/config" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_SOURCE_DIR}/src/${room}" PARENT_SCOPE)
  endif()
endfunction()

function(lrv_room_lib room out)
  string(REPLACE "/" "_" lib "lrv_${room}")
  set(${out} "${lib}" PARENT_SCOPE)
endfunction()

# Checks the link graph of `rooms` (bottom first) and adds the target that checks their includes.
function(lrv_check_rooms)
  set(rooms ${ARGN})
  set(seen "")
  set(lines "")
  set(files "")
  foreach(room IN LISTS rooms)
    lrv_room_lib("${room}" lib)
    set(lib_room_${lib} "${room}")
  endforeach()
  foreach(room IN LISTS rooms)
    lrv_room_lib("${room}" lib)
    get_target_property(links ${lib} LINK_LIBRARIES)
    set(reach "")
    foreach(link IN LISTS links)
      if(NOT DEFINED lib_room_${link})
        continue()
      endif()
      set(below "${lib_room_${link}}")
      if(NOT below IN_LIST seen)
        message(FATAL_ERROR "room ${room} (${lib}) links ${link}, which is not a room below it")
      endif()
      list(APPEND reach "${below}" ${reach_${below}})
    endforeach()
    list(REMOVE_DUPLICATES reach)
    set(reach_${room} "${reach}")
    list(APPEND seen "${room}")
    string(REPLACE ";" "," reach_arg "${reach}")
    lrv_room_dir("${room}" dir)
    file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${dir}")
    string(APPEND lines "${room}|${folder}|${reach_arg}\n")
    file(GLOB room_files CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.cpp")
    list(APPEND files ${room_files})
  endforeach()
  set(table "${CMAKE_BINARY_DIR}/rooms.txt")
  file(WRITE "${table}" "${lines}")
  set(stamp "${CMAKE_BINARY_DIR}/rooms.checked")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DTABLE=${table}" "-DSOURCE=${CMAKE_SOURCE_DIR}" "-DSTAMP=${stamp}"
            -P "${CMAKE_SOURCE_DIR}/cmake/RoomIncludes.cmake"
    DEPENDS ${files} "${table}" "${CMAKE_SOURCE_DIR}/cmake/RoomIncludes.cmake"
    COMMENT "Checking that every room includes only rooms below it"
    VERBATIM)
  add_custom_target(lrv_rooms_checked ALL DEPENDS "${stamp}")
  foreach(room IN LISTS rooms)
    lrv_room_lib("${room}" lib)
    add_dependencies(${lib} lrv_rooms_checked)
  endforeach()
endfunction()
