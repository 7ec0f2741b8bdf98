# The shared fixture: a node, the platform clients started as a module
# starts them, and a database file per test.
target_sources(table_library_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library/table_fixture.cpp)
target_include_directories(table_library_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library)
target_link_libraries(table_library_tests PRIVATE ${SQLITE3_LIB})
