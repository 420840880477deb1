// The Win32 API as this layer uses it: <windows.h> without its rarely used parts and without
// the name macros that would rename operations of this system (Env::CreateFile,
// Env::DeleteFile, Env::ReplaceFile, OemToAnsi). Every file of platform/win32 includes the API
// through this header and calls the "A" functions by name.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateFile
#undef DeleteFile
#undef ReplaceFile
#undef OemToAnsi
