# The database fixture of the table-library tests and the conversion test
# kit (tables seeded from column templates), which every family's tests use.
target_sources(radio_conversions_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/table_library/table_fixture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/conversion_steps/conversion_kit.cpp)
target_include_directories(radio_conversions_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/table_library ${CMAKE_CURRENT_SOURCE_DIR}/conversion_steps)
target_link_libraries(radio_conversions_tests PRIVATE traffic_conversion ${SQLITE3_LIB})
# ZBTINITIATE is also shown on a node that loads Vesmar and Qolden as modules.
add_dependencies(radio_conversions_tests vesmar qolden)
