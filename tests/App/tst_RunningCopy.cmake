add_dependencies(${test_target} halvorane)
# The running copy's name on a session bus of the test's own, where no other test's copy answers.
set_target_properties(${test_target} PROPERTIES CROSSCOMPILING_EMULATOR "${HALVORANE_PRIVATE_SESSION_BUS}")
target_link_libraries(${test_target} PRIVATE TVKit Qt6::Gui PkgConfig::X11)
