# The tools that ship beside the DLL. They load it at run time, as clients do.
zelh8w_program(h8cmd
  SOURCES tools/h8cmd/h8cmd.cpp tools/h8cmd/command_line.cpp
  INCLUDES include)
zelh8w_program(h8trace SOURCES tools/h8trace/h8trace.cpp)
