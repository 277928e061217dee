target_link_libraries(${test_target} PRIVATE PkgConfig::XTST PkgConfig::X11 PkgConfig::GLIB)
