# add_executable(dustup ...)
