# The system tests run the node program and db_tool as a user would, on the
# built load modules.
add_dependencies(system_tests node db_tool vesmar qolden tarnik)
program_path(db_tool_program db_tool)
target_compile_definitions(system_tests PRIVATE NODE_PROGRAM="${node_program}"
                           DB_TOOL="${db_tool_program}" SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
target_link_libraries(system_tests PRIVATE ${SQLITE3_LIB})

# The generator of node databases in the previous software's layout: a
# library for the tests and benchmarks, and the program make_node_database.
add_library(node_database_generator STATIC ${CMAKE_CURRENT_SOURCE_DIR}/system/node_database_generator.cpp)
target_include_directories(node_database_generator PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/system)
target_link_libraries(node_database_generator PUBLIC traffic_conversion platform_clients host_internals ${SQLITE3_LIB})
add_executable(make_node_database ${CMAKE_CURRENT_SOURCE_DIR}/system/make_node_database.cpp)
target_link_libraries(make_node_database PRIVATE node_database_generator)
set_target_properties(make_node_database PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(system_tests PRIVATE node_database_generator)
add_dependencies(system_tests make_node_database)
program_path(make_node_database_program make_node_database)
target_compile_definitions(system_tests PRIVATE MAKE_NODE_DATABASE="${make_node_database_program}")
