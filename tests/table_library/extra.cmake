# The shared fixture and, until the platform clients hold it, the module
# table of the database client.
target_sources(table_library_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library/table_fixture.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/table_library/database_api_stand_in.cpp)
target_include_directories(table_library_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library)
target_link_libraries(table_library_tests PRIVATE ${SQLITE3_LIB})
