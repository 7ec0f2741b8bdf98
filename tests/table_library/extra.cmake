# The shared fixture: a node, the platform clients started as a module
# starts them, and a database file per test.
target_sources(table_library_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library/table_fixture.cpp)
# It takes the prefix of the step engine's marker tables from the engine's
# header, their one definition; nothing of the engine is linked.
target_include_directories(table_library_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library
                           ${CMAKE_SOURCE_DIR}/conversion_steps)
target_link_libraries(table_library_tests PRIVATE ${SQLITE3_LIB})
