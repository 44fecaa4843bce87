# The static analysis of the project's sources as tests of the tree of the
# preset "static" (label static; ./scripts/static-analysis runs them):
#   StaticAnalysis.ClangTidy     clang-tidy over the tree's compile database
#   StaticAnalysis.ClangFormat   every source laid out as .clang-format says
#   StaticAnalysis.HeaderFilter  clang-tidy looks at the headers of every
#                                folder of the sources, of no build tree
if(NOT CMAKE_EXPORT_COMPILE_COMMANDS)
  message(FATAL_ERROR "KORVANTEMIS_STATIC_ANALYSIS needs CMAKE_EXPORT_COMPILE_COMMANDS (cmake --preset static)")
endif()
set(korv_static_scripts ${PROJECT_SOURCE_DIR}/scripts/lib)
add_test(NAME StaticAnalysis.ClangTidy COMMAND ${korv_static_scripts}/clang-tidy-check ${PROJECT_BINARY_DIR})
add_test(NAME StaticAnalysis.ClangFormat
  COMMAND ${korv_static_scripts}/clang-format-check ${PROJECT_BINARY_DIR}/clang-format.log)
add_test(NAME StaticAnalysis.HeaderFilter COMMAND ${korv_static_scripts}/header-filter --check)
# clang-tidy over every source takes its time on two cores.
set_tests_properties(StaticAnalysis.ClangTidy StaticAnalysis.ClangFormat StaticAnalysis.HeaderFilter PROPERTIES
  LABELS static WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} TIMEOUT 7200)
