/* A program linked to the library (its exports called directly, the library
 * constructed before main): it reports the terminal it got, tries to start
 * another one, then opens, loads the library by name and closes.
 *   linked_app [DIR-TO-START] */
#include <stdio.h>

#include "VX_BarcodeWrapper.h"
#include "platform/vxsim.h"
#include "platform/windows.h"

int main(int argc, char** argv) {
    char dir[512];
    int32_t model = -1;
    vxsim_terminal_dir(dir, sizeof dir);
    printf("dir %s\n", dir);
    if (argc > 1) {
        int started = vxsim_start_terminal(argv[1]);
        printf("start %d %s\n", started, vxsim_last_error());
    }
    VXBarcodeGetPDAModel(&model);
    printf("model %d\n", (int)model);
    printf("open %d\n", (int)VXBarcodeOpen());
    HMODULE again = LoadLibraryW(u"VX_BarcodeWrapper.dll");
    printf("load %d %u\n", again != NULL, (unsigned)(again ? 0 : GetLastError()));
    if (again) FreeLibrary(again);
    printf("close %d\n", (int)VXBarcodeClose());
    return 0;
}
