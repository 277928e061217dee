# The program itself, started from its bundle.
add_dependencies(${test_target} halvorane)
