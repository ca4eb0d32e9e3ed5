# The registry tool's text format as a library of its own: the tool, its tests and the
# registry import fuzz target link it. The fuzz build leaves the tools out, so fuzz/ includes
# this file too; whichever directory comes first defines the target. Both take the project's
# directory-wide flags, the fuzzing and sanitizer instrumentation among them, as the core
# library does.
include_guard(GLOBAL)

add_library(diduzedido_reg_text STATIC ${CMAKE_CURRENT_LIST_DIR}/RegText.cpp ${CMAKE_CURRENT_LIST_DIR}/RegText.h)
target_include_directories(diduzedido_reg_text PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(diduzedido_reg_text PRIVATE diduzedido_internals)
didu_target_warnings(diduzedido_reg_text)
