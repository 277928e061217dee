# Nothing may answer at the TV's fixed port: a network namespace of its own.
set_target_properties(${test_target} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/private-netns.sh")
