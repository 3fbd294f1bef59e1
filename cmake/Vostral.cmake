# Build helpers shared by every folder.
#
# A layer folder holds its sources and, beside them, its tests as name_test.cpp.
# vostral_library() collects the sources; vostral_tests() collects the tests of
# some subfolders into one test program with a CTest label. New files need no
# edit here: the globs pick them up at the next configure.

set(VOSTRAL_COMMON_WARNINGS -Wall -Wextra)

function(vostral_apply_build_flags target)
  target_compile_options(${target} PRIVATE ${VOSTRAL_COMMON_WARNINGS})
  if(VOSTRAL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 inlines std::string's copies at -O2 and then warns of bounds it
    # cannot prove (GCC bugs 105329, 105651: "accessing 9223372036854775810
    # or more bytes" for a plain operator+). Those stay warnings in an
    # optimised build so that they do not stop it; every other warning stops it.
    target_compile_options(${target} PRIVATE
      $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<NOT:$<CONFIG:Debug>>>:-Wno-error=array-bounds;-Wno-error=restrict;-Wno-error=stringop-overflow;-Wno-error=stringop-overread>)
  endif()
endfunction()

if(VOSTRAL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# lld links the large sanitizer programs in about half the default linker's
# time (docs/build.md).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VOSTRAL_HAVE_LLD)
if(VOSTRAL_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Unity builds (the test preset turns them on): a test program or library
# compiles its files in batches, VOSTRAL_UNITY_BATCH files to a compile, so
# that GCC parses the common headers (GoogleTest above all) and instantiates
# their templates once a batch instead of once a file (docs/build.md). The
# files of a batch are one translation unit, so names at file scope (in an
# anonymous namespace, static, or brought in by `using namespace`) must be
# unique within their target; a clash is a compile error naming both files.
# A file that must stand alone sets SKIP_UNITY_BUILD_INCLUSION. __FILE__ and
# the line tables still name each file, so test failures and sanitizer
# traces point at the file itself.
option(VOSTRAL_UNITY "Compile in batches of files (unity build)" OFF)
set(VOSTRAL_UNITY_BATCH 8 CACHE STRING "Files per compile in a unity build")

function(vostral_unity_build target)
  if(VOSTRAL_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${VOSTRAL_UNITY_BATCH})
    # GCC takes every file of a batch for a header and warns of a class
    # deriving from one in an anonymous namespace (a test fixture), which is
    # sound in a .cpp file.
    target_compile_options(${target} PRIVATE
                           $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# vostral_library(<target> [QT] [NO_UNITY] [EXCLUDE <regex>...] [LINK <libs>...])
# Every .cpp below the current folder except tests, benchmarks, fuzz targets,
# main.cpp and paths matching an EXCLUDE regex. NO_UNITY keeps a library's
# files one compile each in a unity build.
function(vostral_library target)
  cmake_parse_arguments(ARG "QT;NO_UNITY" "" "EXCLUDE;LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "_(test|bench|fuzz)\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${CMAKE_CURRENT_SOURCE_DIR}/${pattern}")
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    # A layer that has no code yet still exists for the layers above it.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LINK})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINK})
  vostral_apply_build_flags(${target})
  if(NOT ARG_QT)
    vostral_no_moc(${target})
  endif()
  if(NOT ARG_NO_UNITY)
    vostral_unity_build(${target})
  endif()
endfunction()

# Only Qt targets have classes for moc; a plain C++ target's moc step would
# scan its files and compile an empty file for nothing.
function(vostral_no_moc target)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# What the compiler sees of a test program: GoogleTest (and Qt Widgets for Qt
# tests) and the flags every test program shares.
#
# The tests' own files are most of the compile time and run little code, so
# they compile at -O0; the code under test keeps the preset's -O1. Every test
# program compiles position-independent, which the Qt libraries ask of their
# users anyway, so that a plain test program linking a Qt library still
# matches its kind's precompiled header.
function(vostral_test_build_flags target qt)
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
  if(qt)
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  vostral_apply_build_flags(${target})
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0> -fPIC)
  if(NOT qt)
    vostral_no_moc(${target})
  endif()
endfunction()

# One precompiled header per kind of test program (plain, Qt), compiled once
# by a target of its own and reused by every test program of that kind:
# GoogleTest's header otherwise costs seconds in every test file. It holds
# only headers from outside the project, so a change to one of ours still
# rebuilds just the files that include it. Every file of the kind pays for
# what the header holds, used or not (GCC instantiates its templates again
# in each file), so it holds only what nearly every such file includes
# anyway. A program reusing it must compile with its kind's flags, which
# vostral_test_build_flags gives both; GCC drops a header that does not
# match with a warning (-Winvalid-pch), which VOSTRAL_WERROR makes an error.
set(VOSTRAL_TEST_PCH_HEADERS <gtest/gtest.h>)
set(VOSTRAL_TEST_PCH_QT_HEADERS <QDialog> <QPointer> <QString> <QWidget>)

function(vostral_test_precompiled_header target qt)
  if(qt)
    set(kind qt)
  else()
    set(kind plain)
  endif()
  set(owner vostral_test_pch_${kind})
  if(NOT TARGET ${owner})
    set(stub ${CMAKE_BINARY_DIR}/test_pch/${kind}.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// Compiles the ${kind} test programs' precompiled header.\n")
    add_library(${owner} OBJECT ${stub})
    vostral_test_build_flags(${owner} ${qt})
    vostral_no_moc(${owner})
    set(headers ${VOSTRAL_TEST_PCH_HEADERS})
    if(qt)
      list(APPEND headers ${VOSTRAL_TEST_PCH_QT_HEADERS})
    endif()
    target_precompile_headers(${owner} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

# vostral_tests(<name> LABELS <labels>... DIRS <subfolders>... [QT] [ENGINE] [LINK <libs>...])
# One GoogleTest program from the *_test.cpp files of the given subfolders
# ("." for the current folder, non-recursive). No test files, no program.
# QT tests get a QApplication main and run on the offscreen platform; with
# ENGINE that main also holds the database engine's session layer for the
# run, as the program does, so its process-wide databases are freed. ENGINE
# without QT gives a plain main that holds the session layer alone.
function(vostral_tests name)
  if(NOT VOSTRAL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT;ENGINE" "" "LABELS;DIRS;LINK;ENV" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    return()
  endif()
  set(target ${name}_tests)
  add_executable(${target} ${sources})
  if(ARG_QT AND ARG_ENGINE)
    target_link_libraries(${target} PRIVATE vostral_qt_engine_test_main)
  elseif(ARG_QT)
    target_link_libraries(${target} PRIVATE vostral_qt_test_main)
  elseif(ARG_ENGINE)
    target_link_libraries(${target} PRIVATE vostral_engine_test_main)
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
  vostral_test_build_flags(${target} ${ARG_QT})
  vostral_test_precompiled_header(${target} ${ARG_QT})
  vostral_unity_build(${target})
  list(LENGTH sources count)
  set(env "QT_QPA_PLATFORM=offscreen" "VOSTRAL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${ARG_ENV})
  # The program runs in shares, one CTest test each, by GoogleTest's own
  # sharding: a process of its own for every test case cost more than most
  # test cases do (docs/build.md). A share runs its test cases in one process
  # and names each failing one in its output; one test case runs with
  # scripts/test-case <Suite.Case> (docs/build.md). A share of about six files keeps
  # the shares short enough for CTest to spread over the cores.
  math(EXPR shares "(${count} + 5) / 6")
  foreach(share RANGE 1 ${shares})
    math(EXPR index "${share} - 1")
    set(test ${name}/${share}of${shares})
    add_test(NAME ${test} COMMAND ${target})
    set_tests_properties(${test} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 900
      ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${shares};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# vostral_benchmark(<name> SOURCES <files>... [LINK <libs>...])
function(vostral_benchmark name)
  if(NOT VOSTRAL_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  # Every program prints the machine header (bench/common/machine_header.h).
  target_link_libraries(${name} PRIVATE benchmark::benchmark vostral_bench_common ${ARG_LINK})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  vostral_apply_build_flags(${name})
endfunction()
