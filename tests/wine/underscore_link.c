/* A C program linked against the import library that calls the "_" family by the header's ZKU_
 * names: the import library must resolve each asm label to its undecorated export. Prints the
 * token count and the dotted serial of the first token; exit status 0 when every call worked. */
#include <stdio.h>

#include "LZerdaToken.h"

int main(void) {
    BSTR serial = NULL;
    int ok = 1;
    ZKU_init();
    const int32_t count = ZKU_GetDeviceCount();
    ZKU_GetFirstDevice();
    ok = ok && ZKU_Get_ErrNo() == 0;
    ZKU_Get_CurrDevSerial(&serial);
    ok = ok && serial != NULL && SysStringLen(serial) > 0;
    printf("tokens: %d, first: ", (int)count);
    for (uint32_t i = 0; serial && i < SysStringLen(serial); ++i) putchar((char)serial[i]);
    printf("\n");
    SysFreeString(serial);
    ZKU_finish();
    return ok && count == 1 ? 0 : 1;
}
