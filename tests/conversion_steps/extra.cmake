# The conversion test kit (tables seeded from column templates) lives here,
# beside the engine it drives; every family's tests build it in as well. The
# engine's own tests run steps of both families, so they link the service.
target_sources(conversion_steps_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/table_library/table_fixture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/conversion_steps/conversion_kit.cpp)
target_include_directories(conversion_steps_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/table_library ${CMAKE_CURRENT_SOURCE_DIR}/conversion_steps)
target_link_libraries(conversion_steps_tests PRIVATE traffic_conversion ${SQLITE3_LIB})
