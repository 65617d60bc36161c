# velmora_existing_links(<out> libs...): the libraries without those folders of ours that have no library yet
# (a folder without sources has none, so there is nothing to link).
function(velmora_existing_links out)
  set(links)
  foreach(lib IN LISTS ARGN)
    if(lib MATCHES "^velmora_" AND NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND links ${lib})
  endforeach()
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# velmora_library(<name> SOURCES ... [LINKS ...] [QT] [APART ...])
# One static library per source folder, named velmora_<folder with "_" for "/">.
# APART: files compiled on their own, outside the folder's batches (their file-local names meet another file's).
function(velmora_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LINKS;APART" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  if(VELMORA_UNITY_SOURCES)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMORA_UNITY_BATCH})
    # Included into a batch file, a file's own anonymous-namespace types look like a header's to GCC.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    foreach(apart IN LISTS ARG_APART)
      set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${apart} TARGET_DIRECTORY ${name}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  velmora_existing_links(links ${ARG_LINKS})
  target_link_libraries(${name} PUBLIC ${links})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# velmora_use_test_pch(<target>)
# The tests' shared precompiled header (tests/support) for a target that links GoogleTest. A target built with
# other code-generation flags (a sanitizer) sets DISABLE_PRECOMPILE_HEADERS instead.
function(velmora_use_test_pch target)
  if(NOT TARGET velmora_test_pch)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM velmora_test_pch)
  # The header is a library's position-independent code: an executable's -fPIE alone would not take it.
  target_compile_options(${target} PRIVATE -fPIC)
endfunction()

# velmora_test(<name> SOURCES ... [LINKS ...] [QT] [DB])
# A GoogleTest program whose cases ctest runs one by one.
# DB: the program reaches the private MariaDB server of scripts/test.
# QT: a form test, with a QApplication on the offscreen platform; otherwise GoogleTest's own main.
function(velmora_test name)
  cmake_parse_arguments(ARG "QT;DB" "RESOURCE_LOCK" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The folders' state resets come with their libraries (tests/support/program_state_scope.h).
  set_target_properties(${name} PROPERTIES VELMORA_TEST_PROGRAM ON)
  if(VELMORA_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMORA_UNITY_BATCH})
    # Included into a batch file, a test file's own anonymous-namespace fixtures look like a header's to GCC.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  velmora_existing_links(links ${ARG_LINKS})
  target_link_libraries(${name} PRIVATE ${links} velmora_test_support GTest::gtest GTest::gmock)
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
  velmora_use_test_pch(${name})
  # The engine: the folders without Qt windows, which the sanitizer build of CI runs.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top ${folder})
  set_property(GLOBAL APPEND PROPERTY VELMORA_TEST_TARGETS ${name})
  # One label a test ("unit" or "db", with "-qt" or "-engine"), since ctest -L matches a regular expression.
  if(ARG_QT)
    string(APPEND labels -qt)
  elseif(top MATCHES "^(platform|dfe|nfe|printing|emission|sat|inbound|sped|base|persistence|database|entities|layering)$")
    string(APPEND labels -engine)
    set_property(GLOBAL APPEND PROPERTY VELMORA_ENGINE_TEST_TARGETS ${name})
    if(NOT ARG_DB)
      set_property(GLOBAL APPEND PROPERTY VELMORA_ENGINE_UNIT_TEST_TARGETS ${name})
    endif()
  endif()
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${lock})
endfunction()

# velmora_folder_library(<name> [LINKS ...] [QT] [APART ...])
# The library of the current source folder: every .cpp in it (not in subfolders). No sources yet: no library.
function(velmora_folder_library name)
  cmake_parse_arguments(ARG "QT" "" "LINKS;APART" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(qt)
  if(ARG_QT)
    set(qt QT)
  endif()
  velmora_library(${name} ${qt} SOURCES ${sources} LINKS ${ARG_LINKS} APART ${ARG_APART})
endfunction()

# velmora_folder_tests(<name> [LINKS ...] [QT] [DB] [EXCLUDE ...])
# One test program of every *_test.cpp in the current test folder.
# RESOURCE_LOCK <name>: the program's cases never run at the same time as others holding that lock.
# EXCLUDE: the folder's files that its fixture library builds (velmora_fixture_library), linked instead.
function(velmora_folder_tests name)
  cmake_parse_arguments(ARG "QT;DB" "RESOURCE_LOCK" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT sources)
    return()
  endif()
  if(TARGET velmora_test_fakes)
    list(APPEND ARG_LINKS velmora_test_fakes)
  endif()
  set(flags)
  if(ARG_QT)
    list(APPEND flags QT)
  endif()
  if(ARG_DB)
    list(APPEND flags DB)
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND flags RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  velmora_test(${name} ${flags} SOURCES ${sources} LINKS ${ARG_LINKS})
endfunction()

# velmora_embed_text(<target> <name> <file>)
# Compiles the file's bytes into the target, found at run time by FindEmbeddedText(<name>)
# (platform/rtl/embedded_text.h). In a static library the text reaches a program only when the library's code
# calls the generated `std::string_view EmbeddedText_<name as C identifier>()`.
function(velmora_embed_text target name file)
  get_filename_component(input ${file} ABSOLUTE)
  string(MAKE_C_IDENTIFIER ${name} id)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${id}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAME=${name} -DID=${id}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# velmora_fixture_library(<name> SOURCES ... [LINKS ...])
# The fixtures a test folder gives other test folders, as a small static library: <folder>_fixture.h is its
# header, consumers link it, and no test folder compiles a sibling's sources.
function(velmora_fixture_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  velmora_existing_links(links ${ARG_LINKS})
  target_link_libraries(${name} PUBLIC ${links} velmora_test_support GTest::gtest)
  velmora_use_test_pch(${name})
endfunction()
