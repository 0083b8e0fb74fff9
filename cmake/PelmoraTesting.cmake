# Test registration helpers: one per framework.
if(CMAKE_CROSSCOMPILING)
  # Debian ships GoogleTest for the build machine only; its source package builds it
  # with the cross compiler.
  set(PELMORA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${PELMORA_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
# Tests that start a built program themselves put this in front of it (a cross build's
# emulator: the host kernel cannot run it directly).
string(JOIN " " PELMORA_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR})

# pelmora_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
function(pelmora_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  pelmora_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    # Two properties, not one list: the discovered tests' properties lose a list's
    # second element.
    PROPERTIES ENVIRONMENT "PELMORA_BIN_DIR=${PELMORA_BIN_DIR}"
               ENVIRONMENT_MODIFICATION "PELMORA_EMULATOR=set:${PELMORA_EMULATOR}")
endfunction()

# pelmora_add_qttest(<name> SOURCES <files...> LIBS <targets...>): a QtTest executable
# run offscreen as one CTest test.
function(pelmora_add_qttest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
                                           AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test Qt6::Widgets)
  pelmora_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${PROJECT_BINARY_DIR}/runtime;LC_ALL=C.UTF-8;PELMORA_BIN_DIR=${PELMORA_BIN_DIR}")
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/runtime)
  file(CHMOD ${PROJECT_BINARY_DIR}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()
