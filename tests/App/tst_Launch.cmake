add_dependencies(${test_target} halvorane)
# A second start asks the running copy over the session bus: a bus of the test's own.
set_target_properties(${test_target} PROPERTIES CROSSCOMPILING_EMULATOR "${HALVORANE_PRIVATE_SESSION_BUS}")
