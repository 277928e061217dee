# The fake renderer stands on the fixed UPnP port of a loopback address: in a network namespace of its own.
set_target_properties(${test_target} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/private-netns.sh")
target_link_libraries(${test_target} PRIVATE PkgConfig::XTST PkgConfig::X11)
