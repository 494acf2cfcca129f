// A plug-in library for the loader test: loading it is all it is for.
extern "C" int tv_test_plugin_marker() { return 42; }
