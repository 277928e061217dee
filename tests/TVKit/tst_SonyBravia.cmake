# The fake TV listens on the fixed ports 80 and 443: a network namespace of its own.
set_target_properties(${test_target} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/private-netns.sh")
# Its endless answers must reach the body cap within the driver's 2 s time-out; beside the whole
# suite's parallel load that has once taken longer, so it runs alone.
set_tests_properties(${test_target} PROPERTIES RUN_SERIAL TRUE)
