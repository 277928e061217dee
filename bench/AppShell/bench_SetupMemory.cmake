add_dependencies(${stem} halvorane)
