/* Prints the public header's symbology list, record sizes and export count in
 * the form the .NET binding's HeaderCheck prints its own declarations (the
 * exports' names are taken from the header by the test script). */
#include <stdio.h>

#include "VX_BarcodeWrapper.h"

#define PRINT_SYMBOLOGY(id, suffix, name) printf("symbology %d %s \"%s\"\n", id, #suffix, name);

int main(void) {
    VX_SYMBOLOGY_LIST(PRINT_SYMBOLOGY)
    printf("count %d\n", (int)VX_SYM_COUNT);
    printf("none %d\n", (int)VX_SYM_NONE);
    printf("size VX3_SCANKEY %u\n", (unsigned)sizeof(VX3_SCANKEY));
    printf("size VX7_SCANKEY %u\n", (unsigned)sizeof(VX7_SCANKEY));
    printf("size KEYOPTION %u\n", (unsigned)sizeof(KEYOPTION));
    printf("size VX3_KEYOPTIONS %u\n", (unsigned)sizeof(VX3_KEYOPTIONS));
    printf("size VX7_KEYOPTIONS %u\n", (unsigned)sizeof(VX7_KEYOPTIONS));
    printf("message %d\n", WM_QZSCANNER_READBARCODE);
    return 0;
}
