# Variants of a small load module that exercise the start-up code.
foreach(variant NORMAL BAD_FORMAT SECOND_RUN WAITING)
  string(TOLOWER ${variant} lower)
  add_library(startup_${lower} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/platform_clients/startup_module.cpp)
  set_target_properties(startup_${lower} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules)
  target_include_directories(startup_${lower} PRIVATE ${CMAKE_SOURCE_DIR}/modules)
  target_compile_definitions(startup_${lower} PRIVATE STARTUP_${variant})
  target_link_libraries(startup_${lower} PRIVATE platform_clients)
  add_dependencies(platform_clients_tests startup_${lower})
endforeach()
add_dependencies(platform_clients_tests vesmar qolden redundancy tarnik)
