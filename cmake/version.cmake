# Writes the header that names the version this build reports (run at every build):
#   cmake -DPROJECT_VERSION=0.57.0 -DSOURCE_DIR=... -DOUTPUT=.../version.h -P version.cmake
# The version is the project's ("v0.57.0"), or what `git describe` names when a release tag
# describes the checked-out commit ("v0.58.0", "v0.57.0-3-g1a2b3c4"). The header is rewritten
# only when the version changed, so an unchanged one recompiles nothing.
set(version "v${PROJECT_VERSION}")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_PROGRAM}" describe --tags --match "v[0-9]*"
                  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE described
                  RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed AND described MATCHES "^v[0-9][0-9A-Za-z.+_-]*$")
    set(version "${described}")
  endif()
endif()
set(content "// Written by cmake/version.cmake at build time.\n#define VANTOR_VERSION \"${version}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" existing)
endif()
if(NOT existing STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
