# libFuzzer targets (KIV_FUZZ=ON, clang): every *_fuzz.cc file becomes a
# program of <build>/fuzz, built by the target "fuzz" only. Everything is
# compiled with the fuzzer's coverage and the address and undefined-behaviour
# sanitizers. scripts/run-fuzz runs them on their corpora.
include_guard(GLOBAL)

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer
                    # rapidjson 1.1's stack adds to a null pointer on its first push.
                    -fno-sanitize=pointer-overflow
                    # rapidjson's iterators under C++20 rules.
                    -Wno-ambiguous-reversed-operator)
add_link_options(-fsanitize=address,undefined)

# Every fuzz target links these libraries where the build has them; a static
# library only adds the objects a target uses. The target "fuzz" builds only
# them and what they link (no programs, no tests, not the sort family's
# library, which holds no reader of outside data).
set(KIV_FUZZ_LIBRARIES kivskeleton kivxml kivxlsx kivformats kivinference)

function(kiv_add_fuzzers)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/common/*_fuzz.cc ${CMAKE_SOURCE_DIR}/components/*_fuzz.cc
       ${CMAKE_SOURCE_DIR}/formats/*_fuzz.cc ${CMAKE_SOURCE_DIR}/tools/*_fuzz.cc
       ${CMAKE_SOURCE_DIR}/timezone/*_fuzz.cc)
  add_custom_target(fuzz)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} EXCLUDE_FROM_ALL ${source})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    kiv_carry_timezone(${name})
    kiv_link_common(${name})
    foreach(lib IN LISTS KIV_FUZZ_LIBRARIES)
      if(TARGET ${lib})
        target_link_libraries(${name} PRIVATE ${lib})
      endif()
    endforeach()
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz ${name})
  endforeach()
endfunction()
