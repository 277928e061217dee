add_dependencies(${test_target} halvorane)
# The running copy's name and the tray host on a session bus of the test's own.
set_target_properties(${test_target} PROPERTIES CROSSCOMPILING_EMULATOR "${HALVORANE_PRIVATE_SESSION_BUS}")
target_link_libraries(${test_target} PRIVATE TVKit)
