# A bus of its own, so that no desktop service of the shared one answers for the compositor.
set_target_properties(${test_target} PROPERTIES CROSSCOMPILING_EMULATOR "${HALVORANE_PRIVATE_SESSION_BUS}")
