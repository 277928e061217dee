# It speaks to the compositor through the Wayland client library itself.
target_link_libraries(${test_target} PRIVATE PkgConfig::WAYLAND Qt6::Gui)
