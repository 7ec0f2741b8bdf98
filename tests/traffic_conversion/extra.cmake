# The request-service fixture and the table-library helpers it uses.
target_sources(traffic_conversion_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/traffic_conversion/request_fixture.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/table_library/table_fixture.cpp)
target_include_directories(traffic_conversion_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/table_library)
target_link_libraries(traffic_conversion_tests PRIVATE ${SQLITE3_LIB})
