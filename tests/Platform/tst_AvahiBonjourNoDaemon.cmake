# The discovery's SSDP pass multicasts: only in a network namespace of its own.
set_target_properties(${test_target} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/private-netns.sh")
