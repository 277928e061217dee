add_dependencies(${stem} halvorane)
target_link_libraries(${stem} PRIVATE PkgConfig::XTST PkgConfig::X11)
