# Tarnik's tests load the tarnik module and also call its units directly.
target_link_libraries(tarnik_tests PRIVATE tarnik_app)
add_dependencies(tarnik_tests tarnik)
