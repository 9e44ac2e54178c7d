#pragma once
/*
 * How a program with windows shows the library's notices (the port is not
 * open, and the like) in a message box of its own: it defines this function
 * with C linkage and exports it from its executable; the library looks it up
 * by PTR516_NOTICE_HOOK when it has something to say. The texts are UTF-8.
 * The function returns non-zero once the operator has seen the notice, 0 when
 * it could not show it; then, as in a program without the function, the
 * library writes the notice to standard error.
 */

#define PTR516_NOTICE_HOOK "ptr516ShowNotice"

#ifdef __cplusplus
extern "C"
#endif
    int
    ptr516ShowNotice(const char *text, const char *caption);
