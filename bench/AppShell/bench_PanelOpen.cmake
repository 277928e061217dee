add_dependencies(${stem} halvorane)
target_link_libraries(${stem} PRIVATE AppShellViews PkgConfig::X11 PkgConfig::XTST)
