# conf_library(<folder> <deps>...): one static library made of every source in the folder.
# A folder with no sources yet becomes an interface library so that its dependents still link.
function(conf_library name)
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.h)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  set(_cpp ${_src})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${name} STATIC ${_src})
    if(CONF_LIBRARY_ASAN_CALLS)
      target_compile_options(${name} PRIVATE "SHELL:-mllvm -asan-instrumentation-with-call-threshold=0")
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
    conf_autogen_follows_sources(${name} "${_src}")
    if(CONF_UNITY)
      conf_library_batches(${name} ${CMAKE_SOURCE_DIR}/${name})
    endif()
    if(name IN_LIST CONF_LIBS_ON_GRID_PCH)
      conf_precompiled_headers(${name} grid)
    else()
      conf_precompiled_headers(${name})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# conf_library_batches(<target> <folder>): the library's sources compile in the batches
# scripts/library_batches.py picks, each batch one unit; a source it leaves out compiles alone, as
# does one with compile definitions of its own (CMake keeps those out of every batch).
function(conf_library_batches target folder)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/scripts/library_batches.py ${CMAKE_SOURCE_DIR}/scripts/test_batches.py)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/library_batches.py
                          ${folder} ${CONF_LIBRARY_BATCH_SIZE} ${CONF_LIBRARY_BATCH_LINES}
                  OUTPUT_VARIABLE _groups COMMAND_ERROR_IS_FATAL ANY)
  foreach(_pair ${_groups})
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _file)
    list(GET _pair 1 _group)
    set_property(SOURCE ${folder}/${_file} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP ${_group})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# Moc must run again when the globbed file list changes: its rule only depends on the headers it
# saw last time, so a Q_OBJECT header added later would be missed by an existing build folder and
# the link would lack its meta-object code. Removing the stamp forces the run.
function(conf_autogen_follows_sources target sources)
  set(_list ${CMAKE_BINARY_DIR}/autogen_sources/${target}.txt)
  string(REPLACE ";" "\n" _content "${sources}")
  set(_old "")
  if(EXISTS ${_list})
    file(READ ${_list} _old)
  endif()
  if(NOT _old STREQUAL _content)
    file(WRITE ${_list} "${_content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# conf_test(<folder> <libs>... [SHARDS <n>]): one test program per folder of tests/, registered with
# CTest as one test that runs all of its cases in one process: a process of its own for each case
# spent most of the run starting the sanitized program and checking it for leaks at exit.
# `--gtest_filter` picks cases when the program is run by hand. A long program is registered as <n>
# tests instead, test_<folder>_<i>of<n>, each running every n-th of its cases (gtest's own sharding):
# CTest spreads them over the cores, and every case still runs once. Long ones start first.
function(conf_test name)
  cmake_parse_arguments(PARSE_ARGV 1 _ct "" "SHARDS" "")
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(test_${name} ${_src})
  if(name IN_LIST CONF_TESTS_WITHOUT_GRID)
    conf_precompiled_headers(test_${name} tests)
  else()
    conf_precompiled_headers(test_${name} tests_grid)
  endif()
  target_compile_options(test_${name} PRIVATE ${CONF_TEST_COMPILE_OPTIONS})
  if(CONF_UNITY AND name IN_LIST CONF_TESTS_IN_BATCHES)
    set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CONF_TEST_BATCH_SIZE})
  elseif(CONF_UNITY AND name IN_LIST CONF_TESTS_IN_GROUPS)
    # Batches picked by scripts/test_batches.py: no two sources of one define one name at file scope.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/test_batches.py)
    execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/test_batches.py
                            ${CMAKE_CURRENT_SOURCE_DIR}/${name} ${CONF_TEST_BATCH_SIZE}
                    OUTPUT_VARIABLE _groups COMMAND_ERROR_IS_FATAL ANY)
    foreach(_pair ${_groups})
      string(REPLACE "=" ";" _pair "${_pair}")
      list(GET _pair 0 _file)
      list(GET _pair 1 _group)
      set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/${name}/${_file} PROPERTY UNITY_GROUP ${_group})
    endforeach()
    set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
  conf_autogen_follows_sources(test_${name} "${_src}")
  target_link_libraries(test_${name} PRIVATE test_support ${_ct_UNPARSED_ARGUMENTS})
  set(_env "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp;ASAN_OPTIONS=detect_stack_use_after_return=1;UBSAN_OPTIONS=print_stacktrace=1")
  # Each program held to one core of its own: one that moves between cores pays for it in every
  # mapping it frees (the cores it ran on are all told), a fifth of its time on a busy machine.
  if(NOT _ct_SHARDS OR _ct_SHARDS LESS 2)
    add_test(NAME test_${name} COMMAND test_${name} --gtest_brief=1)
    set_tests_properties(test_${name} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 2400 PROCESSOR_AFFINITY ON)
    return()
  endif()
  math(EXPR _last "${_ct_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    math(EXPR _n "${_i} + 1")
    set(_test test_${name}_${_n}of${_ct_SHARDS})
    add_test(NAME ${_test} COMMAND test_${name} --gtest_brief=1)
    set_tests_properties(${_test} PROPERTIES
      ENVIRONMENT "${_env};GTEST_TOTAL_SHARDS=${_ct_SHARDS};GTEST_SHARD_INDEX=${_i}"
      COST 1000 TIMEOUT 2400 PROCESSOR_AFFINITY ON)
  endforeach()
endfunction()

# conf_test_fixtures(<folder> <macro>): <macro> names tests/<folder>/fixtures in the sources that use
# it, and only there: the path differs between checkouts, so the other sources stay alike for the
# compiler cache.
function(conf_test_fixtures name macro)
  file(GLOB _src ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  foreach(_f ${_src})
    file(STRINGS ${_f} _uses REGEX "${macro}" LIMIT_COUNT 1)
    if(_uses)
      set_property(SOURCE ${_f} APPEND PROPERTY COMPILE_DEFINITIONS
                   ${macro}="${CMAKE_CURRENT_SOURCE_DIR}/${name}/fixtures")
    endif()
  endforeach()
endfunction()

# Precompiled headers, one set for the libraries and programs and one for the test programs, each
# made once a build. The header is compiled from a copy at a path named by its content, outside the
# checkout, because the precompiled file records its source's path: so every checkout on this machine
# makes the same precompiled file, and the compiler cache serves it and the objects built on it to a
# fresh clone as well. A set that includes the checkout's own headers records their paths too; the
# compiler cache keys paths relative to the checkout and would serve one checkout's precompiled file
# to another, where those paths name other files and `#pragma once` no longer holds: such a set is
# always compiled in its own build.
if(DEFINED ENV{HOME} AND IS_DIRECTORY "$ENV{HOME}")
  set(_pch_home "$ENV{HOME}/.cache/configurator-pch")
else()
  set(_pch_home "${CMAKE_BINARY_DIR}/pch-sources")
endif()
set(CONF_PCH_HOME "${_pch_home}" CACHE PATH "Where the precompiled headers' sources are copied")

# _conf_pch_reaches_checkout(<var> <header>): whether <header>, or a set's header it includes,
# includes a header of the checkout ("folder/Name.h").
function(_conf_pch_reaches_checkout var header)
  file(STRINGS ${header} _includes REGEX "^#include \"")
  get_filename_component(_dir ${header} DIRECTORY)
  foreach(_line ${_includes})
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" _path "${_line}")
    set(_inner FALSE)
    if(NOT _path MATCHES "/" AND EXISTS ${_dir}/${_path})
      _conf_pch_reaches_checkout(_inner ${_dir}/${_path})
    endif()
    if(_path MATCHES "/" OR _inner)
      set(${var} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${var} FALSE PARENT_SCOPE)
endfunction()

# conf_pch_set(<set> <header> <libs>...): the object library pch_<set> whose one "object" is the
# precompiled <header>, compiled with the usage requirements of <libs>.
function(conf_pch_set set header)
  # The sets include one another, so the folder holds all of them and is named by all of them.
  file(GLOB _headers ${CMAKE_SOURCE_DIR}/cmake/pch/*.h)
  list(SORT _headers)
  set(_text "")
  foreach(_h ${_headers})
    file(READ ${_h} _one)
    string(APPEND _text "${_one}")
  endforeach()
  string(SHA256 _hash "${_text}")
  string(SUBSTRING ${_hash} 0 16 _hash)
  set(_dir ${CONF_PCH_HOME}/${_hash})
  # Written only when the content differs: a build of another checkout may be compiling from them.
  foreach(_h ${_headers})
    get_filename_component(_n ${_h} NAME)
    configure_file(${_h} ${_dir}/${_n} COPYONLY)
  endforeach()
  get_filename_component(_name ${header} NAME)
  set(_src ${_dir}/${_name})
  # Templates the headers use are instantiated once in the precompiled file, not again in every
  # source compiled on it.
  set_source_files_properties(${_src} PROPERTIES LANGUAGE CXX
                              COMPILE_OPTIONS "-x;c++-header;-fpch-instantiate-templates")
  add_library(pch_${set} OBJECT ${_src})
  set_target_properties(pch_${set} PROPERTIES AUTOMOC OFF)
  _conf_pch_reaches_checkout(_own ${header})
  if(_own)
    set_target_properties(pch_${set} PROPERTIES CXX_COMPILER_LAUNCHER "")
  endif()
  set_property(GLOBAL PROPERTY CONF_PCH_OWN_${set} ${_own})
  target_link_libraries(pch_${set} PRIVATE ${ARGN})
  set_property(GLOBAL PROPERTY CONF_PCH_${set} ${_src})
  # What the compiles on the set wait for. A target's dependency on an object library orders only
  # its link after the library's objects, not its compiles (Ninja): a stamp made from the object
  # is a file the compiles can be ordered after.
  set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/pch_${set}.compiled)
  add_custom_command(OUTPUT ${_stamp} COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
                     DEPENDS $<TARGET_OBJECTS:pch_${set}> VERBATIM)
  add_custom_target(pch_${set}_compiled DEPENDS ${_stamp})
endfunction()

# conf_precompiled_headers(<target> [tests]): compile <target> on the common set, or on the tests'.
function(conf_precompiled_headers target)
  set(_set common)
  if(ARGC GREATER 1)
    set(_set ${ARGV1})
  endif()
  if(NOT TARGET pch_${_set})
    return()
  endif()
  add_dependencies(${target} pch_${_set}_compiled)
  set_property(TARGET ${target} PROPERTY CONF_PCH_SET ${_set})
  # The compiler cache hashes a source and the headers its compiler reports, not a precompiled set
  # passed as an object file: a set holding the checkout's headers is hashed with every source
  # compiled on it, or a changed header in the set would bring back objects built on the old one.
  get_property(_own GLOBAL PROPERTY CONF_PCH_OWN_${_set})
  if(_own AND CMAKE_CXX_COMPILER_LAUNCHER)
    set(_launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
    list(GET _launcher 0 _first)
    if(_first STREQUAL "env")
      list(INSERT _launcher 1 "CCACHE_EXTRAFILES=$<TARGET_OBJECTS:pch_${_set}>")
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${_launcher}")
    endif()
  endif()
  target_compile_options(${target} PRIVATE
    "SHELL:-Xclang -include-pch -Xclang $<TARGET_OBJECTS:pch_${_set}>")
endfunction()

# conf_pch_follows(<library> <targets>...): the object libraries Qt makes for a library's resources
# take the library's compile options, so they compile on its precompiled set too and must wait for it.
function(conf_pch_follows library)
  get_property(_set TARGET ${library} PROPERTY CONF_PCH_SET)
  if(_set)
    foreach(_t ${ARGN})
      add_dependencies(${_t} pch_${_set}_compiled)
    endforeach()
  endif()
endfunction()

# conf_shared_object_name(<var> <libraries> <stem>): the shared-object name (what the loader looks
# for) of the library among <libraries> whose file is named lib<stem>.so..., for a library the
# program opens itself on first use.
function(conf_shared_object_name var libraries stem)
  foreach(_lib ${libraries})
    get_filename_component(_name ${_lib} NAME)
    if(_name MATCHES "^lib${stem}\\.so")
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${_lib} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
      string(REGEX MATCH "SONAME +([^ \n]+)" _match "${_out}")
      if(_rc EQUAL 0 AND _match)
        set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "No shared-object name found for lib${stem} among: ${libraries}")
endfunction()
