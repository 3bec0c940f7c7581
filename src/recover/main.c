/* SPDX-License-Identifier: GPL-3.0-or-later */
/* vetcert-recover DAMAGED RECOVERED: reads every row SQLite's own recovery can find in a damaged database
   (every intact leaf page, whatever happened to the pages above it) into a new database. Rows it cannot
   place in their table go to the table lost_and_found. Exit 0 when the recovery ran to its end. */

#include "sqlite3.h"
#include "sqlite3recover.h"

#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>

/* A narrow argv holds the ANSI code page's text: file names are taken as UTF-16 and given to SQLite as UTF-8. */
static char* utf8(const wchar_t* w)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, NULL, 0, NULL, NULL);
    char* out = n > 0 ? malloc((size_t)n) : NULL;
    if (out)
        WideCharToMultiByte(CP_UTF8, 0, w, -1, out, n, NULL, NULL);
    return out;
}
#endif

static int recover(const char* damaged, const char* recovered)
{
    sqlite3* db = NULL;
    if (sqlite3_open_v2(damaged, &db, SQLITE_OPEN_READWRITE, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s: %s\n", damaged, sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    sqlite3_recover* p = sqlite3_recover_init(db, "main", recovered);
    int rowids = 1;
    sqlite3_recover_config(p, SQLITE_RECOVER_LOST_AND_FOUND, (void*)"lost_and_found");
    sqlite3_recover_config(p, SQLITE_RECOVER_ROWIDS, &rowids);
    sqlite3_recover_run(p);
    const int rc = sqlite3_recover_errcode(p);
    if (rc != SQLITE_OK)
        fprintf(stderr, "%s: %s\n", damaged, sqlite3_recover_errmsg(p));
    sqlite3_recover_finish(p);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        fputs("usage: vetcert-recover DAMAGED RECOVERED\n", stderr);
        return 2;
    }
    char* damaged = utf8(argv[1]);
    char* recovered = utf8(argv[2]);
    const int rc = damaged && recovered ? recover(damaged, recovered) : 2;
    free(damaged);
    free(recovered);
    return rc;
}
#else
int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: vetcert-recover DAMAGED RECOVERED\n", stderr);
        return 2;
    }
    return recover(argv[1], argv[2]);
}
#endif
