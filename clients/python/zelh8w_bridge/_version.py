# The package's version. The wheel that the build makes holds this file with the
# project's version, project(VERSION) in CMakeLists.txt; the source tree's copy says
# that it is the source tree's.
__version__ = "0+source"
