# The Python package for 64-bit clients (clients/python), shipped in the release's python
# folder (`pip install python`; offline, with --no-index --no-build-isolation).
install(DIRECTORY clients/python/ DESTINATION python
        PATTERN tests EXCLUDE PATTERN __pycache__ EXCLUDE PATTERN "*.egg-info" EXCLUDE
        PATTERN build EXCLUDE)
