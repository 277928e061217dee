# A TV wired straight to the computer: two network namespaces joined by a veth pair.
set_target_properties(${test_target} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/support/link-local-netns.sh")
