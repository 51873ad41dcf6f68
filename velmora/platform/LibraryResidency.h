// Keeping shared libraries loaded for the leak checker.
//
// A library unloaded before the process ends (Mesa's GL driver goes with
// the last context) takes its code with it: LeakSanitizer, which reports at
// exit, then sees what the library left allocated as made by an unknown
// module, which no suppression can name. A sanitized build (VELMORA_ASAN)
// therefore marks every library loaded once a GL context exists as never to
// be unloaded, so that a library's leak is reported under its name and
// tools/lsan.supp can name that library alone, nothing of our own.
// Elsewhere this does nothing.
// Depends on the dynamic loader (dlfcn, link.h); owns nothing.
#pragma once

namespace platform {

// Call after the first GL context is made current.
void KeepLoadedLibrariesResident();

}  // namespace platform
