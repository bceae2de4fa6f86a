# kiv_header_closure(<out> <root> <header>...): the given headers and every
# header they reach through #include "..." lines, as paths relative to <root>
# (the source tree, against which the includes resolve). An include that does
# not resolve is an error. Used at install time: the mapping kit installs the
# headers its public ones reach, and no other.
function(kiv_header_closure out root)
  set(todo ${ARGN})
  set(done)
  while(todo)
    list(POP_FRONT todo header)
    list(FIND done ${header} seen)  # (no IN_LIST: install scripts run without policies)
    if(NOT seen EQUAL -1)
      continue()
    endif()
    list(APPEND done ${header})
    file(STRINGS "${root}/${header}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      if(NOT EXISTS "${root}/${included}")
        message(FATAL_ERROR "${header} includes \"${included}\", which is not in ${root}")
      endif()
      list(APPEND todo ${included})
    endforeach()
  endwhile()
  set(${out} ${done} PARENT_SCOPE)
endfunction()

# kiv_install_header_closure(DESTINATION <dir> ROOTS <header>... [EXCLUDE <header>...]):
# at install time, installs every header the roots reach (roots included,
# those of EXCLUDE not) at <dir>/<its path in the source tree>.
function(kiv_install_header_closure)
  cmake_parse_arguments(K "" "DESTINATION" "ROOTS;EXCLUDE" ${ARGN})
  install(CODE "
    include(\"${PROJECT_SOURCE_DIR}/cmake/KivHeaderClosure.cmake\")
    kiv_header_closure(headers \"${PROJECT_SOURCE_DIR}\" ${K_ROOTS})
    list(REMOVE_ITEM headers ${K_EXCLUDE})
    foreach(header IN LISTS headers)
      get_filename_component(dir \"\${header}\" DIRECTORY)
      file(INSTALL \"${PROJECT_SOURCE_DIR}/\${header}\"
           DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${K_DESTINATION}/\${dir}\")
    endforeach()
  ")
endfunction()
