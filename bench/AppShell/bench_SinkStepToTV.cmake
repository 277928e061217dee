target_link_libraries(${stem} PRIVATE PkgConfig::XTST PkgConfig::X11 PkgConfig::PULSE)
