# The system tests run the node program and db_tool as a user would, on the
# built load modules.
add_dependencies(system_tests node db_tool vesmar qolden)
program_path(db_tool_program db_tool)
target_compile_definitions(system_tests PRIVATE NODE_PROGRAM="${node_program}"
                           DB_TOOL="${db_tool_program}" SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
target_link_libraries(system_tests PRIVATE ${SQLITE3_LIB})
