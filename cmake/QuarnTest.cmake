# quarn_add_test(name SOURCES ... [LIBS ...] [LABELS ...] [DEPENDS ...]):
# a GoogleTest suite of its own executable, linked with the test support;
# its cases are discovered one by one and carry the suite's labels:
#   threads  its code runs threads (the suites the thread sanitizer checks)
#   e2e      it runs the built programs as a user does
# DEPENDS names programs the suite starts (quarn-tool, quarn), built first.
# Under the thread sanitizer only the suites labelled `threads` are built by
# default.
include(GoogleTest)

function(quarn_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} quarn_test_support GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QUARN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  if(QUARN_SANITIZER STREQUAL "thread" AND NOT "threads" IN_LIST T_LABELS)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS "${T_LABELS}")
endfunction()
