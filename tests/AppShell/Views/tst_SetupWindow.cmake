# The fake renderer stands on the fixed UPnP port of a loopback address: in a network namespace of its own.
set_target_properties(${test_target} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/private-netns.sh")
target_link_libraries(${test_target} PRIVATE PkgConfig::XTST PkgConfig::X11)
# Its Return goes through the shared X server to the window that has the server's focus: no other
# test may take the focus meanwhile.
set_tests_properties(${test_target} PROPERTIES RUN_SERIAL TRUE)
