add_dependencies(${test_target} halvorane)
