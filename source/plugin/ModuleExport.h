#pragma once

// What a plug-in module shows its host: on Linux the symbols of default visibility that the
// version script lets through, on Windows the functions marked for export (a DLL exports nothing
// else).
#if defined(_WIN32)
 #define TAVREL_MODULE_EXPORT extern "C" __declspec (dllexport)
#else
 #define TAVREL_MODULE_EXPORT extern "C" __attribute__ ((visibility ("default")))
#endif
