# Writes bench_commit.h: the commit the benchmarks are built from, and
# whether the tree held changes not yet committed. Run on every build; the
# file is rewritten only when its text changes, so an unchanged commit
# rebuilds nothing.
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT=<file> -P build_info.cmake
set(commit "unknown (no git)")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} log -1 "--format=%h %cs"
                  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND head)
    set(commit "${head}")
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain
                            --untracked-files=no
                    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(changes)
      string(APPEND commit " with uncommitted changes")
    endif()
  endif()
endif()
file(WRITE ${OUTPUT}.new "#pragma once\ninline constexpr const char* kBenchCommit = \"${commit}\";\n")
configure_file(${OUTPUT}.new ${OUTPUT} COPYONLY)
file(REMOVE ${OUTPUT}.new)
