# Takes the session's volume keys: no other test may press or hold them meanwhile.
target_link_libraries(${test_target} PRIVATE PkgConfig::XTST PkgConfig::X11)
set_tests_properties(${test_target} PROPERTIES RESOURCE_LOCK x11-media-keys)
