target_link_libraries(${stem} PRIVATE AppShellViews PkgConfig::XTST PkgConfig::X11)
