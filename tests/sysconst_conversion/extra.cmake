# The database fixture of the table-library tests.
target_sources(sysconst_conversion_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library/table_fixture.cpp)
target_include_directories(sysconst_conversion_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library)
target_link_libraries(sysconst_conversion_tests PRIVATE ${SQLITE3_LIB})
