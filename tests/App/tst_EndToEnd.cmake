add_dependencies(${test_target} halvorane)
target_link_libraries(${test_target} PRIVATE TVKit Qt6::Gui PkgConfig::XTST PkgConfig::X11)
