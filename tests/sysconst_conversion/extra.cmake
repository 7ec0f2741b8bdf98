# The database fixture of the table-library tests, and the qolden module,
# which the service tests load.
target_sources(sysconst_conversion_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library/table_fixture.cpp)
target_include_directories(sysconst_conversion_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library
                           ${CMAKE_SOURCE_DIR}/conversion_steps)
target_link_libraries(sysconst_conversion_tests PRIVATE ${SQLITE3_LIB})
add_dependencies(sysconst_conversion_tests qolden)
