# tarvolo_add_test(NAME LABELS <labels...> SOURCES <files...> LIBS <targets...>
#                  [POSIX_SOURCES <files...>] [TIMEOUT seconds] [RESOURCE_LOCK name] [WINE])
# One GoogleTest program; each test case becomes a ctest test carrying the labels. Tests that
# share a RESOURCE_LOCK (a fixed system name, such as the stub's semaphore) never run at once.
# With TARVOLO_TSAN only programs labelled "tsan" are built. POSIX_SOURCES are left out of the
# Windows build: they test POSIX behaviour or start Linux programs (fork, msgfmt, servers).
# WINE: an integration test that the Windows build runs too, its servers started on the Linux
# side by the Windows stage's broker.
include(GoogleTest)
find_package(GTest REQUIRED)
function(tarvolo_add_test name)
  cmake_parse_arguments(T "WINE" "TIMEOUT;RESOURCE_LOCK" "LABELS;SOURCES;POSIX_SOURCES;LIBS" ${ARGN})
  if(NOT WIN32)
    list(APPEND T_SOURCES ${T_POSIX_SOURCES})
  endif()
  if(NOT T_SOURCES)
    return()
  endif()
  # The sanitizer build still defines the other test programs (so that folder scripts can
  # refer to them) but neither builds nor registers them.
  set(skip OFF)
  if(TARVOLO_TSAN AND NOT "tsan" IN_LIST T_LABELS)
    set(skip ON)
  endif()
  # Under wine: the unit tests and the integration tests marked WINE (the windows need the
  # Linux side's virtual screen).
  if(WIN32 AND NOT "unit" IN_LIST T_LABELS AND NOT T_WINE)
    set(skip ON)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(skip)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TARVOLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TARVOLO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(skip)
    return()
  endif()
  # A list would be flattened into the property arguments, so each test carries one label:
  # "tsan" in the sanitizer build, else the first of the others.
  if(TARVOLO_TSAN)
    set(label tsan)
  else()
    list(REMOVE_ITEM T_LABELS tsan)
    list(GET T_LABELS 0 label)
  endif()
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${label} TIMEOUT ${T_TIMEOUT} ${lock}
    DISCOVERY_TIMEOUT 60)
endfunction()
