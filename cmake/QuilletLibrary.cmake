# quillet_precompile(TARGET [TESTS|OWN]): TARGET's sources start from the project's precompiled
# Qt headers, compiled once: the libraries share one, the test, helper and benchmark programs
# (TESTS) another that adds QtTest, and a target without QtGui (OWN) has its own. GCC takes a
# precompiled header only where the macros its headers test are defined alike, so the programs
# share the test support library's QtTest definitions.
function(quillet_precompile target)
  cmake_parse_arguments(ARG "TESTS;OWN" "" "" ${ARGN})
  if(NOT QUILLET_PRECOMPILE)
    return()
  endif()
  set(header ${CMAKE_SOURCE_DIR}/cmake/Precompiled.h)
  if(ARG_TESTS)
    # QtTest names each program's folders in macros; no test looks its data up through them.
    set_target_properties(${target} PROPERTIES QT_TESTCASE_BUILDDIR ${CMAKE_BINARY_DIR}/tests)
    target_compile_options(${target} PRIVATE -UQT_TESTCASE_SOURCEDIR)
    set(base quillet_testsupport)
  elseif(ARG_OWN)
    set(base ${target})
  else()
    set(base quillet_precompiled)
    if(NOT TARGET quillet_precompiled)
      # Written only when its text changes, so that a new configure does not compile the
      # precompiled header again.
      file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/quillet_precompiled.cpp
        CONTENT "// The libraries' precompiled header is built with this file; it has no code of its own.\n")
      add_library(quillet_precompiled OBJECT ${CMAKE_BINARY_DIR}/quillet_precompiled.cpp)
      target_link_libraries(quillet_precompiled PRIVATE Qt6::Widgets)
      target_precompile_headers(quillet_precompiled PRIVATE ${header})
    endif()
  endif()
  if(target STREQUAL base)
    target_precompile_headers(${target} PRIVATE ${header})
  else()
    target_precompile_headers(${target} REUSE_FROM ${base})
  endif()
endfunction()

# quillet_program_options(TARGET...): the test, helper and benchmark programs' own code is compiled
# with fewer optimisations than the app's libraries they drive: it only calls into those, and most
# of the project's compile time went into optimising it. They share one precompiled header, so
# every one of them takes the same options.
function(quillet_program_options)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1>)
  endforeach()
endfunction()

# quillet_library(NAME LIBS ... [LATER ...]): one static library from every source file of a src/
# folder. LATER names libraries of folders that may not be built yet; each is linked when it
# exists. A folder with no source file yet makes no library.
function(quillet_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;LATER" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/CMakeFiles/")
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    return()
  endif()
  foreach(lib ${ARG_LATER})
    if(TARGET ${lib})
      list(APPEND ARG_LIBS ${lib})
    endif()
  endforeach()
  add_library(${name} STATIC ${sources})
  if(ARG_LIBS STREQUAL "Qt6::Core")
    quillet_precompile(${name} OWN)
  else()
    quillet_precompile(${name})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY QUILLET_ALL_LIBS ${name})
endfunction()

# quillet_moc_source(TARGET SOURCE): SOURCE's own classes through moc into SOURCE's name.moc,
# which SOURCE includes, with AUTOMOC off for TARGET. moc needs no more than the file itself and
# the project's headers; AUTOMOC hands it every Qt and standard include folder, and following
# those headers took it seconds for each test program.
function(quillet_moc_source target source)
  get_filename_component(name ${source} NAME_WE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  set(out ${dir}/${name}.moc)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND Qt6::moc --no-notes -DQT_NO_DEBUG -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_SOURCE_DIR}/tests/support
            -I${CMAKE_CURRENT_SOURCE_DIR} ${source} -o ${out}
    DEPENDS ${source} Qt6::moc
    COMMENT "moc ${name}.cpp"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# quillet_test_tmp(TEST...): each TEST gets a temporary folder (TMPDIR) of its own under the build
# folder, made here, so that what a test, its X server or the tools it starts leave in their
# temporary folder, killed on a timeout or not, is neither in the system's nor in another test's
# (scripts/test empties them before a run). Call it after the test's ENVIRONMENT is set.
function(quillet_test_tmp)
  foreach(test ${ARGN})
    set(tmp ${CMAKE_BINARY_DIR}/testtmp/${test})
    file(MAKE_DIRECTORY ${tmp})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "TMPDIR=${tmp}")
  endforeach()
endfunction()

# quillet_tests(folder LIBS ...): every tests/<folder>/tst_*.cpp becomes one QtTest executable
# registered with CTest. Files named tst_*_x11.cpp need a real X server and get the label x11:
# each runs on an X server of its own (scripts/on-own-display); the others run on the offscreen
# platform. Every test gets its own empty home and XDG folders.
function(quillet_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/helper_*.cpp)
  foreach(source ${tests} ${helpers})
    get_filename_component(name ${source} NAME_WE)
    set(target ${folder}_${name})
    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE quillet_testsupport ${ARG_LIBS})
    quillet_moc_source(${target} ${source})
    target_compile_definitions(${target} PRIVATE
      QUILLET_TEST_BIN_DIR="${CMAKE_CURRENT_BINARY_DIR}"
      QUILLET_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    quillet_precompile(${target} TESTS)
    quillet_program_options(${target})
  endforeach()
  foreach(test ${tests})
    get_filename_component(name ${test} NAME_WE)
    set(target ${folder}_${name})
    if(name MATCHES "_x11$")
      # Each X11 test gets an X server of its own, so that they can run side by side.
      add_test(NAME ${target} COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/on-own-display $<TARGET_FILE:${target}>)
    else()
      add_test(NAME ${target} COMMAND ${target})
    endif()
    set(home ${CMAKE_BINARY_DIR}/testhome/${target})
    # The runtime folder a test names is there from the start, private as the toolkit wants it
    # (a test that empties its home makes it again): without it the toolkit would make a folder of
    # its own in the test's temporary folder.
    file(MAKE_DIRECTORY ${home}/run)
    file(CHMOD ${home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(env
      "HOME=${home}" "XDG_CONFIG_HOME=${home}/config" "XDG_DATA_HOME=${home}/data"
      "XDG_STATE_HOME=${home}/state" "XDG_CACHE_HOME=${home}/cache" "XDG_RUNTIME_DIR=${home}/run"
      "QT_QPA_PLATFORMTHEME=" "LC_ALL=C.UTF-8"
      # Workers keep their priority, so that a test's pictures decode on a fully loaded machine.
      "QUILLET_WORKERS_NOT_LOWERED=1")
    if(name MATCHES "_x11$")
      set_tests_properties(${target} PROPERTIES LABELS x11
        ENVIRONMENT "${env};QT_QPA_PLATFORM=xcb")
    else()
      set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env};QT_QPA_PLATFORM=offscreen")
    endif()
    set_tests_properties(${target} PROPERTIES TIMEOUT 300)
    quillet_test_tmp(${target})
  endforeach()
endfunction()
