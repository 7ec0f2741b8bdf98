# The database fixture of the table-library tests.
target_sources(radio_conversions_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library/table_fixture.cpp)
target_include_directories(radio_conversions_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library)
target_link_libraries(radio_conversions_tests PRIVATE ${SQLITE3_LIB})
