# velmora_library(<name> SOURCES ... [LINKS ...] [QT])
# One static library per source folder, named velmora_<folder with "_" for "/">.
function(velmora_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# velmora_test(<name> SOURCES ... [LINKS ...] [QT] [DB])
# A GoogleTest program whose cases ctest runs one by one.
# DB: the program reaches the private MariaDB server of scripts/test.
# QT: a form test, with a QApplication on the offscreen platform; otherwise GoogleTest's own main.
function(velmora_test name)
  cmake_parse_arguments(ARG "QT;DB" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} velmora_test_support GTest::gtest GTest::gmock)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE velmora_test_qt_main Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set(labels unit)
  if(ARG_DB)
    set(labels db)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
