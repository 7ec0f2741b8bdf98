# A small load module that prints through console_printf.
add_library(console_module MODULE ${CMAKE_CURRENT_SOURCE_DIR}/mirror_driver/console_module.cpp)
set_target_properties(console_module PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules)
target_include_directories(console_module PRIVATE ${CMAKE_SOURCE_DIR}/modules)
target_link_libraries(console_module PRIVATE console_print platform_clients)
add_dependencies(mirror_driver_tests console_module)
add_dependencies(mirror_driver_tests redundancy)

# The randomised run of two node programs over loopback (loopback_run.sh),
# with a few seeds; each starts, kills and restarts real node processes. A
# run takes well under a minute; its own watchdog ends one that stops making
# progress within minutes and names what stalled, so the time-out here is only
# the last resort. Seed 7 meets a write the master's own disk refuses while
# the slave is shown valid; seeds 7 and 11 meet answers that came while the
# peer was reported dead, before a stall with the same slave process.
foreach(seed 1 4 6 7 11)
  add_test(NAME MirrorLoopbackRun.Seed${seed}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/mirror_driver/loopback_run.sh ${seed} ${CMAKE_BINARY_DIR} 50)
  set_tests_properties(MirrorLoopbackRun.Seed${seed} PROPERTIES LABELS system TIMEOUT 600
                       ENVIRONMENT NODE_PROGRAM=${node_program})
endforeach()

# Cases of two node programs over loopback (node_pair_cases.sh), each a run
# of its own that waits for each event with a bound of a minute.
foreach(case replay_with_nothing_to_compare master_killed_with_an_empty_log master_killed_with_writes_in_its_log
             read_failure_while_valid read_failure_during_a_sync stopsync_at_start sync_awaiting_permission
             slave_write_failure dead_and_alive_during_writes master_own_write_failure slave_stopped_while_valid
             slave_stopped_in_a_sync slave_stopped_in_a_replay slave_stopped_and_reported_dead shell_refusals)
  add_test(NAME MirrorNodePair.${case}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/mirror_driver/node_pair_cases.sh ${case} ${CMAKE_BINARY_DIR})
  set_tests_properties(MirrorNodePair.${case} PROPERTIES LABELS system TIMEOUT 300
                       ENVIRONMENT NODE_PROGRAM=${node_program})
endforeach()
