# The database fixture of the table-library tests and the conversion test
# kit, as the radio conversion tests use them; the trigger runs and requests
# go through Vesmar's own service (traffic_conversion).
target_sources(equipment_conversions_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/table_library/table_fixture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/conversion_steps/conversion_kit.cpp)
target_include_directories(equipment_conversions_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/table_library ${CMAKE_CURRENT_SOURCE_DIR}/conversion_steps)
target_link_libraries(equipment_conversions_tests PRIVATE traffic_conversion ${SQLITE3_LIB})
