// What the page's program asks of the browser, through Emscripten: its clock, a sleep that
// yields to the page, the calls into the page's scripts (EM_JS) and the functions they call
// back. A native compiler gets stand-ins, so that make check compiles web_host.cpp with the
// desktop's compiler and warnings; that build is never linked, as none of it runs outside a
// browser.
#pragma once

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
// Declarations only: a call's JavaScript is the browser's to run, and left out here.
#define EM_JS(ret, name, params, ...) extern "C" ret name params
#define EM_ASYNC_JS(ret, name, params, ...) extern "C" ret name params
#define EMSCRIPTEN_KEEPALIVE
extern "C" double emscripten_get_now();
extern "C" void emscripten_sleep(unsigned ms);
#endif
