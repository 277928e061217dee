# The fake takes the desktop portal's name: on a session bus of the test's own.
set_target_properties(${test_target} PROPERTIES CROSSCOMPILING_EMULATOR "${HALVORANE_PRIVATE_SESSION_BUS}")
