/*
 * zerda-example: what an application does with LZerdaToken.
 *
 * Walks the plugged-in tokens, selects one, writes and reads its data memory, enciphers a block on
 * the token, generates an RSA key pair into it, signs a text and verifies the signature, printing
 * the error description whenever a step fails.
 *
 * usage: zerda-example [VID ADMIN-PASSWORD PIN]
 *   VID             dotted, 4 values  (default 1.2.3.4)
 *   ADMIN-PASSWORD  dotted, 16 values (default 1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1)
 *   PIN             dotted, 16 values (default 2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "LZerdaToken.h"

/* A BSTR from a UTF-8 text (ASCII and two-byte sequences are enough here). */
static BSTR wide(const char* s) {
    /* Decodes one-, two- and three-byte UTF-8 into a fixed buffer, so text past 511 units is cut;
       a four-byte or stray lead byte becomes one '?' and only that byte is skipped. */
    OLECHAR buf[512];
    uint32_t n = 0;
    const unsigned char* p = (const unsigned char*)s;
    while (*p && n < 511) {
        if (*p < 0x80) {
            buf[n++] = *p++;
        } else if ((*p >> 5) == 6 && p[1]) {
            buf[n++] = (OLECHAR)(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if ((*p >> 4) == 14 && p[1] && p[2]) {
            buf[n++] = (OLECHAR)(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            buf[n++] = '?';
            ++p;
        }
    }
    return SysAllocStringLen(buf, n);
}

/* Prints a BSTR as UTF-8 (a carriage return as " / "). */
static void put(BSTR b) {
    /* Encodes each unit back to UTF-8 in one to three bytes, e.g. 0x20AC gives E2 82 AC; the
       carriage return is replaced because several error descriptions split two lines with it. */
    uint32_t i, n = SysStringLen(b);
    for (i = 0; i < n; ++i) {
        unsigned c = b[i];
        if (c == '\r') {
            fputs(" / ", stdout);
        } else if (c < 0x80) {
            putchar((int)c);
        } else if (c < 0x800) {
            putchar((int)(0xC0 | (c >> 6)));
            putchar((int)(0x80 | (c & 0x3F)));
        } else {
            putchar((int)(0xE0 | (c >> 12)));
            putchar((int)(0x80 | ((c >> 6) & 0x3F)));
            putchar((int)(0x80 | (c & 0x3F)));
        }
    }
}

static int failures = 0;

/* Prints the error number with its English and Persian descriptions. */
static void describe(const char* tag, const char* what, uint16_t err) {
    /* The descriptions are of the library's process-wide error number, while err is only printed;
       both strings are freed here after printing. */
    BSTR en = NULL, fa = NULL;
    ZK_Get_ErrDescr(&en);
    ZK_Get_ErrDescrFA(&fa);
    printf("  %-5s %s: error %u, ", tag, what, err);
    put(en);
    fputs(" | ", stdout);
    put(fa);
    putchar('\n');
    SysFreeString(en);
    SysFreeString(fa);
}

/* Reports a step; on failure also the error descriptions. Returns 1 on success. */
static int step(const char* what, uint16_t err) {
    /* Any nonzero error counts as a failure and later decides the exit status; the return lets
       callers show a result only when the step succeeded. */
    if (err == 0) {
        printf("  ok    %s\n", what);
        return 1;
    }
    ++failures;
    describe("FAIL", what, err);
    return 0;
}

static void show(const char* label, BSTR value) {
    printf("        %s: ", label);
    put(value);
    putchar('\n');
}

int main(int argc, char** argv) {
    /* The arguments are used only when all three are given; with fewer, all three defaults apply. */
    BSTR vid = wide(argc > 3 ? argv[1] : "1.2.3.4");
    BSTR admin = wide(argc > 3 ? argv[2] : "1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1");
    BSTR pin = wide(argc > 3 ? argv[3] : "2.2.2.2.2.2.2.2.2.2.2.2.2.2.2.2");
    BSTR text = NULL, serial = NULL, name = NULL, version = NULL, chosen = NULL;
    BSTR pub = NULL, sig = NULL, pem = NULL, n = NULL, d = NULL, der = NULL;
    /* empty is passed for the text arguments that the calls below leave blank. */
    BSTR empty = wide(""), msg, block, dataText, star, url;
    int32_t count = 0;
    uint16_t size = 0, err;

    printf("Tokens\n");
    step("ZK_init", ZK_init());
    ZK_GetDeviceCount(&count);
    printf("        %d token(s) plugged in\n", (int)count);
    /* The walk stops at the first nonzero return, which is how ZK_GetNextDevice reports passing
       the last token. */
    for (err = ZK_GetFirstDevice(); err == 0; err = ZK_GetNextDevice()) {
        ZK_Get_CurrDevSerial(&serial);
        ZK_Get_CurrDevName(&name);
        ZK_Get_CurrDevVer(&version);
        printf("        - ");
        put(serial);
        printf("  ");
        put(name);
        printf("  version ");
        put(version);
        putchar('\n');
        /* The first token's dotted serial is copied because serial is overwritten on the next
           pass; ZK_SelectDevice accepts the dotted form and turns it back into hexadecimal. */
        if (!chosen) chosen = SysAllocStringLen(serial, SysStringLen(serial));
    }
    if (!chosen) {
        printf("No token found (set ZERDA_VIRTUAL_TOKENS to a directory of virtual tokens).\n");
        ZK_finish();
        return 1;
    }
    step("ZK_SelectDevice", ZK_SelectDevice(chosen));
    step("ZK_GetDeviceStatus (active)", ZK_GetDeviceStatus());
    if (step("ZK_GetMemorySizeEx", ZK_GetMemorySizeEx(&text))) show("memory", text);
    /* Called only to exercise it; its result is neither checked nor shown. */
    ZK_GetMemorySize(&size);

    printf("Data memory\n");
    dataText = wide("Hello, token \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85");
    star = wide("*");
    step("ZK_SetDataBlockStr at 0, 24 characters",
         ZK_SetDataBlockStr(vid, admin, 0, 24, dataText, star));
    if (step("ZK_GetDataBlockStr at 0, 24 characters",
             ZK_GetDataBlockStr(vid, admin, 0, 24, &text)))
        show("text", text);
    if (step("ZK_GetDataHexBlock at 0, 8 bytes", ZK_GetDataHexBlock(vid, admin, 0, 8, &text)))
        show("hex", text);

    printf("Cipher on the token\n");
    block = wide("1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16");
    if (step("ZK_GetEncryption", ZK_GetEncryption(vid, admin, block, 1, &text))) {
        show("enciphered", text);
        /* The enciphered text is fed straight back, so the deciphered output is expected to repeat
           the sixteen values of block. */
        if (step("ZK_GetDecryption", ZK_GetDecryption(vid, admin, text, 1, &text)))
            show("deciphered", text);
    }

    printf("RSA\n");
    /* 64 is the size that the step's label calls 512 bits; only the length of the returned public
       key is printed. */
    if (step("ZK_SetRSA 512 bits", ZK_SetRSA(pin, 64, &pub))) {
        printf("        public key: %u hexadecimal digits\n", (unsigned)SysStringLen(pub));
    }
    msg = wide("Pay 100 to Zerda");
    if (step("ZK_GetSignature SHA-1", ZK_GetSignature(pin, msg, 4, empty, &sig)))
        show("signature", sig);
    step("ZK_VerifySignature with the token's key", ZK_VerifySignature(4, msg, sig, empty));
    url = wide("");
    if (step("ZK_GetPublicKey from the token", ZK_GetPublicKey(&pem, chosen, url))) {
        step("ZK_VerifySignature with the PEM", ZK_VerifySignature(4, msg, sig, pem));
        step("ZK_DecodePublicKey", ZK_DecodePublicKey(pem, &n, &d, &der));
    }
    {
        BSTR other = wide("Pay 900 to Zerda");
        /* A changed text is expected to fail verification, so the result is printed without going
           through step and does not count as a failure. */
        err = ZK_VerifySignature(4, other, sig, pem);
        printf("        a changed text verifies: %s (error %u)\n", err == 0 ? "yes" : "no", err);
        SysFreeString(other);
    }
    if (step("ZK_RSAEncrypt with the PEM", ZK_RSAEncrypt(1, msg, empty, pem, &text))) {
        if (step("ZK_RSADecrypt with the private key", ZK_RSADecrypt(2, text, pin, empty, &text)))
            show("deciphered", text);
    }

    printf("Errors are described in both languages\n");
    {
        BSTR bad = wide("9.9.9.9");
        /* The return value is ignored; ZK_Get_ErrNo reads the number back for describe. */
        ZK_SelectDevice(bad);
        SysFreeString(bad);
        describe("note", "selecting the unknown serial 9.9.9.9", ZK_Get_ErrNo());
    }

    /* The library is shut down before the strings are freed; BSTRs never filled are still NULL
       from their declarations. */
    ZK_finish();
    SysFreeString(vid);
    SysFreeString(admin);
    SysFreeString(pin);
    SysFreeString(text);
    SysFreeString(serial);
    SysFreeString(name);
    SysFreeString(version);
    SysFreeString(chosen);
    SysFreeString(pub);
    SysFreeString(sig);
    SysFreeString(pem);
    SysFreeString(n);
    SysFreeString(d);
    SysFreeString(der);
    SysFreeString(empty);
    SysFreeString(msg);
    SysFreeString(block);
    SysFreeString(dataText);
    SysFreeString(star);
    SysFreeString(url);
    printf("%s\n", failures ? "Some steps failed." : "All steps succeeded.");
    return failures ? 1 : 0;
}
